/*
 * A DialogHost for tests that never shows a window. Each Show call first increments its counter,
 * then runs the matching answer function, which a test replaces to accept, cancel or act. Errors,
 * restart requests and terminate requests are only recorded. Terminated becomes true after the
 * first Terminate call.
 */
#pragma once

#include "agent/DialogHost.h"

#include <QStringList>
#include <functional>

namespace brenvik::test {

// Answers the data module's dialogs without showing anything and records what was asked.
class TestDialogHost : public DialogHost {
public:
    // The answers; by default every dialog is cancelled.
    std::function<bool()> serverSettings = [] { return false; };
    std::function<bool()> printSettings = [] { return false; };
    std::function<void()> reconnect = [] {};

    int serverSettingsShown = 0;
    int printSettingsShown = 0;
    int reconnectShown = 0;
    int reconnectRestarted = 0;
    QStringList errors;
    int terminateRequests = 0;
    // Stored but never called here. It stays empty until SetApplicationExceptionHandler runs, so
    // calling it earlier throws std::bad_function_call.
    std::function<void(const std::exception&)> exceptionHandler;

    bool ShowServerSettings() override {
        // Counted before the answer runs, so an answer that throws still shows up in the count.
        ++serverSettingsShown;
        return serverSettings();
    }
    bool ShowPrintSettings() override {
        ++printSettingsShown;
        return printSettings();
    }
    void ShowReconnect() override {
        ++reconnectShown;
        reconnect();
    }
    void RestartReconnect() override { ++reconnectRestarted; }
    void ShowError(const QString& text) override { errors << text; }
    void Terminate() override { ++terminateRequests; }
    bool Terminated() const override { return terminateRequests > 0; }
    void SetApplicationExceptionHandler(std::function<void(const std::exception&)> handler) override {
        exceptionHandler = std::move(handler);
    }
};

} // namespace brenvik::test
