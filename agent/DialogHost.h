#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace brenvik {

// What the data module needs from the windows: its modal dialogs, its error boxes and the end of
// the program. The windows implement it with real dialogs; tests answer it. Every call that
// shows something returns only after the user closed it, while the event loop keeps running
// (so timers still fire meanwhile).
class DialogHost {
public:
    virtual ~DialogHost() = default;

    // The server connection dialog (TfSettings); true when it was closed with "Ok".
    virtual bool ShowServerSettings() = 0;
    // The print settings dialog (TfPrintSettings); true when it was closed with "Ok".
    virtual bool ShowPrintSettings() = 0;

    // The reconnect dialog (TfReconnect), until it closes; its result is not examined.
    virtual void ShowReconnect() = 0;
    // Brings the open reconnect dialog to the front and starts a new attempt at once (StartOver).
    virtual void RestartReconnect() = 0;

    // A modal error box with an error icon and one OK button.
    virtual void ShowError(const QString& text) = 0;

    // Requests the end of the program (Application.Terminate): it comes when the event loop
    // next runs; the caller carries on meanwhile.
    virtual void Terminate() = 0;
    // The end of the program was requested (by Terminate or by closing the program).
    virtual bool Terminated() const = 0;
    // While a hold lasts, a requested end marks Terminated() at once but ends the event loops only
    // once the last hold goes: a print job under way needs them to finish its work.
    virtual void HoldEnd() {}
    virtual void ReleaseEnd() {}

    // Holds the end for as long as it lives.
    class EndHold {
    public:
        explicit EndHold(DialogHost& host) : m_host(host) { m_host.HoldEnd(); }
        ~EndHold() { m_host.ReleaseEnd(); }
        EndHold(const EndHold&) = delete;
        EndHold& operator=(const EndHold&) = delete;

    private:
        DialogHost& m_host;
    };

    // Routes every exception that no handler caught to this handler (Application.OnException).
    // Silent aborts need not reach it.
    virtual void SetApplicationExceptionHandler(std::function<void(const std::exception&)> handler) = 0;
};

} // namespace brenvik
