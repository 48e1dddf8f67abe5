/*
 * Drives the print settings dialog through its OK and Cancel buttons, then checks what ends up in
 * the ini file's [Settings] section and whether an autostart entry exists for the program. The
 * fixture points XDG_CONFIG_HOME into a temporary program folder. It installs a message-box hook
 * and an application exception handler that collect texts into boxes and handled. TearDown
 * restores both. Each dialog is built from the folder's ini path, its program path and a
 * PrinterDevice offering two printers, with Office as the default. The dialog is shown before any
 * button is clicked.
 */
#include "UiTestSupport.h"
#include "agent/ui/ExceptionGuard.h"
#include "agent/ui/MessageBoxes.h"
#include "agent/ui/uPrintSettings.h"
#include "platform/ini/IniFile.h"
#include "platform/report/PrinterDevice.h"
#include "platform/sysinfo/AutoStart.h"
#include "support/FullFileSystem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace brenvik;
using brenvik::ui::TfPrintSettings;

namespace {

class PrintSettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown unsets this variable outright rather than restoring an earlier value, so any
        // value set before the test is lost.
        qputenv("XDG_CONFIG_HOME", folder.path("config").toUtf8());
        // Every box raised during a test must be an error box. Texts are appended in order, so
        // tests compare the whole sequence of boxes.
        previousHook = ui::SetMessageBoxHook([this](ui::BoxKind kind, const QString& text) {
            EXPECT_EQ(kind, ui::BoxKind::Error);
            boxes << text;
        });
        // Exceptions that reach the application's handler are recorded by their what() text, so
        // tests can count them and read their messages.
        previousHandler = ui::SetApplicationExceptionHandler(
            [this](const std::exception& e) { handled << QString::fromUtf8(e.what()); });
    }
    void TearDown() override {
        ui::SetMessageBoxHook(previousHook);
        ui::SetApplicationExceptionHandler(previousHandler);
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Any stored values a test relies on must be written with writeIni before this is called.
    std::unique_ptr<TfPrintSettings> open() {
        auto dialog = std::make_unique<TfPrintSettings>(folder.iniPath(), folder.exePath(), printers);
        dialog->show();
        return dialog;
    }
    // Reads the key afresh from disk each time. A missing key comes back as "<absent>", which
    // keeps it distinct from a key stored empty.
    QString value(const QString& key) const {
        return IniFile(folder.iniPath()).ReadString("Settings", key, "<absent>");
    }
    bool autoStartEntry() const { return QFile::exists(AutoStartEntryPath(folder.exePath())); }

    test::TempProgramFolder folder;
    // The first lambda lists the printers and the second names the default. The stored-printer
    // tests rely on "pdf" matching "PDF" and on "Gone" matching nothing here.
    PrinterDevice printers{[] { return QStringList{"Office", "PDF"}; }, [] { return QString("Office"); }};
    ui::MessageBoxHook previousHook;
    ui::ApplicationExceptionHandler previousHandler;
    QStringList boxes, handled;
};

} // namespace

// With both codes empty, each OK raises exactly one box, for the first invalid field only. Filling
// the business group moves the complaint to the company field. Throughout, the dialog stays open,
// no ini file is created and no autostart entry appears.
TEST_F(PrintSettingsDialogTest, ValidatesBusinessGroupFirstThenCompanyAndWritesNothingMeanwhile) {
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), "Настройки на печат");
    QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    EXPECT_EQ(boxes, QStringList{"Невалидна стойност за поле \"Обект код\""});
    dialog->edBusinessGroup_id->setText("12");
    QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    EXPECT_EQ(boxes, (QStringList{"Невалидна стойност за поле \"Обект код\"",
                                  "Невалидна стойност за поле \"Компания код\""}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(QFile::exists(folder.iniPath()));
    EXPECT_FALSE(autoStartEntry());
}

TEST_F(PrintSettingsDialogTest, ShowsStoredValuesAndOkWritesEveryKeyAndTheAutostartEntry) {
    // The stored AutoPrint=2 ticks its box and is written back as 1. PrinterNo=0x10 is read with
    // its hex prefix and shown and written back in decimal as 16.
    folder.writeIni(
        "[Settings]\nSelectedPinter=pdf\nAutoPrint=2\nInterval=7\nPrinterNo=0x10\nStartMinimized=0\n"
        "MinimizeOnX=1\nAutoStart=0\nComp_Id=1\nBusinessGroup_Id=12\n");
    auto dialog = open();
    EXPECT_EQ(dialog->cbSelectedPriner->currentText(), "PDF"); // found without regard to case
    EXPECT_TRUE(dialog->cbAutoPrint->isChecked());
    EXPECT_EQ(dialog->seInterval->value(), 7);
    EXPECT_EQ(dialog->edPrinterNo->text(), "16");
    EXPECT_FALSE(dialog->cbStartMinimized->isChecked());
    EXPECT_TRUE(dialog->cblMinimizeOnX->isChecked());
    EXPECT_FALSE(dialog->cbAutoStartUp->isChecked());

    dialog->edComp_Id->setText("  "); // blanks are a value
    // Interval is written back as -3, so the spin box's minimum is at or below -3.
    dialog->seInterval->setValue(-3);
    dialog->cbAutoStartUp->setChecked(true);
    QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(folder.ini().contains("Comp_Id=  \n")); // stored as typed
    EXPECT_EQ(value("BusinessGroup_Id"), "12");
    EXPECT_EQ(value("SelectedPinter"), "PDF");
    EXPECT_EQ(value("AutoPrint"), "1");
    EXPECT_EQ(value("Interval"), "-3");
    EXPECT_EQ(value("AutoStart"), "1");
    EXPECT_EQ(value("PrinterNo"), "16");
    EXPECT_EQ(value("StartMinimized"), "0");
    EXPECT_EQ(value("MinimizeOnX"), "1");
    EXPECT_TRUE(autoStartEntry());
    EXPECT_TRUE(handled.isEmpty());

    // Not ticked: every OK removes the entry.
    auto again = open();
    again->edComp_Id->setText("1");
    again->cbAutoStartUp->setChecked(false);
    QTest::mouseClick(again->btnOK, Qt::LeftButton);
    EXPECT_FALSE(autoStartEntry());
    EXPECT_EQ(value("AutoStart"), "0");
}

// Only SelectedPinter and the two codes are stored here. PrinterNo, absent from the file, is
// written as 1 on OK.
TEST_F(PrintSettingsDialogTest, UnknownStoredPrinterSelectsNoneAndStoresEmpty) {
    folder.writeIni("[Settings]\nSelectedPinter=Gone\nComp_Id=1\nBusinessGroup_Id=2\n");
    auto dialog = open();
    // No entry matches "Gone", so nothing is selected and OK stores an empty name.
    EXPECT_EQ(dialog->cbSelectedPriner->currentIndex(), -1);
    QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    EXPECT_EQ(value("SelectedPinter"), "");
    EXPECT_EQ(value("PrinterNo"), "1");
}

TEST_F(PrintSettingsDialogTest, StoredPrinterSurvivesOkWhileThePrintSystemDoesNotAnswer) {
    // The scheduler lists nothing because it did not answer: the stored choice cannot be checked,
    // and saving another field must not erase it.
    PrinterDevice silent{[] { return std::optional<QStringList>(); }, [] { return QString(); }};
    folder.writeIni("[Settings]\nSelectedPinter=Office\nComp_Id=1\nBusinessGroup_Id=2\n");
    TfPrintSettings dialog(folder.iniPath(), folder.exePath(), silent);
    dialog.show();
    EXPECT_EQ(dialog.cbSelectedPriner->currentText(), "Office");
    dialog.seInterval->setValue(9);
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(value("SelectedPinter"), "Office");
    EXPECT_EQ(value("Interval"), "9");
}

// The PrinterNo "A" makes OK throw partway through saving, and the exception goes to the
// application handler. Comp_Id, AutoStart and the autostart entry are already written at that
// point. PrinterNo, StartMinimized and MinimizeOnX keep their old values even though the boxes
// were unticked. This pins the save order: the autostart step comes before PrinterNo, and the two
// checkboxes come after it.
TEST_F(PrintSettingsDialogTest, PrinterNumberThatIsNoIntegerLeavesTheEarlierKeysWritten) {
    folder.writeIni("[Settings]\nPrinterNo=4\nStartMinimized=1\nMinimizeOnX=1\n");
    auto dialog = open();
    dialog->edComp_Id->setText("1");
    dialog->edBusinessGroup_id->setText("12");
    dialog->edPrinterNo->setText("A");
    dialog->cbAutoStartUp->setChecked(true);
    dialog->cbStartMinimized->setChecked(false);
    dialog->cblMinimizeOnX->setChecked(false);
    QTest::mouseClick(dialog->btnOK, Qt::LeftButton);

    EXPECT_EQ(handled.size(), 1); // reached the application's handler
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(value("Comp_Id"), "1");
    EXPECT_EQ(value("AutoStart"), "1");
    EXPECT_TRUE(autoStartEntry());
    EXPECT_EQ(value("PrinterNo"), "4");
    EXPECT_EQ(value("StartMinimized"), "1");
    EXPECT_EQ(value("MinimizeOnX"), "1");

    // Cancel leaves those writes in place.
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(value("Comp_Id"), "1");
}

// The autostart entry is created before the dialog opens, so the test can check that Escape leaves
// it in place and creates no ini file.
TEST_F(PrintSettingsDialogTest, CancelWritesNothingAndLeavesTheAutostartEntryAlone) {
    SetAutoStart(folder.exePath(), true);
    auto dialog = open();
    dialog->edComp_Id->setText("1");
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(QFile::exists(folder.iniPath()));
    EXPECT_TRUE(autoStartEntry());
}

// Ok on a full disk: the error reaches the application's handler, which logs it, and the settings
// file keeps every byte it had.
TEST_F(PrintSettingsDialogTest, OkOnAFullDiskLeavesTheSettingsFileAsItWas) {
    test::FullFileSystem full;
    // Skips where the full filesystem cannot be mounted, reporting why.
    if (!full.Mounted())
        GTEST_SKIP() << full.Error().toStdString();
    // Room is made so the starting ini can be written and its bytes kept in before. Fill then
    // takes the remaining space, so the dialog's save cannot succeed.
    full.MakeRoom();
    const QString iniPath = full.FilePath("Brenvik.ini");
    IniFile(iniPath).WriteString("Settings", "Comp_Id", "1");
    IniFile(iniPath).WriteString("Settings", "BusinessGroup_Id", "12");
    QFile ini(iniPath);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray before = ini.readAll();
    ini.close();
    full.Fill();

    TfPrintSettings dialog(iniPath, folder.exePath(), printers);
    dialog.show();
    dialog.edComp_Id->setText("2");
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    ASSERT_EQ(handled.size(), 1);
    // The handler's message must name both the failure and the file's path.
    EXPECT_TRUE(handled[0].contains("Cannot write settings file")) << handled[0].toStdString();
    EXPECT_TRUE(handled[0].contains(iniPath)) << handled[0].toStdString();
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), before);
    EXPECT_EQ(full.Files(), (QStringList{"Brenvik.ini", "Brenvik.ini.lock"})); // no temporary file left
}
