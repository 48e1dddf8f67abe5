#pragma once

#include "UiTestSupport.h"
#include "agent/uDM.h"
#include "agent/ui/MessageBoxes.h"
#include "agent/ui/QueueTableModel.h"
#include "agent/ui/WindowsDialogHost.h"
#include "agent/ui/uMainFrom.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace brenvik::test {

// The data module with its printing replaced: a printed row is recorded and deleted on the server.
class RecordingDM : public TDM {
public:
    using TDM::TDM;
    QList<int> printed;
    // Off: the data module's own printing runs (for what keeps a print from starting).
    bool recording = true;
    void PrintSpecificRecord(ClientDataSet& cds) override {
        if (!recording)
            return TDM::PrintSpecificRecord(cds);
        printed << cds.FieldByName("Id").AsInteger();
        cds.Delete();
        cds.ApplyUpdates(0);
    }
};

// The agent of the demo company (business group 1, printer 1) against the reference server,
// started as the program starts it, with its main window.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(server.port(), 0);
        folder.writeIni(DemoAgentIni(server.port(), "PrinterNo=1\nAutoPrint=0\n"));
        previousBoxes = ui::SetMessageBoxHook([this](ui::BoxKind, const QString& text) { boxes << text; });
    }
    void TearDown() override {
        window.reset();
        dm.reset();
        ui::SetMessageBoxHook(previousBoxes);
    }

    ui::TfMainFrom& start(bool trayAvailable = true) {
        dm = std::make_unique<RecordingDM>(host, folder.iniPath());
        dm->SetReconnectDelay(20);
        host.SetDataModule(dm.get());
        dm->DataModuleCreate();
        EXPECT_TRUE(dm->cdsPrintingTail.Active());
        window = std::make_unique<ui::TfMainFrom>(*dm, host, folder.iniPath(), trayAvailable);
        host.SetMainWindow(window.get());
        tester = std::make_unique<QAbstractItemModelTester>(
            window->queueModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        return *window;
    }
    int serverQueueSize() {
        dm->RefreshTail();
        return dm->cdsPrintingTail.RecordCount();
    }
    void selectRows(std::initializer_list<int> rows) {
        QItemSelectionModel* selection = window->grid()->selectionModel();
        selection->clear();
        for (int row : rows)
            selection->select(window->queueModel()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    test::AppServerProcess server;
    test::TempProgramFolder folder;
    ui::WindowsDialogHost host{folder.iniPath()};
    std::unique_ptr<RecordingDM> dm;
    std::unique_ptr<ui::TfMainFrom> window;
    std::unique_ptr<QAbstractItemModelTester> tester;
    ui::MessageBoxHook previousBoxes;
    QStringList boxes;
};

} // namespace brenvik::test
