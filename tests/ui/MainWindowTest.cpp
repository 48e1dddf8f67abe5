/*
 * Drives the agent's main window through the fixture's start(), against a reference server
 * process. The tests cover the connection-check timer and reconnect dialog, the caption and status
 * dots, printing and deleting selected rows, refresh without a connection, the record indicator,
 * the saved column layout, and closing or minimising. Server behaviour is steered with
 * server.fault, stop and restart. Dialogs are reached through host.SetDialogHook, message boxes
 * collect in boxes, and the log is read with folder.proceduresOf.
 */
#include "MainWindowFixture.h"
#include "UiTestSupport.h"
#include "agent/uDM.h"
#include "agent/ui/MessageBoxes.h"
#include "agent/ui/QueueTableModel.h"
#include "agent/ui/WindowsDialogHost.h"
#include "agent/ui/uMainFrom.h"
#include "agent/ui/uReconnect.h"
#include "foundations/MD5Hex.h"
#include "foundations/TextCodecs.h"
#include "platform/ini/IniFile.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace brenvik;
using brenvik::ui::TfMainFrom;

namespace {
// An empty subclass gives these tests their own suite name over the shared fixture.
class MainWindowTest : public test::MainWindowFixture {};
} // namespace

TEST_F(MainWindowTest, FourFalseChecksLogThreeTimeoutsThenReconnect) {
    TfMainFrom& w = start();
    EXPECT_EQ(w.checkTimer().interval(), 120000);
    EXPECT_TRUE(w.checkTimer().isActive());
    // The server fails the next four checks. Each of the first three raises DiscCount by one and
    // switches the check interval from 120000 ms to 2000 ms.
    server.fault("fail-checks", "4");
    for (int i = 1; i <= 3; ++i) {
        w.tmrCheckConnectionTimer();
        EXPECT_EQ(w.DiscCount(), i);
        EXPECT_EQ(w.checkTimer().interval(), 2000);
        EXPECT_TRUE(w.checkTimer().isActive());
    }
    // Each of those failures logs a "Connection Timeount" entry carrying the running count.
    EXPECT_EQ(folder.proceduresOf("Connection Timeount"), (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(folder.proceduresOf("Printing Server Lost Connection").isEmpty());

    // The fourth False closes the connection and runs the reconnect dialog, which succeeds at once.
    int reconnectDialogs = 0;
    // Counts only reconnect dialogs; the comparison converts to 0 or 1.
    host.SetDialogHook(
        [&](QDialog& d) { reconnectDialogs += qobject_cast<ui::TfReconnect*>(&d) != nullptr; });
    w.tmrCheckConnectionTimer();
    EXPECT_EQ(reconnectDialogs, 1);
    // A reconnect resets the count and restores the long interval.
    EXPECT_EQ(w.DiscCount(), 0);
    EXPECT_EQ(w.checkTimer().interval(), 120000);
    EXPECT_TRUE(w.checkTimer().isActive());
    EXPECT_TRUE(dm->dsConnection.Connected());
    EXPECT_TRUE(dm->cdsPrintingTail.Active());
    // Both entries come from TryReconnect, and the size of 3 shows the fourth failure added no
    // timeout entry.
    EXPECT_EQ(folder.proceduresOf("Printing Server Lost Connection"), QStringList{"TryReconnect"});
    EXPECT_EQ(folder.proceduresOf("Printing Server Reconnected!"), QStringList{"TryReconnect"});
    EXPECT_EQ(folder.proceduresOf("Connection Timeount").size(), 3);

    // The server answers again: one True resets nothing further.
    w.tmrCheckConnectionTimer();
    EXPECT_EQ(w.DiscCount(), 0);
    EXPECT_EQ(w.checkTimer().interval(), 120000);
}

TEST_F(MainWindowTest, FailingCheckOpensTheDialogAtOnceAndKeepsTheCount) {
    TfMainFrom& w = start();
    server.fault("fail-checks", "1");
    w.tmrCheckConnectionTimer();
    ASSERT_EQ(w.DiscCount(), 1);

    // The server goes away: the next check fails with an error; the dialog's first attempt fails,
    // the server comes back and the retry reconnects.
    server.stop();
    QStringList statusLines;
    // Waits until the dialog's reconnect timer runs, which means its first attempt is over. It
    // then records the status text, brings the server back and fires the timer by hand.
    host.SetDialogHook([&](QDialog& d) {
        auto* dialog = qobject_cast<ui::TfReconnect*>(&d);
        ASSERT_NE(dialog, nullptr);
        test::WhenReady(
            dialog, [dialog] { return dialog->reconnectTimer().isActive(); },
            [&, dialog] {
                statusLines = dialog->statusBox()->toPlainText().split('\n');
                server.restart();
                dialog->tmrReconnectTimer();
            });
    });
    w.tmrCheckConnectionTimer();
    // Two status lines; the second belongs to the failed first attempt.
    ASSERT_EQ(statusLines.size(), 2);
    EXPECT_TRUE(statusLines[1].endsWith("НЕУСПЕШНО"));
    // A check that fails with an error, unlike a False answer, leaves the count at 1, keeps the
    // short interval and logs no further timeout.
    EXPECT_EQ(w.DiscCount(), 1);
    EXPECT_EQ(w.checkTimer().interval(), 2000);
    EXPECT_TRUE(w.checkTimer().isActive());
    EXPECT_TRUE(dm->cdsPrintingTail.Active());
    EXPECT_EQ(folder.proceduresOf("Connection Timeount"), QStringList{"1"});
    EXPECT_EQ(folder.proceduresOf("Printing Server Reconnected!"), QStringList{"TryReconnect"});
}

TEST_F(MainWindowTest, CaptionTrayHintAndStatusShowTheDataModule) {
    TfMainFrom& w = start();
    // The caption holds the business group and printer index. After these change, SetLabels must
    // run for the caption and tray hint to follow.
    EXPECT_EQ(w.windowTitle(), "Печат от Каврел [BG: 1] [Idx: 1]");
    EXPECT_EQ(w.centralWidget()->size(), QSize(482, 234));
    dm->pblBusinessGroup_Id = "12";
    dm->pblPrinterNo = 3;
    w.SetLabels();
    EXPECT_EQ(w.windowTitle(), "Печат от Каврел [BG: 12] [Idx: 3]");
    EXPECT_EQ(w.trayHint(), "Печат от Каврел [BG: 12] [Idx: 3]");
    // The connection dot is green while connected; the automatic-print dot starts red, with
    // AutoPrint=0 in the ini.
    EXPECT_EQ(w.connectedDot()->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    EXPECT_EQ(w.autoPrintDot()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(w.connectedDot()->text(), "●");
    EXPECT_EQ(w.connectedDot()->toolTip(), "Връзска със сървъра");
    EXPECT_FALSE(w.automaticItem()->isChecked());

    // "Автоматичен" switches polling on, disables the grid and turns its dot green.
    w.automaticItem()->trigger();
    EXPECT_TRUE(dm->pblPrintAutomaticly);
    EXPECT_TRUE(dm->tmrGetRecords.Enabled());
    EXPECT_FALSE(w.grid()->isEnabled());
    EXPECT_EQ(w.autoPrintDot()->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    w.automaticItem()->trigger();
    EXPECT_FALSE(dm->tmrGetRecords.Enabled());
    EXPECT_TRUE(w.grid()->isEnabled());
    EXPECT_EQ(IniFile(folder.iniPath()).ReadString("Settings", "AutoPrint", ""), "0"); // not written

    QStringList items;
    // Separators are written as "-", so the expected list shows the menu's grouping.
    for (QAction* a : w.gridMenu()->actions())
        items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, (QStringList{"Опресни", "-", "Печат", "-", "Изтрий"}));
}

TEST_F(MainWindowTest, PrintAndDeleteTheSelectedRows) {
    const int a = server.queueAdd(), b = server.queueAdd(), c = server.queueAdd(), d = server.queueAdd();
    TfMainFrom& w = start();
    w.acRefreshGridExecute();
    ASSERT_EQ(w.queueModel()->rowCount(), 4);

    // Nothing selected: nothing printed, nothing deleted.
    w.acPrintGridExecute();
    w.acDeleteGridExecute();
    EXPECT_TRUE(dm->printed.isEmpty());
    EXPECT_EQ(serverQueueSize(), 4);

    // Rows 2 and 0 are selected in that order, and printing follows it, giving c then a.
    // RecordingDM deletes each printed row on the server, so two rows remain and the selection is
    // emptied.
    selectRows({2, 0});
    w.acPrintGridExecute();
    EXPECT_EQ(dm->printed, (QList<int>{c, a})); // in the order of the selection
    EXPECT_TRUE(w.grid()->selectionModel()->selectedRows().isEmpty());
    ASSERT_EQ(w.queueModel()->rowCount(), 2);

    selectRows({0, 1});
    // Deleting asks nothing and is applied at once, and it prints nothing: the printed list still
    // holds two ids.
    w.acDeleteGridExecute();
    EXPECT_EQ(w.queueModel()->rowCount(), 0);
    EXPECT_EQ(dm->cdsPrintingTail.ChangeCount(), 0); // applied
    EXPECT_TRUE(boxes.isEmpty());                    // no question asked
    EXPECT_EQ(serverQueueSize(), 0);
    EXPECT_EQ(dm->printed.size(), 2);
    (void)b, (void)d;
}

TEST_F(MainWindowTest, RefreshWhileDisconnectedTriesTheServerOnceAndSaysWhyItCannot) {
    server.queueAdd();
    TfMainFrom& w = start();
    // The server answers: the refresh reconnects and shows the queue.
    dm->dsConnection.Close();
    w.acRefreshGridExecute();
    EXPECT_TRUE(dm->dsConnection.Connected());
    EXPECT_EQ(w.queueModel()->rowCount(), 1);
    EXPECT_EQ(w.statusMessage(), "");

    // It is gone: one attempt, which the status bar and the log tell of.
    server.stop();
    // With the server stopped, the refresh makes one attempt and leaves the data module not busy.
    // The log holds the status message under TDM.RefreshTail.
    dm->dsConnection.Close();
    w.acRefreshGridExecute();
    EXPECT_FALSE(dm->dsConnection.Connected());
    EXPECT_FALSE(dm->Busy());
    EXPECT_TRUE(w.statusMessage().startsWith("Няма връзка със сървъра: ")) << w.statusMessage().toStdString();
    EXPECT_EQ(folder.proceduresOf(w.statusMessage()), QStringList{"TDM.RefreshTail"});
}

namespace {
// Whether the record indicator shows a mark in the row's section.
bool marked(QTableView* grid, int row) {
    // Counts pixels darker than gray 100 inside the row's section, 2 pixels in from each edge. A
    // section at 20 with height 24 scans rows 22 to 41.
    QHeaderView* indicator = grid->verticalHeader();
    const QImage picture = indicator->viewport()->grab().toImage();
    const int top = indicator->sectionViewportPosition(row);
    int dark = 0; // the mark's pixels: the section's own lines are light
    for (int y = top + 2; y < top + indicator->sectionSize(row) - 2; ++y)
        for (int x = 2; x < picture.width() - 2; ++x)
            dark += qGray(picture.pixel(x, y)) < 100;
    return dark >= 4;
}
} // namespace

TEST_F(MainWindowTest, IndicatorMarksTheCurrentRow) {
    server.queueAdd();
    server.queueAdd();
    TfMainFrom& w = start();
    // The window must be shown, and large enough, for the header to paint before it is grabbed.
    w.resize(600, 400);
    w.show();
    w.acRefreshGridExecute();
    ASSERT_EQ(w.queueModel()->rowCount(), 2);
    // The first row is current once the queue shows, as the data set's first record is.
    EXPECT_TRUE(marked(w.grid(), 0));
    EXPECT_FALSE(marked(w.grid(), 1));
    EXPECT_TRUE(w.grid()->selectionModel()->selectedRows().isEmpty());

    const QRect second = w.grid()->visualRect(w.queueModel()->index(1, 0));
    // Clicking the second row moves the mark there.
    QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_FALSE(marked(w.grid(), 0));
    EXPECT_TRUE(marked(w.grid(), 1));
}

TEST_F(MainWindowTest, ColumnLayoutIsWrittenAfterAWidthChangeAndReadAtCreation) {
    start();
    window->acRefreshGridExecute();
    QHeaderView* header = window->grid()->horizontalHeader();
    ASSERT_GT(window->queueModel()->columnCount(), 2);
    const QString first = window->queueModel()->Columns()[0].FieldName;
    const QString title = window->queueModel()->headerData(0, Qt::Horizontal).toString();
    // Widening the first column by ten average character widths writes the layout to dbgTail, one
    // key per column.
    header->resizeSection(0, header->sectionSize(0) + 10 * window->grid()->fontMetrics().averageCharWidth());

    IniFile ini(folder.iniPath());
    const QStringList keys = ini.ReadSection("dbgTail");
    ASSERT_EQ(keys.size(), window->queueModel()->columnCount());
    EXPECT_EQ(keys[0], first);
    const QString stored = ini.ReadString("dbgTail", first, "");
    // Each value is width;;title;;F, and the width is the part before the first ";;".
    EXPECT_TRUE(stored.endsWith(";;" + title + ";;F")) << stored.toStdString();
    const int storedWidth = stored.section(";;", 0, 0).toInt();

    // A stored layout with another order and title is what the next window shows.
    const QString second = keys[1];
    // The rewritten layout puts the second field first, with width 7 and its own title, and names
    // a field the model lacks.
    ini.EraseSection("dbgTail");
    ini.WriteString("dbgTail", second, "7;;Второ;;F");
    ini.WriteString("dbgTail", "NoSuchField", "5;;X;;F");
    ini.WriteString("dbgTail", first, QString::number(storedWidth) + ";;" + title + ";;F");
    // The layout is read when the window is created. Listed fields take its order, widths and
    // titles, the unknown name is dropped and unlisted fields follow.
    window = std::make_unique<TfMainFrom>(*dm, host, folder.iniPath(), true);
    const auto columns = window->queueModel()->Columns();
    ASSERT_GE(columns.size(), 2);
    EXPECT_EQ(columns[0], (GridColumn{second, 7, "Второ"}));
    EXPECT_EQ(columns[1], (GridColumn{first, storedWidth, title}));
    EXPECT_EQ(columns.size(), keys.size()); // fields the layout does not list still show
}

TEST_F(MainWindowTest, CloseButtonMinimizesWithMinimizeOnXAndExitAlwaysEnds) {
    TfMainFrom& w = start();
    QSignalSpy closed(&w, &TfMainFrom::closed);
    w.show();
    EXPECT_EQ(w.trayShowItem()->text(), "Скрий");
    dm->pblMinimizeOnX = true;
    // With MinimizeOnX, the close button hides the window, emits no closed and changes the tray
    // item's text; a tray double-click shows it again.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(w.trayShowItem()->text(), "Покажи");
    w.trycn1DblClick();
    EXPECT_TRUE(w.isVisible());

    dm->pblMinimizeOnX = false;
    w.close();
    EXPECT_EQ(closed.count(), 1);

    w.show();
    dm->pblMinimizeOnX = true;
    // Exit ends the program even with MinimizeOnX on.
    w.miExitClick();
    EXPECT_EQ(closed.count(), 2);
}

TEST_F(MainWindowTest, WithoutNotificationAreaTheWindowNeverHidesItself) {
    TfMainFrom& w = start(false);
    QSignalSpy closed(&w, &TfMainFrom::closed);
    w.show();
    dm->pblMinimizeOnX = true;
    // Without a notification area, minimising never hides the window, and closing with MinimizeOnX
    // minimises it to the task bar.
    w.ApplicationEvents1Minimize();
    EXPECT_TRUE(w.isVisible());
    // The close button minimises to the task bar: the window stays, and so does the program.
    w.close();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());
    dm->pblMinimizeOnX = false;
    w.close();
    EXPECT_EQ(closed.count(), 1);
}
