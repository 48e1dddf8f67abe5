/*
 * Runs the reconnect dialog against two callbacks, then inspects its status box and its retry
 * timer. The first callback is a set-up attempt that reports success. The second is only called
 * after a successful set-up. A 0 or 1 from it closes the dialog as Accepted. A -1 raises an error
 * to the application handler and stops retrying. Each failed attempt gets a red bold verdict on
 * its own line and arms a single-shot 5-second timer. whileRunning queues checks that run inside
 * exec once the first attempt is over.
 */
#include "UiTestSupport.h"
#include "agent/ui/ExceptionGuard.h"
#include "agent/ui/uReconnect.h"

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

using brenvik::ui::ReconnectSteps;
using brenvik::ui::TfReconnect;

namespace {

// The first line is the heading. Each attempt, failed or not, adds one more line.
QStringList lines(const TfReconnect& dialog) {
    return dialog.statusBox()->toPlainText().split('\n');
}

// The character format of the last characters of the status box.
QTextCharFormat lastFormat(const TfReconnect& dialog) {
    // A cursor at the end reports the format of the character before it, which is the last text
    // written, where a failed attempt's verdict goes.
    QTextCursor cursor(dialog.statusBox()->document());
    cursor.movePosition(QTextCursor::End);
    return cursor.charFormat();
}

// Runs code inside the dialog's modal run once ready() holds; a failed expectation closes the
// dialog, so that a broken test ends instead of hanging.
void whileRunning(QDialog& dialog, std::function<bool()> ready, std::function<void()> code) {
    // code is moved into the queued lambda so it outlives this call. dialog is captured by
    // reference and must outlive the queued run.
    brenvik::test::WhenReady(&dialog, std::move(ready), [&dialog, code = std::move(code)] {
        code();
        if (::testing::Test::HasFailure() && dialog.isVisible())
            dialog.done(-1);
    });
}

class ReconnectDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = brenvik::ui::SetApplicationExceptionHandler(
            [this](const std::exception& e) { handled << QString::fromUtf8(e.what()); });
    }
    void TearDown() override { brenvik::ui::SetApplicationExceptionHandler(previous); }

    brenvik::ui::ApplicationExceptionHandler previous;
    QStringList handled;
    // These counters are bumped inside the callbacks so tests can count how many attempts ran.
    int setUpCalls = 0;
    int connStringCalls = 0;
};

} // namespace

// On immediate success, each callback runs once, the attempt line begins with a bracketed stamp
// and carries no verdict, and no retry is armed.
TEST_F(ReconnectDialogTest, ServerReachableAtOnceClosesWithTwoLines) {
    TfReconnect dialog({[&] { return ++setUpCalls, true; }, [&] { return ++connStringCalls, 1; }});
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(setUpCalls, 1);
    EXPECT_EQ(connStringCalls, 1);
    const QStringList text = lines(dialog);
    ASSERT_EQ(text.size(), 2);
    EXPECT_EQ(text[0], "Опит за възстановяване на връзката.");
    EXPECT_TRUE(text[1].startsWith('['));
    EXPECT_TRUE(text[1].endsWith("] Опит за възстановяване на връзката след 5 сек."))
        << text[1].toStdString();
    EXPECT_FALSE(dialog.reconnectTimer().isActive());
}

TEST_F(ReconnectDialogTest, FailedAttemptsEndInRedBoldAndRetryAfterFiveSeconds) {
    bool serverUp = false;
    TfReconnect dialog({[&] { return ++setUpCalls, serverUp; }, [&] { return ++connStringCalls, 0; }});
    // Ready once the first failure has armed the timer, or once an exception was handled, so an
    // attempt that throws does not leave the wait hanging.
    whileRunning(
        dialog, [&] { return dialog.reconnectTimer().isActive() || !handled.isEmpty(); },
        [&] {
            // First attempt failed: verdict on the attempt's own line, retry armed once.
            const QStringList text = lines(dialog);
            ASSERT_EQ(text.size(), 2);
            EXPECT_TRUE(text[1].endsWith("след 5 сек.НЕУСПЕШНО")) << text[1].toStdString();
            const QTextCharFormat verdict = lastFormat(dialog);
            EXPECT_EQ(verdict.foreground().color(), QColor(255, 0, 0));
            EXPECT_EQ(verdict.fontWeight(), QFont::Bold);
            EXPECT_TRUE(dialog.reconnectTimer().isActive());
            EXPECT_TRUE(dialog.reconnectTimer().isSingleShot());
            EXPECT_EQ(dialog.reconnectTimer().interval(), 5000);
            // Zero, because the second callback is only asked after a successful set-up.
            EXPECT_EQ(connStringCalls, 0);
            // The timer fires while the server is still down, then after it came back.
            dialog.tmrReconnectTimer();
            EXPECT_EQ(lines(dialog).size(), 3);
            serverUp = true;
            dialog.tmrReconnectTimer();
        });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(setUpCalls, 3);
    EXPECT_EQ(connStringCalls, 1);
    const QStringList text = lines(dialog);
    ASSERT_EQ(text.size(), 4);
    EXPECT_TRUE(text[2].endsWith("НЕУСПЕШНО"));
    EXPECT_TRUE(text[3].endsWith("след 5 сек.")); // the successful attempt has no verdict
    EXPECT_FALSE(dialog.reconnectTimer().isActive());
}

// Escape and btnCancelClick both end exec with kClosed and stop the armed timer before any retry,
// so set-up ran only once.
TEST_F(ReconnectDialogTest, EscAndCancelCloseAndStopRetrying) {
    for (bool useEsc : {true, false}) {
        setUpCalls = 0;
        TfReconnect dialog({[&] { return ++setUpCalls, false; }, [&] { return 0; }});
        whileRunning(
            dialog, [&] { return dialog.reconnectTimer().isActive() || !handled.isEmpty(); },
            [&] {
                ASSERT_TRUE(dialog.reconnectTimer().isActive());
                if (useEsc)
                    QTest::keyClick(&dialog, Qt::Key_Escape);
                else
                    dialog.btnCancelClick();
            });
        EXPECT_EQ(dialog.exec(), TfReconnect::kClosed);
        EXPECT_FALSE(dialog.reconnectTimer().isActive());
        EXPECT_EQ(setUpCalls, 1);
    }
}

// A -1 from the second callback sends the message to the application handler. The timer stays
// unarmed and the dialog stays open until it is cancelled.
TEST_F(ReconnectDialogTest, RefusedConnectionStringStopsRetryingUntilCancelled) {
    TfReconnect dialog({[&] { return ++setUpCalls, true; }, [&] { return -1; }});
    whileRunning(
        dialog, [&] { return dialog.reconnectTimer().isActive() || !handled.isEmpty(); },
        [&] {
            EXPECT_EQ(handled, QStringList{"Не е установена връзка със сървъра!"});
            EXPECT_FALSE(dialog.reconnectTimer().isActive());
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(lines(dialog).last().endsWith("след 5 сек."));
            dialog.btnCancelClick();
        });
    EXPECT_EQ(dialog.exec(), TfReconnect::kClosed);
    EXPECT_EQ(setUpCalls, 1);
}

TEST_F(ReconnectDialogTest, StartOverWhileOpenAddsAFirstLineAndTriesAtOnce) {
    int failures = 0;
    // failures++ < 2 makes the first two set-up calls fail and the third succeed.
    TfReconnect dialog({[&] { return failures++ < 2 ? false : true; }, [&] { return 0; }});
    whileRunning(
        dialog, [&] { return dialog.reconnectTimer().isActive() || !handled.isEmpty(); },
        [&] {
            ASSERT_EQ(lines(dialog).size(), 2);
            // Some of the retry's wait passes, so that a new schedule would show.
            QDeadlineTimer bound(60000);
            while (dialog.reconnectTimer().remainingTime() > 4990 && !bound.hasExpired())
                QCoreApplication::processEvents();
            dialog.StartOver(); // fails again: the timer stays armed with its earlier schedule
            QStringList text = lines(dialog);
            ASSERT_EQ(text.size(), 4);
            EXPECT_EQ(text[2], "Опит за възстановяване на връзката.");
            EXPECT_TRUE(dialog.reconnectTimer().isActive());
            // At most 4990 ms remains, which shows StartOver kept the earlier schedule rather than
            // restarting the timer.
            EXPECT_LE(dialog.reconnectTimer().remainingTime(), 4990);
            dialog.StartOver(); // succeeds and closes
        });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // Six lines: the heading and a failed attempt from exec, then the same pair from each
    // StartOver, the last attempt carrying no verdict.
    EXPECT_EQ(lines(dialog).size(), 6);
}
