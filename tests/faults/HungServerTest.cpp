// The program itself against a reference server that takes calls and holds its answers back (its
// "delay" switch), and against start-up message boxes: the windows keep painting while a call
// waits, no second call starts meanwhile, and SIGTERM, SIGINT and "Изход" end the program within
// moments, with its stop entry.
#include "agent/uDM.h"
#include "agent/ui/MessageBoxes.h"
#include "agent/ui/Program.h"
#include "agent/ui/uMainFrom.h"
#include "platform/dbx/CallAbandoned.h"
#include "ui/UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <csignal>

using namespace brenvik;
using namespace brenvik::test;

namespace {

// Far beyond every bound below: a server that never answers, as far as the agent can tell.
constexpr int kHungMs = 600000;
// How long an end may take once asked for; a hung call used to hold it for good.
constexpr qint64 kEndBoundMs = 5000;

QByteArray settingsFor(const AppServerProcess& server, const QByteArray& more = {}) {
    return DemoAgentIni(server.port(), "Interval=1\nAutoPrint=1\nStartMinimized=0\n" + more);
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// The window's menu item of that text (not a menu's own title).
QAction* menuAction(QWidget& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text && !action->menu())
            return action;
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
}

// Runs code every few milliseconds on the event loop, whichever loop turns, until it returns true.
void Every(QObject* context, std::function<bool()> code) {
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, code = std::move(code)] {
        if (code())
            timer->stop();
    });
    timer->start(10);
}

} // namespace

// While the first poll waits for its answer, the window paints, the menus that call the server are
// off, a polling tick, the menus and the connection check start nothing, and a second call on the
// connection is refused without going out; once the answer comes, all goes on as before.
TEST(HungServer, ACallThatWaitsKeepsTheWindowPaintingAndStartsNoOtherCall) {
    AppServerProcess server;
    ASSERT_GT(server.port(), 0);
    TempProgramFolder folder;
    folder.writeIni(settingsFor(server));
    ui::Program program(folder.iniPath(), false);
    int dialogs = 0;
    program.Host().SetDialogHook([&](QDialog& d) {
        ++dialogs;
        d.reject();
    });
    bool checked = false;
    int paintsWhileWaiting = 0;
    program.SetOnStarted([&](TDM& dm, ui::TfMainFrom& window) {
        server.fault("delay", "1500");
        auto* counter = new PaintCounter(window);
        counter->setParent(&window);
        Every(&window, [&, counter] {
            if (!dm.dsConnection.CallWaiting())
                return false;
            if (paintsWhileWaiting == 0) {
                const int before = counter->paints;
                window.update();
                QCoreApplication::processEvents();
                paintsWhileWaiting = counter->paints - before;
                return false;
            }
            for (const char* text : {"Опресни", "Печат", "Изтрий", "Сървър", "Настройки"})
                EXPECT_FALSE(menuAction(window, text)->isEnabled()) << text;
            EXPECT_TRUE(menuAction(window, "Изход")->isEnabled());
            EXPECT_TRUE(dm.Busy());
            dm.tmrGetRecordsTimer();
            window.acRefreshGridExecute();
            window.acPrintGridExecute();
            window.miServerClick();
            window.miPrintSettingsClick();
            window.tmrCheckConnectionTimer();
            EXPECT_TRUE(dm.dsConnection.CallWaiting()) << "the first call is still the one waiting";
            auto second = dm.dsConnection.DBXConnection()->CreateCommand();
            second->setText("TrdmKavrel.CheckConnection");
            EXPECT_THROW(second->Prepare(), InvalidOperation);
            EXPECT_THROW(dm.ServerMethods(), InvalidOperation);
            server.fault("clear");
            checked = true;
            return true;
        });
        Every(&window, [&] {
            if (!checked || dm.dsConnection.CallWaiting() || dm.Busy())
                return false;
            // The poll came through: the queue is there and the menus are back.
            EXPECT_TRUE(dm.cdsPrintingTail.Active());
            EXPECT_TRUE(menuAction(window, "Опресни")->isEnabled());
            EXPECT_TRUE(dm.ServerMethods().CheckConnection());
            window.miExitClick();
            return true;
        });
    });
    EXPECT_EQ(program.Run(), 0);
    EXPECT_TRUE(checked);
    EXPECT_GT(paintsWhileWaiting, 0);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(folder.proceduresOf("Printing Server Stoped!"), QStringList{"DataModuleDestroy"});
    EXPECT_FALSE(folder.log().contains("TDM.RefreshTail")) << folder.log().toStdString();
}

// A poll waits on a server that never answers: SIGTERM, SIGINT or "Изход" (with a close button that
// only minimises) ends the program at once, with the stop entry and the abandoned call logged.
TEST(HungServer, SignalsAndExitEndTheProgramWhileACallHangs) {
    for (const QString how : {"SIGTERM", "SIGINT", "Изход"}) {
        SCOPED_TRACE(how.toStdString());
        // A server of its own: the held answers of the last round would hold up the switches.
        AppServerProcess server;
        ASSERT_GT(server.port(), 0);
        TempProgramFolder folder;
        folder.writeIni(settingsFor(server, "MinimizeOnX=1\n"));
        ui::Program program(folder.iniPath(), false);
        QElapsedTimer sinceEnd;
        program.SetOnStarted([&](TDM& dm, ui::TfMainFrom& window) {
            server.fault("delay", QString::number(kHungMs));
            Every(&window, [&] {
                if (!dm.dsConnection.CallWaiting())
                    return false;
                sinceEnd.start();
                if (how == "Изход")
                    window.miExitClick();
                else
                    std::raise(how == "SIGTERM" ? SIGTERM : SIGINT);
                return true;
            });
        });
        EXPECT_EQ(program.Run(), 0);
        ASSERT_TRUE(sinceEnd.isValid()) << "no call waited" << folder.log().toStdString();
        EXPECT_LT(sinceEnd.elapsed(), kEndBoundMs);
        EXPECT_EQ(folder.proceduresOf("Printing Server Stoped!"), QStringList{"DataModuleDestroy"});
        EXPECT_TRUE(folder.log().contains("The program is ending")) << folder.log().toStdString();
    }
}

// The server hangs at the login of the start-up, before any window: SIGTERM ends the program.
TEST(HungServer, SigTermEndsAStartUpThatWaitsOnTheServer) {
    AppServerProcess server;
    ASSERT_GT(server.port(), 0);
    server.fault("delay", QString::number(kHungMs));
    TempProgramFolder folder;
    folder.writeIni(settingsFor(server));
    ui::Program program(folder.iniPath(), false);
    QElapsedTimer sinceEnd;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (DM && DM->dsConnection.CallWaiting() && !sinceEnd.isValid()) {
            sinceEnd.start();
            std::raise(SIGTERM);
        }
    });
    watch.start(10);
    bool windowMade = false;
    program.SetOnStarted([&](TDM&, ui::TfMainFrom&) { windowMade = true; });
    EXPECT_EQ(program.Run(), 0);
    ASSERT_TRUE(sinceEnd.isValid()) << "no call waited";
    EXPECT_LT(sinceEnd.elapsed(), kEndBoundMs);
    EXPECT_TRUE(windowMade);
    EXPECT_TRUE(folder.proceduresOf("Printing Server Started!").isEmpty());
    EXPECT_EQ(folder.proceduresOf("Printing Server Stoped!"), QStringList{"DataModuleDestroy"});
}

// A start-up error box (a refused login, no queue form) is open when SIGTERM comes: the box closes
// and the program ends with its stop entry, instead of waiting for somebody to press OK.
TEST(HungServer, SigTermEndsTheProgramWhileAStartUpBoxIsOpen) {
    AppServerProcess server;
    ASSERT_GT(server.port(), 0);
    const ui::MessageBoxHook previous = ui::SetMessageBoxHook({}); // real boxes
    struct Case {
        const char* name;
        const char* fault;
        QByteArray settings;
    };
    const Case cases[] = {
        {"refused login", "-1", {}},
        {"no queue form", nullptr, "PFForm_Id=999\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.fault("clear");
        if (c.fault)
            server.fault("refuse-logins", c.fault);
        TempProgramFolder folder;
        folder.writeIni(settingsFor(server, c.settings));
        ui::Program program(folder.iniPath(), false);
        program.Host().SetDialogHook([](QDialog& d) { d.reject(); });
        QString boxText;
        QElapsedTimer sinceEnd;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && !sinceEnd.isValid()) {
                boxText = box->text();
                sinceEnd.start();
                std::raise(SIGTERM);
            } else if (box && sinceEnd.elapsed() > 4 * kEndBoundMs) {
                ADD_FAILURE() << "the box stayed open after SIGTERM";
                box->reject();
            }
        });
        watch.start(10);
        EXPECT_EQ(program.Run(), 0);
        ASSERT_TRUE(sinceEnd.isValid()) << "no box was shown";
        EXPECT_LT(sinceEnd.elapsed(), kEndBoundMs);
        EXPECT_FALSE(boxText.isEmpty());
        EXPECT_EQ(folder.proceduresOf("Printing Server Stoped!"), QStringList{"DataModuleDestroy"});
    }
    ui::SetMessageBoxHook(previous);
}
