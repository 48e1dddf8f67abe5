/*
 * Tests of the server settings dialog TfSettings over an ini file in a temporary program folder.
 * Each test opens the dialog through the fixture, whose message box hook records every box text
 * and whose database test steps record the address tried and the connection string sent. The tests
 * drive the widgets with QTest clicks, then read the ini back through IniFile or as raw bytes, and
 * read the error log through the folder. SetUp installs the recording hook and TearDown puts the
 * previous one back, so no later test shows boxes into this fixture's list.
 */
#include "UiTestSupport.h"
#include "agent/ui/MessageBoxes.h"
#include "agent/ui/uSettings.h"
#include "foundations/MD5Hex.h"
#include "foundations/TextCodecs.h"
#include "platform/core/Exception.h"
#include "platform/ini/IniFile.h"

#include "support/ForeignPeer.h"
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>

#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace brenvik;
using brenvik::ui::TfSettings;

namespace {

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetMessageBoxHook returns the hook it replaces; that hook is kept for TearDown. No modal
        // box opens while this hook is in place: each text goes to boxes.
        previousHook = ui::SetMessageBoxHook([this](ui::BoxKind, const QString& text) { boxes << text; });
    }
    void TearDown() override { ui::SetMessageBoxHook(previousHook); }

    // Every call builds a new dialog over the same ini path, so a second open reads what an
    // earlier OK wrote. The first step records "host:port". The second step records the string,
    // always sets the error to "login failed" and answers with dbAnswer, so a failed test shows
    // that text in its box.
    std::unique_ptr<TfSettings> open() {
        ui::DatabaseTestSteps steps{
            [this](const QString& host, const QString& port) { addresses << host + ":" + port; },
            [this](const QString& connection, QString& error) {
                sentStrings << connection;
                error = "login failed";
                return dbAnswer;
            }};
        auto dialog = std::make_unique<TfSettings>(folder.iniPath(), steps);
        dialog->show();
        return dialog;
    }
    // The "<absent>" default tells a key missing from the file apart from one written empty.
    QString value(const QString& section, const QString& key) const {
        return IniFile(folder.iniPath()).ReadString(section, key, "<absent>");
    }

    test::TempProgramFolder folder;
    ui::MessageBoxHook previousHook;
    QStringList boxes, addresses, sentStrings;
    // What the database test step reports for the next clicks; a test sets it false before
    // clicking to get the failure box.
    bool dbAnswer = true;
};

} // namespace

TEST_F(SettingsDialogTest, EmptyIniShowsDefaultsAndOkWritesThem) {
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), "Връзка със сървър");
    EXPECT_EQ(dialog->size(), QSize(470, 474));
    EXPECT_EQ(dialog->edServer->text(), "");
    EXPECT_EQ(dialog->ebPort->value(), 1);
    EXPECT_EQ(dialog->cbAuthentication->currentText(), "Windows Authentication");
    EXPECT_FALSE(dialog->edLogin->isEnabled());
    EXPECT_TRUE(dialog->rbUseStandart->isChecked());
    EXPECT_TRUE(dialog->gbPBSetings->isHidden());
    EXPECT_EQ(dialog->edtServerName->text(), "KavrelServer.rdmKavrel");

    // With an empty ini, OK writes every Server key and UserName as an empty value. UserPassword
    // stays unwritten while its box was never touched.
    QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(value("Server", "Address"), "");
    EXPECT_EQ(value("Server", "Port"), "1");
    EXPECT_EQ(value("Server", "CustomConnection"), "0");
    EXPECT_EQ(value("Server", "Authentication"), "Windows Authentication");
    EXPECT_EQ(value("Server", "Password"), "");
    EXPECT_EQ(value("Settings", "UserName"), "");
    EXPECT_EQ(value("Settings", "UserPassword"), "<absent>");
}

TEST_F(SettingsDialogTest, OpensInTheMiddleOfTheDesktopAlsoOverItsOwner) {
    QWidget owner;
    owner.setGeometry(600, 450, 100, 100);
    owner.show();
    TfSettings dialog(folder.iniPath(), {}, &owner);
    dialog.show();
    // The dialog is checked against the screen's centre, not its owner's centre: an owner at
    // 600,450 of size 100 has its centre at 650,500.
    const QPoint desktopCentre = dialog.screen()->geometry().center();
    // Off by a window frame's width at most: the frame is not known before the window shows.
    EXPECT_LE((dialog.frameGeometry().center() - desktopCentre).manhattanLength(), 8)
        << dialog.frameGeometry().center().x() << "," << dialog.frameGeometry().center().y();
}

TEST_F(SettingsDialogTest, StoredValuesAreShownAndWrittenBack) {
    // The user password is kept as the MIME64 text of an MD5 hex digest; the database password is
    // kept as the MIME64 text of the plain password.
    const QString stored = EncodeText(MD5Hex("secret"), kFormatMIME64);
    folder.writeIni(
        "[Server]\nAddress=10.0.0.5\nPort=70000\nCustomConnection=2\nAuthentication=windows authentication\n"
        "ServerName=db1\nDBName=kavrel\nLogin=sa\nPassword=" +
        EncodeText("pw", kFormatMIME64).toUtf8() +
        "\n[Settings]\nUserName=ivan\nUserPassword=" + stored.toUtf8() + "\n");
    // The file holds values outside what the widgets take. Port 70000 is above the spin box's top.
    // CustomConnection=2 still checks the custom button and is written back as 1. The lower-case
    // authentication text does not match the Windows item.
    auto dialog = open();
    EXPECT_EQ(dialog->edServer->text(), "10.0.0.5");
    EXPECT_EQ(dialog->ebPort->value(), 65535); // moved to the nearer limit
    EXPECT_TRUE(dialog->rbUseCustom->isChecked());
    EXPECT_FALSE(dialog->gbPBSetings->isHidden());
    EXPECT_EQ(dialog->cbAuthentication->currentText(), "SQL Server Authentication"); // case counts
    EXPECT_TRUE(dialog->edLogin->isEnabled());
    EXPECT_EQ(dialog->medtPassword->text(), "pw");
    EXPECT_EQ(dialog->medUserPassword->text(), stored); // the coded digest, never the password

    QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    EXPECT_EQ(value("Server", "CustomConnection"), "1");
    EXPECT_EQ(value("Server", "Port"), "65535");
    EXPECT_EQ(value("Server", "Authentication"), "SQL Server Authentication");
    EXPECT_EQ(value("Server", "Password"), EncodeText("pw", kFormatMIME64));
    EXPECT_EQ(value("Settings", "UserPassword"), stored); // untouched box: kept as it was

    // One character typed into the box: the digest of the whole box text is stored.
    auto again = open();
    // The box holds the coded digest, and a typed "x" makes the whole text count as a new
    // password. So the digest of stored+"x" is coded and written.
    QTest::keyClick(again->medUserPassword, Qt::Key_End);
    QTest::keyClicks(again->medUserPassword, "x");
    QTest::mouseClick(again->btnOK, Qt::LeftButton);
    EXPECT_EQ(value("Settings", "UserPassword"), EncodeText(MD5Hex(stored + "x"), kFormatMIME64));
}

TEST_F(SettingsDialogTest, CancelWritesNothing) {
    folder.writeIni("[Server]\nAddress=a\n");
    auto dialog = open();
    dialog->edServer->setText("b");
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // The raw bytes are compared, so even a rewrite with the same values would fail this test.
    EXPECT_EQ(folder.ini(), "[Server]\nAddress=a\n");
}

TEST_F(SettingsDialogTest, DatabaseTestBuildsTheStringForEachAuthenticationAndAfterSwitching) {
    auto dialog = open();
    dialog->edServer->setText("srv");
    dialog->ebPort->setValue(211);
    dialog->rbUseCustomClick();
    dialog->edServerName->setText("db1");
    dialog->edDBName->setText("kavrel");
    dialog->edLogin->setText("sa");
    dialog->medtPassword->setText("pw");

    // The same values give the same string twice. Index 1 switches to SQL Server login, with User
    // ID, Password and Persist Security Info=True. Back at index 0 the Windows parts come in a new
    // order. With dbAnswer false the fourth box adds "\n\r" and the step's error text.
    QTest::mouseClick(dialog->btnBDTest, Qt::LeftButton);
    QTest::mouseClick(dialog->btnBDTest, Qt::LeftButton); // the same values give the same string
    dialog->cbAuthentication->setCurrentIndex(1);
    QTest::mouseClick(dialog->btnBDTest, Qt::LeftButton);
    dialog->cbAuthentication->setCurrentIndex(0);
    dbAnswer = false;
    QTest::mouseClick(dialog->btnBDTest, Qt::LeftButton);

    const QString windows = "Data Source=db1;Initial Catalog=kavrel;Provider=SQLOLEDB.1;Integrated "
                            "Security=SSPI;Persist Security Info=False";
    EXPECT_EQ(sentStrings,
              (QStringList{
                  windows,
                  windows,
                  "Data Source=db1;Initial Catalog=kavrel;Provider=SQLOLEDB.1;User ID=sa;Password=pw;"
                  "Persist Security Info=True",
                  "Data Source=db1;Initial Catalog=kavrel;Provider=SQLOLEDB.1;"
                  "Persist Security Info=False;Integrated Security=SSPI",
              }));
    EXPECT_EQ(dialog->ConnectionString(), sentStrings.last());
    // Each of the four clicks sends the address step the same "srv:211" first.
    EXPECT_EQ(addresses, QStringList(4, "srv:211"));
    EXPECT_EQ(boxes, (QStringList{"Установена е връзка със сървъра", "Установена е връзка със сървъра",
                                  "Установена е връзка със сървъра",
                                  "Не е установена връзка със сървъра\n\rlogin failed"}));
    EXPECT_EQ(folder.ini(), ""); // the tests write no setting
}

TEST_F(SettingsDialogTest, ServerTestAnswersForAReachableAndAnUnreachableServer) {
    test::AppServerProcess server;
    ASSERT_GT(server.port(), 0);
    auto dialog = open();
    dialog->edServer->setText("127.0.0.1");
    dialog->ebPort->setValue(server.port());
    QTest::mouseClick(dialog->btnTest, Qt::LeftButton);

    // Listening takes a free port and closing it leaves nothing there, so the connection is
    // refused.
    QTcpServer closed; // a port that nobody listens on any more
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int closedPort = closed.serverPort();
    closed.close();
    dialog->ebPort->setValue(closedPort);
    QTest::mouseClick(dialog->btnTest, Qt::LeftButton);
    // Programs that answer on the port but are no server of ours: a web server and a silent one.
    for (const auto kind : {test::ForeignPeer::Kind::WebServer, test::ForeignPeer::Kind::Silent}) {
        test::ForeignPeer peer(kind);
        dialog->ebPort->setValue(peer.port());
        QTest::mouseClick(dialog->btnTest, Qt::LeftButton);
    }
    EXPECT_EQ(boxes,
              (QStringList{"Установена е връзка със сървъра", "Не е установена връзка със сървъра",
                           "Не е установена връзка със сървъра", "Не е установена връзка със сървъра"}));
    // No error entry names btnTestClick: each failed connection gives only its box.
    EXPECT_TRUE(folder.proceduresOf("TfSettings.btnTestClick").isEmpty());
    EXPECT_FALSE(folder.log().contains("TfSettings")); // a failed open is an answer, not an error
}

TEST_F(SettingsDialogTest, PortTextThatIsNoIntegerIsLoggedWithoutABox) {
    auto dialog = open();
    // Clearing the spin box's own line edit leaves no integer text. The click then logs the
    // failure under btnTestClick and shows no box.
    dialog->ebPort->findChild<QLineEdit*>()->clear();
    QTest::mouseClick(dialog->btnTest, Qt::LeftButton);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(folder.log().contains("[Процедура]: TfSettings.btnTestClick"));
}

TEST_F(SettingsDialogTest, FailedDatabaseTestIsLoggedAndOkStillCloses) {
    // An Exception thrown from the database step is logged with procedure btnBDTestClick and shows
    // no box.
    auto dialog = std::make_unique<TfSettings>(
        folder.iniPath(),
        ui::DatabaseTestSteps{[](const QString&, const QString&) {},
                              [](const QString&, QString&) -> bool { throw Exception("server gone"); }});
    dialog->show();
    dialog->rbUseCustomClick();
    QTest::mouseClick(dialog->btnBDTest, Qt::LeftButton);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(folder.proceduresOf("server gone"), QStringList{"TfSettings.btnBDTestClick"});

    // A settings file that cannot be written: the failure is logged and the dialog closes with OK.
    QFile::remove(folder.iniPath());
    // A folder in the ini file's place makes writing fail. OK still accepts, and the failure is
    // logged under btnOKClick.
    ASSERT_TRUE(QDir().mkdir(folder.iniPath()));
    QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(folder.log().contains("[Процедура]: TfSettings.btnOKClick"));
}
