// The windows on a desktop with a window manager, a bottom (or top) panel and a tray: run by
// tools/with-wm.sh, which starts them on a display of their own.
#include "MainWindowFixture.h"
#include "WindowManagerTools.h"
#include "agent/ui/ExceptionGuard.h"
#include "agent/ui/uPrintSettings.h"
#include "agent/ui/uReconnect.h"
#include "agent/ui/uSettings.h"
#include "platform/ini/IniFile.h"
#include "platform/report/PrinterDevice.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

using namespace brenvik;
using brenvik::test::kBound;
using brenvik::test::settle;
using brenvik::test::shown;
using brenvik::test::wm;
using brenvik::ui::TfMainFrom;

namespace {

QString windowId(QWidget& w) {
    return QStringLiteral("0x%1").arg(w.winId(), 0, 16);
}

// The window's frame as the window manager has placed it; empty while it has not framed it.
QRect frameByWindowManager(QWidget& w) {
    const QString id = windowId(w);
    static const QRegularExpression geometry(QStringLiteral("^(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)"));
    const auto g = geometry.match(wm({"-window", id, "getGeometry"}));
    const QStringList extents = wm({"-window", id, "extents"}).split(' ', Qt::SkipEmptyParts);
    if (!g.hasMatch() || extents.size() != 5 || extents[3].toInt() == 0)
        return {};
    const int left = extents[1].toInt(), right = extents[2].toInt(), top = extents[3].toInt(),
              bottom = extents[4].toInt();
    return QRect(g.captured(3).toInt() - left, g.captured(4).toInt() - top,
                 g.captured(1).toInt() + left + right, g.captured(2).toInt() + top + bottom);
}

// The work area as the window manager gives it: the screen less its panels.
QRect workArea() {
    const QStringList v = wm({"workarea"}).split(' ', Qt::SkipEmptyParts);
    return v.size() == 4 ? QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt()) : QRect();
}

// The window's frame lies wholly inside the work area; the frame.
QRect expectInsideWorkArea(QWidget& w, const char* what) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(w); }, kBound)) << what << ": never shown";
    QRect frame;
    // Placed once framed; its place is final when the window manager has handled every request.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frameByWindowManager(w).isEmpty(); }, kBound))
        << what << ": never framed by the window manager";
    settle();
    frame = frameByWindowManager(w);
    const QRect area = workArea();
    EXPECT_NE(area, w.screen()->geometry()) << "no panel takes room from the screen";
    EXPECT_TRUE(area.contains(frame))
        << what << ": frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height() << " outside the work area " << area.x() << "," << area.y() << " " << area.width()
        << "x" << area.height();
    return frame;
}

class WindowManagerTest : public test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, kBound))
            << "the panel has no tray";
    }

    // The main window shown, its close button hiding it to the tray; closed, it ends the program.
    TfMainFrom& startShownOverTheTray() {
        TfMainFrom& w = start();
        QObject::connect(
            &w, &TfMainFrom::closed, &w, [this] { host.Terminate(); }, Qt::QueuedConnection);
        dm->pblMinimizeOnX = true;
        w.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown(w); }, kBound));
        return w;
    }
};

} // namespace

TEST_F(WindowManagerTest, TrayShowsTheWindowFirstTimeHoweverItWasHidden) {
    TfMainFrom& w = start();
    dm->pblMinimizeOnX = true;
    // Started in the tray: the window has never shown.
    EXPECT_EQ(w.trayShowItem()->text(), "Покажи");
    w.trayShowItem()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(w); }, kBound));
    const QString id = windowId(w);

    const QList<std::pair<const char*, std::function<void()>>> hides{
        {"Скрий", [&] { w.trayShowItem()->trigger(); }},
        {"tray double-click", [&] { emit w.trayIcon()->activated(QSystemTrayIcon::DoubleClick); }},
        {"close button",
         [&] {
             wm({"-window", id, "close"});
         }},
        {"minimise button",
         [&] {
             wm({"-window", id, "minimize"});
         }},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& [how, hide] : hides) {
            SCOPED_TRACE(how);
            settle();
            hide();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, kBound)) << "not hidden";
            settle();
            EXPECT_FALSE(w.isVisible());
            EXPECT_EQ(w.trayShowItem()->text(), "Покажи");

            // One "Покажи" (or double-click) shows it, and it stays.
            if (round == 0)
                w.trayShowItem()->trigger();
            else
                emit w.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown(w); }, kBound)) << "not shown";
            settle();
            EXPECT_TRUE(shown(w));
            EXPECT_EQ(w.trayShowItem()->text(), "Скрий");
            EXPECT_FALSE(wm({"-window", id, "netState"}).contains("HIDDEN"));
        }
    }
}

TEST_F(WindowManagerTest, CloseButtonEndsTheProgramWithoutMinimizeOnX) {
    TfMainFrom& w = start();
    QSignalSpy closed(&w, &TfMainFrom::closed);
    dm->pblMinimizeOnX = false;
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(w); }, kBound));
    wm({"-window", windowId(w), "close"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, kBound));
    EXPECT_FALSE(w.isVisible());
}

TEST_F(WindowManagerTest, WindowAndEveryDialogLieInsideTheWorkArea) {
    TfMainFrom& w = start();
    w.show();
    const QRect frame = expectInsideWorkArea(w, "main window");
    // In the bottom right corner, above a bottom panel.
    const QRect area = workArea();
    EXPECT_EQ(frame.right(), area.right());
    EXPECT_EQ(frame.bottom(), area.height() - 1);

    QStringList checked;
    host.SetDialogHook([&](QDialog& d) {
        expectInsideWorkArea(d, qPrintable(d.windowTitle()));
        checked << d.windowTitle();
        d.reject();
    });
    host.ShowServerSettings();
    host.ShowPrintSettings();
    server.stop(); // the reconnect dialog waits for its retry
    host.ShowReconnect();
    EXPECT_EQ(checked, (QStringList{"Връзка със сървър", "Настройки на печат", "Свързване"}));

    // A message box over the main window.
    ui::SetMessageBoxHook({});
    bool boxChecked = false;
    QTimer::singleShot(0, [&] {
        test::WhenReady(
            &w, [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
            [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                expectInsideWorkArea(*box, "message box");
                boxChecked = true;
                box->accept();
            });
    });
    host.ShowError("Грешка при печат");
    EXPECT_TRUE(boxChecked);
}

TEST_F(WindowManagerTest, DialogsOverAWindowThatNeverShowedOpenWhereItWillShow) {
    // Started in the tray: the main window has not shown yet when the server goes away.
    TfMainFrom& w = start();
    QRect reconnect;
    host.SetDialogHook([&](QDialog& d) {
        reconnect = expectInsideWorkArea(d, qPrintable(d.windowTitle()));
        d.reject();
    });
    server.stop();
    host.ShowReconnect();
    ASSERT_FALSE(reconnect.isEmpty());
    // Centred on the main window, which keeps its corner when it then shows.
    w.show();
    const QRect main = expectInsideWorkArea(w, "main window");
    EXPECT_TRUE(main.contains(reconnect.center()))
        << "reconnect dialog at " << reconnect.x() << "," << reconnect.y() << ", main window at " << main.x()
        << "," << main.y();
}

namespace {

// Drags the right edge of a column title by the given steps of pixels, as the mouse does; the
// callback runs while the button is still down.
void dragColumnEdge(QHeaderView* header, int column, const QList<int>& steps,
                    const std::function<void()>& whileDown = {}) {
    QWidget* viewport = header->viewport();
    QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) - 1,
              header->height() / 2);
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    for (const int step : steps) {
        at.rx() += step;
        send(QEvent::MouseMove, Qt::LeftButton);
    }
    if (whileDown)
        whileDown();
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

int storedWidth(const QString& iniPath, const QString& field) {
    return IniFile(iniPath).ReadString("dbgTail", field, "").section(";;", 0, 0).toInt();
}

} // namespace

TEST_F(WindowManagerTest, ColumnWidthIsSavedOnceWhenTheDragEndsAndKeptAcrossRefreshAndReopening) {
    server.queueAdd();
    TfMainFrom& w = start();
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(w); }, kBound));
    w.acRefreshGridExecute();
    QHeaderView* header = w.grid()->horizontalHeader();
    ASSERT_GT(w.queueModel()->columnCount(), 2);
    const QString first = w.queueModel()->Columns()[0].FieldName;
    const int before = header->sectionSize(0);

    // While the button is down nothing is written; the release writes the new width once.
    const QByteArray iniBefore = folder.ini();
    dragColumnEdge(header, 0, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, [&] {
        EXPECT_GT(header->sectionSize(0), before + 40);
        EXPECT_TRUE(folder.ini() == iniBefore) << "written during the drag";
    });
    const int chars = storedWidth(folder.iniPath(), first);
    EXPECT_EQ(chars, w.queueModel()->Columns()[0].Width);
    const int dragged = header->sectionSize(0);
    EXPECT_NEAR(dragged, before + 50, w.grid()->fontMetrics().horizontalAdvance('0'));

    // Refreshes (with rows added) keep it, and so does another column's resize.
    server.queueAdd();
    w.acRefreshGridExecute();
    dm->RefreshTail();
    EXPECT_EQ(w.queueModel()->rowCount(), 2);
    EXPECT_EQ(header->sectionSize(0), dragged);
    dragColumnEdge(header, 1, {-3, -3});
    EXPECT_EQ(header->sectionSize(0), dragged);
    EXPECT_EQ(storedWidth(folder.iniPath(), first), chars);
    w.acRefreshGridExecute();
    EXPECT_EQ(header->sectionSize(0), dragged);

    // The next window shows it as stored.
    window = std::make_unique<TfMainFrom>(*dm, host, folder.iniPath(), true);
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(*window); }, kBound));
    EXPECT_EQ(window->grid()->horizontalHeader()->sectionSize(0), dragged);
}

namespace {

// The window that holds an X window (its frame, the tray); empty while that is the root window.
QString holderOf(WId id) {
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {"-children", "-id", QString::number(id)});
    if (!p.waitForFinished(kBound))
        return {};
    static const QRegularExpression parent(
        QStringLiteral("Parent window id: (\\S+)( \\(the root window\\))?"));
    const auto m = parent.match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() && m.captured(2).isEmpty() ? m.captured(1) : QString();
}

// Our tray icon's window has been taken into the tray.
bool iconInTray() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qstrcmp(top->metaObject()->className(), "QSystemTrayIconSys") == 0 && top->internalWinId())
            return !holderOf(top->internalWinId()).isEmpty();
    return false;
}

// A desktop whose panel comes up without its tray; the test turns the tray on (tools/with-wm.sh
// --tray later).
class LateTrayTest : public test::MainWindowFixture {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet("BRENVIK_START_TRAY"))
            GTEST_SKIP() << "runs under tools/with-wm.sh --tray later";
        MainWindowFixture::SetUp();
    }
};

} // namespace

TEST_F(LateTrayTest, TrayThatComesAfterTheStartTakesTheIconAndTheCloseButtonHidesToIt) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    TfMainFrom& w = start(false);
    QSignalSpy closed(&w, &TfMainFrom::closed);
    dm->pblMinimizeOnX = true;
    w.show(); // as the program shows it where there is no tray
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(w); }, kBound));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !holderOf(w.winId()).isEmpty(); }, kBound));
    const QString firstFrame = holderOf(w.winId());
    EXPECT_EQ(w.trayIcon(), nullptr);

    ASSERT_EQ(QProcess::execute(qEnvironmentVariable("BRENVIK_START_TRAY"), {}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.trayIcon() && w.trayIcon()->isVisible(); },
                                kBound + TfMainFrom::kTrayWatchInterval))
        << "the tray icon never came";
    EXPECT_TRUE(QTest::qWaitFor(iconInTray, kBound)) << "the tray did not take the icon";
    EXPECT_EQ(w.trayIcon()->toolTip(), w.windowTitle());

    // The window the user sees stays; once the restarted window manager has framed it again, the
    // close button hides it to the tray, and the tray brings it back.
    const QString id = windowId(w);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QString frame = holderOf(w.winId());
            return !frame.isEmpty() && frame != firstFrame;
        },
        kBound));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frameByWindowManager(w).isEmpty(); }, kBound));
    settle();
    EXPECT_TRUE(shown(w));
    wm({"-window", id, "close"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, kBound)) << "not hidden";
    settle();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(w.trayShowItem()->text(), "Покажи");
    emit w.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(w); }, kBound));
}

namespace {

// Presses keys on the keyboard, as X delivers them to the window that has the keyboard (xdotool's
// key names: "Return", "Escape", "Tab", "space", "7").
void pressKeys(const QStringList& keys) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), QStringList{"key", "--delay", "40"} + keys);
    ASSERT_TRUE(p.waitForFinished(kBound)) << "xdotool did not finish";
    ASSERT_EQ(p.exitCode(), 0) << "xdotool: " << p.readAllStandardError().toStdString();
}

// The dialog is the active window and the keyboard is on a control of it.
void expectKeyboardIn(QDialog& d) {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::activeWindow() == &d && d.focusWidget() && d.focusWidget()->hasFocus(); },
        kBound))
        << qPrintable(d.windowTitle()) << ": never had the keyboard";
}

// Moves the keyboard to a control (as Tab would) and waits until it is there.
void keyboardTo(QWidget* control) {
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->hasFocus(); }, kBound));
}

} // namespace

TEST_F(WindowManagerTest, EnterPressesTheFocusedButtonOrFromAFieldOkAndEscCancels) {
    TfMainFrom& w = start();
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(w); }, kBound));
    const auto stored = [&](const char* section, const char* key) {
        return IniFile(folder.iniPath()).ReadString(section, key, "?");
    };
    struct Case {
        const char* what;
        bool serverDialog;
        // Keys and focus moves inside the open dialog, ending with the key under test.
        std::function<void(QDialog&)> keys;
        bool accepted;
        const char* key;      // the [Settings] key that the typing changed
        const char* expected; // its value afterwards
    };
    const QList<Case> cases{
        {"Enter in a field of the server dialog", true,
         [](QDialog& d) {
             keyboardTo(static_cast<ui::TfSettings&>(d).edUser);
             pressKeys({"End", "x", "Return"});
         },
         true, "UserName", "demox"},
        {"Enter on Отказ of the server dialog", true,
         [](QDialog& d) {
             auto& s = static_cast<ui::TfSettings&>(d);
             keyboardTo(s.edUser);
             pressKeys({"End", "x"});
             keyboardTo(s.btnCancel);
             pressKeys({"Return"});
         },
         false, "UserName", "demox"},
        {"Esc in a field of the server dialog", true,
         [](QDialog& d) {
             keyboardTo(static_cast<ui::TfSettings&>(d).edUser);
             pressKeys({"End", "y", "Escape"});
         },
         false, "UserName", "demox"},
        {"Enter on Тест of the server dialog tests and stays", true,
         [this](QDialog& d) {
             auto& s = static_cast<ui::TfSettings&>(d);
             keyboardTo(s.edUser);
             pressKeys({"End", "z"});
             keyboardTo(s.btnTest);
             boxes.clear();
             pressKeys({"Return"});
             ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, kBound)) << "no test ran";
             EXPECT_EQ(boxes, QStringList{"Установена е връзка със сървъра"});
             EXPECT_TRUE(d.isVisible());
             keyboardTo(s.btnCancel);
             pressKeys({"space"});
         },
         false, "UserName", "demox"},
        {"Enter on Отказ of the print settings", false,
         [](QDialog& d) {
             auto& p = static_cast<ui::TfPrintSettings&>(d);
             keyboardTo(p.seInterval);
             pressKeys({"ctrl+a", "7"});
             keyboardTo(p.btnCancel);
             pressKeys({"Return"});
         },
         false, "Interval", "?"},
        {"Esc in a field of the print settings", false,
         [](QDialog& d) {
             keyboardTo(static_cast<ui::TfPrintSettings&>(d).seInterval);
             pressKeys({"ctrl+a", "8", "Escape"});
         },
         false, "Interval", "?"},
        {"Enter in a field of the print settings", false,
         [](QDialog& d) {
             keyboardTo(static_cast<ui::TfPrintSettings&>(d).seInterval);
             pressKeys({"ctrl+a", "7", "Return"});
         },
         true, "Interval", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool hooked = false;
        host.SetDialogHook([&](QDialog& d) {
            hooked = true;
            expectKeyboardIn(d);
            c.keys(d);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, kBound)) << "the dialog stayed open";
        });
        const bool accepted = c.serverDialog ? host.ShowServerSettings() : host.ShowPrintSettings();
        EXPECT_TRUE(hooked);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(stored("Settings", c.key), c.expected);
    }
}

TEST_F(WindowManagerTest, EveryDialogOpensWithTheKeyboardOnItsFirstControl) {
    // First start: the print settings ask for the company code, and what is typed goes there.
    folder.writeIni(
        test::DemoAgentIni(server.port(), "PrinterNo=1\nAutoPrint=0\n").replace("Comp_Id=1\n", ""));
    QStringList seen;
    host.SetDialogHook([&](QDialog& d) {
        seen << d.windowTitle();
        expectKeyboardIn(d);
        auto& p = static_cast<ui::TfPrintSettings&>(d);
        EXPECT_EQ(d.focusWidget(), static_cast<QWidget*>(p.edComp_Id));
        pressKeys({"1", "Return"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, kBound)) << "the dialog stayed open";
    });
    TfMainFrom& w = start();
    EXPECT_EQ(seen, QStringList{"Настройки на печат"});
    EXPECT_EQ(IniFile(folder.iniPath()).ReadString("Settings", "Comp_Id", "?"), "1");
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(w); }, kBound));

    // The server dialog: in its first field, the address.
    host.SetDialogHook([&](QDialog& d) {
        expectKeyboardIn(d);
        EXPECT_EQ(d.focusWidget(), static_cast<QWidget*>(static_cast<ui::TfSettings&>(d).edServer));
        pressKeys({"Escape"});
    });
    EXPECT_FALSE(host.ShowServerSettings());

    // The reconnect dialog: on its one button, "Отказ", which Enter presses.
    server.stop();
    bool reconnectSeen = false;
    host.SetDialogHook([&](QDialog& d) {
        reconnectSeen = true;
        expectKeyboardIn(d);
        auto* button = qobject_cast<QPushButton*>(d.focusWidget());
        ASSERT_TRUE(button && button->isVisible()) << "the keyboard is on no button that shows";
        EXPECT_EQ(button->text(), "Отказ");
        pressKeys({"Return"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, kBound)) << "the dialog stayed open";
    });
    host.ShowReconnect();
    EXPECT_TRUE(reconnectSeen);
}

namespace {

// Presses a mouse button on a point of the screen, as the mouse does (repeat 2: a double-click).
void clickAt(const QPoint& global, int button = 1, int repeat = 1) {
    QProcess p;
    p.start(QStringLiteral("xdotool"),
            {"mousemove", QString::number(global.x()), QString::number(global.y()), "click", "--repeat",
             QString::number(repeat), "--delay", "80", QString::number(button)});
    ASSERT_TRUE(p.waitForFinished(kBound)) << "xdotool did not finish";
    ASSERT_EQ(p.exitCode(), 0) << "xdotool: " << p.readAllStandardError().toStdString();
}

QAction* itemOf(const QList<QAction*>& items, const QString& text) {
    for (QAction* item : items)
        if (item->text() == text)
            return item;
    return nullptr;
}

// Clicks an item of the main menu: the title in the menu bar, then the items down the path.
void clickMenu(QMainWindow& w, const QStringList& path) {
    QMenuBar* bar = w.menuBar();
    QAction* title = itemOf(bar->actions(), path[0]);
    ASSERT_TRUE(title) << qPrintable(path[0]);
    clickAt(bar->mapToGlobal(bar->actionGeometry(title).center()));
    QMenu* menu = title->menu();
    for (int i = 1; i < path.size(); ++i) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, kBound)) << "menu never opened";
        QAction* item = itemOf(menu->actions(), path[i]);
        ASSERT_TRUE(item) << qPrintable(path[i]);
        clickAt(menu->mapToGlobal(menu->actionGeometry(item).center()));
        menu = item->menu();
    }
}

// Right-clicks a point of the screen and clicks the item of the menu that opens there.
void clickPopupItem(const QPoint& global, QMenu* menu, const QString& text) {
    clickAt(global, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, kBound)) << "no menu";
    QAction* item = itemOf(menu->actions(), text);
    ASSERT_TRUE(item) << qPrintable(text);
    clickAt(menu->mapToGlobal(menu->actionGeometry(item).center()));
}

bool isRed(QLabel* dot) {
    return dot->palette().color(QPalette::WindowText) == QColor(255, 0, 0);
}

} // namespace

TEST_F(WindowManagerTest, SettingsOpenBetweenAttemptsWhileTheAgentRetriesADownServerAndTheRestShowsDisabled) {
    // The settings items, each opened while the polling retries the server that went away after
    // "Отказ" in the reconnect dialog; through either the user sets the server right.
    const QList<QStringList> items{{"Настройки", "Сървър"}, {"Настройки", "Печат", "Настройки"}};
    for (const QStringList& item : items) {
        SCOPED_TRACE(item.join(" / ").toStdString());
        server.restart();
        folder.writeIni(test::DemoAgentIni(server.port(), "PrinterNo=1\nAutoPrint=1\nInterval=1\n"));
        TfMainFrom& w = start();
        dm->SetReconnectDelay(5000); // the pause, in which the clicks come, outlasts an attempt
        w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(w); }, kBound));
        const auto failedAttempts = [&] { return folder.log().count("TDM.SetConnected"); };
        const qsizetype attemptsBefore = failedAttempts();
        server.stop();
        QStringList dialogs;
        host.SetDialogHook([&](QDialog& d) {
            dialogs << d.windowTitle();
            expectKeyboardIn(d);
            if (d.windowTitle() == "Връзка със сървър")
                server.restart(); // set right meanwhile
            pressKeys({d.windowTitle() == "Свързване" ? "Escape" : "Return"});
        });
        // The connection check finds the server gone: the reconnect dialog, "Отказ" (Esc).
        QTimer::singleShot(0, &w, [&] { ui::Guarded([&] { w.tmrCheckConnectionTimer(); }); });

        // The steps run from inside the agent's waits (their event loops), as the user's clicks do.
        bool done = false;
        test::WhenReady(
            &w,
            [&] {
                return dialogs.size() == 1 && !QApplication::activeModalWidget() &&
                       failedAttempts() > attemptsBefore;
            },
            [&] {
                EXPECT_TRUE(isRed(w.connectedDot())) << "the connection mark shows a connection";
                // Automatic printing off changes nothing of it.
                w.automaticItem()->trigger();
                QAction* settings = itemOf(w.menuBar()->actions(), "Настройки");
                QMenu* menu = settings->menu();
                QAction* target = itemOf(menu->actions(), item[1]);
                if (item.size() > 2)
                    target = itemOf(target->menu()->actions(), item[2]);
                for (const char* text : {"Опресни", "Печат", "Изтрий"}) {
                    EXPECT_FALSE(itemOf(w.gridMenu()->actions(), text)->isEnabled())
                        << text << " offered while the agent retries";
                }
                // Between attempts the item is on, and it opens.
                EXPECT_TRUE(QTest::qWaitFor([&] { return target->isEnabled(); }, kBound))
                    << "never offered between attempts";
                clickMenu(w, item);
                EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.contains("Връзка със сървър"); }, kBound))
                    << "opened nothing";
                EXPECT_TRUE(QTest::qWaitFor([&] { return dm->dsConnection.Connected(); }, 3 * kBound));
                EXPECT_FALSE(isRed(w.connectedDot())) << "connected, the mark shows no connection";
                done = true;
                server.restart(); // however it went, the agent's retries can end
            });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 12 * kBound));
        EXPECT_EQ(dialogs.first(), "Свързване");
        // The retries end with the connection the user set right.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dm->Busy() && dm->cdsPrintingTail.Active(); }, kBound));
        for (QAction* action : w.gridMenu()->actions())
            EXPECT_TRUE(action->isSeparator() || action->isEnabled()) << qPrintable(action->text());
        window.reset();
        dm.reset();
    }
}

TEST_F(WindowManagerTest, PrintThatCannotStartSaysWhyInTheStatusBarAndTheLog) {
    server.queueAdd();
    TfMainFrom& w = start();
    dm->recording = false;
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(w); }, kBound));
    w.acRefreshGridExecute();
    ASSERT_EQ(w.queueModel()->rowCount(), 1);

    // The server restarts; automatic printing is off, so nothing reconnects the queue.
    server.restart();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        selectRows({0});
        const QString before = folder.log();
        QAction* print = itemOf(w.gridMenu()->actions(), "Печат");
        ASSERT_TRUE(print->isEnabled());
        print->trigger();
        EXPECT_FALSE(w.statusMessage().isEmpty()) << "the status bar says nothing";
        EXPECT_TRUE(folder.log().size() > before.size() && folder.log().contains(w.statusMessage()))
            << "not logged: " << w.statusMessage().toStdString();
    }
    // The refresh that the message asks for, clicked in the grid's menu, gives the queue back, and
    // the print starts.
    const auto clickGridItem = [&](const char* text) {
        w.gridMenu()->popup(w.grid()->viewport()->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.gridMenu()->isVisible(); }, kBound));
        QAction* item = itemOf(w.gridMenu()->actions(), text);
        clickAt(w.gridMenu()->mapToGlobal(w.gridMenu()->actionGeometry(item).center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.gridMenu()->isVisible(); }, kBound));
    };
    clickGridItem("Опресни");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dm->Busy() && w.queueModel()->rowCount() == 1; }, kBound));
    dm->recording = true;
    selectRows({0});
    clickGridItem("Печат");
    EXPECT_TRUE(QTest::qWaitFor([&] { return dm->printed.size() == 1; }, kBound))
        << "the print never started";
    EXPECT_TRUE(w.statusMessage().isEmpty()) << w.statusMessage().toStdString();

    // With the server down the refresh says it cannot reach it.
    server.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dm->dsConnection.Connected(); }, 3 * kBound));
    clickGridItem("Опресни");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.statusMessage().isEmpty(); }, kBound))
        << "the refresh said nothing";
    EXPECT_TRUE(folder.log().contains(w.statusMessage()));
}

TEST_F(WindowManagerTest, DeletionThatDoesNotReachTheServerLeavesTheRowAndSaysWhy) {
    const int row = server.queueAdd();
    TfMainFrom& w = start();
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(w); }, kBound));
    w.acRefreshGridExecute();
    ASSERT_EQ(w.queueModel()->rowCount(), 1);
    settle();
    const auto clickGridItem = [&](const char* text) {
        clickPopupItem(w.grid()->viewport()->mapToGlobal(QPoint(20, 20)), w.gridMenu(), text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.gridMenu()->isVisible(); }, kBound));
    };

    server.stop();
    // The row clicked, then "Изтрий" in the grid's menu.
    const QRect cell = w.grid()->visualRect(w.queueModel()->index(0, 0));
    clickAt(w.grid()->viewport()->mapToGlobal(cell.center()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.grid()->selectionModel()->selectedRows().size() == 1; }, kBound));
    clickGridItem("Изтрий");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.statusMessage().isEmpty(); }, kBound)) << "nothing said";
    const QString said = w.statusMessage();
    const QString prefix = "Редът не е изтрит: ";
    ASSERT_TRUE(said.startsWith(prefix)) << said.toStdString();
    EXPECT_TRUE(folder.log().contains(said.mid(prefix.size()))) << "the reason is not logged";
    EXPECT_EQ(w.queueModel()->rowCount(), 1) << "the row left the grid";

    // The server back: the row is still queued there, and nothing was printed.
    server.restart();
    clickGridItem("Опресни");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dm->Busy() && dm->cdsPrintingTail.Active(); }, kBound));
    ASSERT_EQ(w.queueModel()->rowCount(), 1);
    dm->cdsPrintingTail.First();
    EXPECT_EQ(dm->cdsPrintingTail.FieldByName("Id").AsInteger(), row);
    EXPECT_TRUE(dm->printed.isEmpty());
}

TEST_F(WindowManagerTest, TrayMenuAndDoubleClickWorkWhileTheReconnectDialogIsOpen) {
    TfMainFrom& w = startShownOverTheTray();
    QSignalSpy closed(&w, &TfMainFrom::closed);
    server.stop();
    bool seen = false;
    host.SetDialogHook([&](QDialog& d) {
        seen = true;
        // A failed step leaves the dialog open: it closes all the same.
        struct Close {
            QDialog& d;
            ~Close() {
                if (d.isVisible())
                    d.reject();
            }
        } close{d};
        expectKeyboardIn(d);
        const QPoint icon = w.trayIcon()->geometry().center();
        ASSERT_FALSE(icon.isNull());
        // Double-click: the window hides, and shows again.
        clickAt(icon, 1, 2);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, kBound)) << "double-click did nothing";
        clickAt(icon, 1, 2);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, kBound)) << "double-click did nothing";
        // The menu's "Изход" ends the program.
        clickAt(icon, 3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.trayMenu()->isVisible(); }, kBound)) << "no tray menu";
        QAction* exit = itemOf(w.trayMenu()->actions(), "Изход");
        clickAt(w.trayMenu()->mapToGlobal(w.trayMenu()->actionGeometry(exit).center()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, kBound)) << "Изход did nothing";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, kBound));
    });
    host.ShowReconnect();
    EXPECT_TRUE(seen);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(WindowManagerTest, BusyCursorShowsWhileAServerCallWaitsLongerThanAMoment) {
    TfMainFrom& w = start();
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(w); }, kBound));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    server.fault("delay", "3000");
    bool busyShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (dm->dsConnection.CallWaiting() && QApplication::overrideCursor() &&
            QApplication::overrideCursor()->shape() == Qt::WaitCursor)
            busyShown = true;
    });
    watch.start(50);
    bool refreshed = false;
    QTimer::singleShot(0, &w, [&] {
        w.acRefreshGridExecute();
        refreshed = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, 3 * kBound));
    EXPECT_TRUE(busyShown) << "no busy cursor while the call waited";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor stayed";
    server.fault("clear");
}

TEST_F(WindowManagerTest, MainWindowTakesNeitherMaximiseNorFullscreenAndKeepsItsSizeAndPlace) {
    TfMainFrom& w = start();
    w.show();
    const QRect frame = expectInsideWorkArea(w, "main window");
    const QString id = windowId(w);
    // Double-click on the title bar, then the window manager's own maximise.
    clickAt(QPoint(frame.center().x(), frame.top() + (w.geometry().top() - frame.top()) / 2), 1, 2);
    settle();
    wm({"-window", id, "maximize"});
    settle();
    EXPECT_EQ(frameByWindowManager(w), frame);
    EXPECT_FALSE(wm({"-window", id, "netState"}).contains("MAXIMIZED"));
    QProcess p;
    p.start(QStringLiteral("xprop"), {"-id", id, "_NET_WM_ALLOWED_ACTIONS"});
    ASSERT_TRUE(p.waitForFinished(kBound));
    EXPECT_FALSE(p.readAllStandardOutput().contains("MAXIMIZE")) << "the frame offers maximising";

    // The window manager's fullscreen, by its key (Alt+F11) and as a pager asks for it: the window
    // comes back to its size and place.
    const QList<std::pair<const char*, std::function<void()>>> fullscreens{
        {"Alt+F11", [] { pressKeys({"alt+F11"}); }},
        {"asked for",
         [&] {
             wm({"-window", id, "fullscreen"});
         }},
    };
    for (const auto& [how, fullscreen] : fullscreens) {
        SCOPED_TRACE(how);
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isActiveWindow(); }, kBound));
        fullscreen();
        settle();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return frameByWindowManager(w) == frame &&
                       !wm({"-window", id, "netState"}).contains("FULLSCREEN");
            },
            kBound))
            << "stayed fullscreen";
        settle();
        EXPECT_EQ(frameByWindowManager(w), frame);
        EXPECT_FALSE(w.isFullScreen());
    }
}

namespace {

// The tray, answered while a dialog is open over the main window: ties the dialog's title to how
// the user opens it.
struct OpenDialog {
    const char* title;
    std::function<void(ui::WindowsDialogHost&, TfMainFrom&)> open;
};

void PrintTo(const OpenDialog& d, std::ostream* os) {
    *os << d.title;
}

class TrayWhileADialogIsOpen : public WindowManagerTest, public ::testing::WithParamInterface<OpenDialog> {};

} // namespace

TEST_P(TrayWhileADialogIsOpen, MenuAndDoubleClickWorkAndExitEndsTheProgram) {
    TfMainFrom& w = startShownOverTheTray();
    QSignalSpy closed(&w, &TfMainFrom::closed);
    ui::SetMessageBoxHook({});
    const QString title = GetParam().title;
    const auto open = [&]() -> QDialog* {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        return d && d->isVisible() && d->windowTitle() == title ? d : nullptr;
    };
    bool done = false;
    // Runs inside the dialog's modal run, as the user's clicks do.
    test::WhenReady(
        &w, [&] { return open() != nullptr; },
        [&] {
            QDialog& d = *open();
            expectKeyboardIn(d);
            const QPoint icon = w.trayIcon()->geometry().center();
            clickAt(icon, 1, 2);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, kBound))
                << "double-click did nothing";
            clickPopupItem(icon, w.trayMenu(), "Покажи");
            EXPECT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, kBound)) << "Покажи did nothing";
            EXPECT_TRUE(d.isVisible());
            clickPopupItem(icon, w.trayMenu(), "Изход");
            EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, kBound)) << "Изход did nothing";
            EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, kBound)) << "the dialog stayed";
            if (d.isVisible())
                d.reject();
            done = true;
        });
    GetParam().open(host, w);
    // The handler that opened the dialog has returned, and nothing else opened.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done && !dm->Busy(); }, 6 * kBound));
    EXPECT_TRUE(host.Terminated());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, TrayWhileADialogIsOpen,
                         ::testing::Values(OpenDialog{"Връзка със сървър",
                                                      [](ui::WindowsDialogHost&, TfMainFrom& w) {
                                                          clickMenu(w, {"Настройки", "Сървър"});
                                                      }},
                                           OpenDialog{"Настройки на печат",
                                                      [](ui::WindowsDialogHost&, TfMainFrom& w) {
                                                          clickMenu(w, {"Настройки", "Печат", "Настройки"});
                                                      }},
                                           OpenDialog{"Грешка",
                                                      [](ui::WindowsDialogHost& host, TfMainFrom&) {
                                                          host.ShowError("Грешка при печат");
                                                      }}),
                         [](const ::testing::TestParamInfo<OpenDialog>& info) {
                             return std::string(info.index == 0   ? "ServerSettings"
                                                : info.index == 1 ? "PrintSettings"
                                                                  : "ErrorBox");
                         });
