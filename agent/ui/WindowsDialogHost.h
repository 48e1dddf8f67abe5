#pragma once

#include "agent/DialogHost.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace brenvik {
class TDM;
}

namespace brenvik::ui {

class BusyCursor;
class TfReconnect;

// The data module's dialogs as real windows.
class WindowsDialogHost : public DialogHost {
public:
    explicit WindowsDialogHost(QString iniPath);
    ~WindowsDialogHost() override;

    // The data module whose connection the dialogs use; set right after it is made.
    void SetDataModule(TDM* dm);
    // The window that the reconnect dialog centres on and the dialogs stay above.
    void SetMainWindow(QWidget* window) { m_mainWindow = window; }

    // Called with every dialog of this host once its modal run has begun, so that tests can
    // answer it; empty in the program.
    void SetDialogHook(std::function<void(QDialog&)> hook) { m_dialogHook = std::move(hook); }

    bool ShowServerSettings() override;
    bool ShowPrintSettings() override;
    void ShowReconnect() override;
    void RestartReconnect() override;
    void ShowError(const QString& text) override;
    void Terminate() override;
    bool Terminated() const override { return m_terminated; }
    void HoldEnd() override { ++m_endHolds; }
    void ReleaseEnd() override;
    void SetApplicationExceptionHandler(std::function<void(const std::exception&)> handler) override;

private:
    // The dialog's modal run, ended by Terminate; hooked: the dialog hook sees it (message
    // boxes have a hook of their own).
    int run(QDialog& dialog, bool hooked = true);

    QString m_iniPath;
    TDM* m_dm = nullptr;
    std::unique_ptr<BusyCursor> m_busyCursor;
    QPointer<QWidget> m_mainWindow;
    TfReconnect* m_reconnect = nullptr;
    std::function<void(QDialog&)> m_dialogHook;
    bool m_terminated = false;
    int m_endHolds = 0;
};

} // namespace brenvik::ui
