// The windows on a desktop with a window manager, a bottom (or top) panel and a tray: run by
// tools/with-wm.sh, which starts them on a display of their own.
#include "MainWindowFixture.h"
#include "agent/ui/uPrintSettings.h"
#include "agent/ui/uReconnect.h"
#include "agent/ui/uSettings.h"
#include "platform/ini/IniFile.h"
#include "platform/report/PrinterDevice.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

using namespace brenvik;
using brenvik::ui::TfMainFrom;

namespace {

constexpr int kBound = 10000; // ms that any window manager's answer may take at most

// The window manager's command tool; its output.
QString wm(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("icesh"), args);
    EXPECT_TRUE(p.waitForFinished(kBound)) << args.join(' ').toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString windowId(QWidget& w) {
    return QStringLiteral("0x%1").arg(w.winId(), 0, 16);
}

// Until the window manager has handled every request so far, and the program every answer of it.
void settle() {
    for (int i = 0; i < 2; ++i) {
        QGuiApplication::sync();
        wm({"sync"});
        QGuiApplication::sync();
    }
}

bool shown(QWidget& w) {
    return w.isVisible() && !w.isMinimized() && w.windowHandle() && w.windowHandle()->isExposed();
}

// The window's frame lies wholly inside the work area of its screen.
void expectInsideWorkArea(QWidget& w, const char* what) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(w) && w.frameGeometry().size() != w.size(); }, kBound))
        << what << ": never framed by the window manager";
    settle();
    const QRect area = w.screen()->availableGeometry();
    EXPECT_NE(area, w.screen()->geometry()) << "no panel takes room from the screen";
    EXPECT_TRUE(area.contains(w.frameGeometry()))
        << what << ": frame " << w.frameGeometry().x() << "," << w.frameGeometry().y() << " "
        << w.frameGeometry().width() << "x" << w.frameGeometry().height() << " outside the work area "
        << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
}

class WindowManagerTest : public test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, kBound))
            << "the panel has no tray";
    }
};

} // namespace

TEST_F(WindowManagerTest, TrayShowsTheWindowFirstTimeHoweverItWasHidden) {
    TfMainFrom& w = start();
    dm->pblMinimizeOnX = true;
    w.show();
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

TEST_F(WindowManagerTest, WindowAndEveryDialogLieInsideTheWorkArea) {
    TfMainFrom& w = start();
    w.show();
    expectInsideWorkArea(w, "main window");
    // In the bottom right corner, above a bottom panel.
    const QRect area = w.screen()->availableGeometry();
    EXPECT_EQ(w.frameGeometry().right(), area.right());
    EXPECT_EQ(w.frameGeometry().bottom(), area.height() - 1);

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
