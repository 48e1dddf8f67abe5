// The data module against the reference server over loopback, with a real ini file.
#include "DataModuleFixture.h"

#include "platform/wire/NotLoggedIn.h"
#include "support/ForeignPeer.h"

#include <QTimer>

namespace brenvik::test {
namespace {

// The exact text of the box shown when no queue form can be found for the company; the tests
// compare host.errors against it whole, so it must match character for character.
const QString kNoQueueForm =
    "Не е регистрирана форма за опашка на печат. Моля свържете се със системният си администратор";

using DataModuleStart = DataModuleFixture;

// makeDM is called without writeIni, so the module starts with no ini file and creates an empty
// one; the failed start still writes its DataModuleCreate entry, and its connect failure is logged
// once under TDM.SetConnected.
TEST_F(DataModuleStart, WithoutIniFileTheConnectionFailsAndCancellingTheServerDialogEndsTheProgram) {
    makeDM().DataModuleCreate();
    EXPECT_TRUE(QFile::exists(iniPath())); // created empty
    EXPECT_EQ(host.printSettingsShown, 1); // both ids are missing
    EXPECT_EQ(host.serverSettingsShown, 1);
    EXPECT_EQ(logged("TDM.SetConnected"), 1);
    // EXPECT_GE, not EXPECT_EQ, because this path may ask to end the program more than once.
    EXPECT_GE(host.terminateRequests, 1);
    EXPECT_FALSE(dm->dsConnection.Connected());
    EXPECT_FALSE(dm->pblLogedSuccess);
    EXPECT_EQ(logged("DataModuleCreate"), 1); // the start is still logged
    EXPECT_EQ(logged("TDM.DataModuleCreate"), 0);
}

// ForeignPeer listens on a loopback port but is no application server: one kind answers like a web
// server, the other never answers. The log entry must name host, port and the reason for each
// kind.
TEST_F(DataModuleStart, AProgramThatIsNoServerOfOursFailsTheConnectWithAClearLogEntry) {
    const struct {
        ForeignPeer::Kind kind;
        const char* reason;
    } peers[] = {
        {ForeignPeer::Kind::WebServer,
         "the program there is not a Brenvik application server (it answered \"HTTP/1.1 400 Bad Request\")"},
        {ForeignPeer::Kind::Silent, "the program there did not answer the Brenvik greeting within 5000 ms"},
    };
    for (const auto& p : peers) {
        ForeignPeer peer(p.kind);
        host.terminateRequests = 0; // a new start of the program: the last one's end is behind it
        // Dialog and log counts are read before each start so that every peer adds exactly one
        // dialog and one SetConnected entry of its own.
        const int shown = host.serverSettingsShown;
        const int entries = logged("TDM.SetConnected");
        // Only the port changes from a normal ini file, so the failure can come only from the
        // peer.
        start({{"Server/Port", QString::number(peer.port())}});
        EXPECT_EQ(host.serverSettingsShown, shown + 1);
        EXPECT_FALSE(dm->dsConnection.Connected());
        EXPECT_EQ(logged("TDM.SetConnected"), entries + 1);
        EXPECT_TRUE(logText().contains(
            QStringLiteral("[Грешка]: Cannot connect to the server at 127.0.0.1:%1: ").arg(peer.port()) +
            QString::fromUtf8(p.reason)))
            << logText().toStdString();
        // The module is destroyed before the next peer, so the next start is a fresh
        // DataModuleCreate.
        dm.reset();
    }
}

// Company 1 leads to queue form 500, whose S_QueryList row gives the base table and whose
// S_QueryFields rows give labels, visibility and column order. No Interval key is written, so 5000
// is the timer's default.
TEST_F(DataModuleStart, NormalStartLogsInAndOpensTheEmptyQueueWithItsDescriptors) {
    RecordingDM& m = start();
    EXPECT_TRUE(m.pblLogedSuccess);
    EXPECT_EQ(host.serverSettingsShown + host.printSettingsShown, 0);
    EXPECT_TRUE(host.errors.isEmpty());
    EXPECT_EQ(host.terminateRequests, 0);
    EXPECT_EQ(m.pblPrintingTailForm_Id, 500);
    EXPECT_EQ(m.pblBaseTable, "PrintingTail");
    ASSERT_TRUE(m.cdsPrintingTail.Active());
    EXPECT_EQ(m.cdsPrintingTail.RecordCount(), 0);
    EXPECT_EQ(m.cdsPrintingTail.FieldByName("DocumentNo").DisplayLabel(), "Документ");
    EXPECT_FALSE(m.cdsPrintingTail.FieldByName("Id").Visible());
    // DocumentNo comes first in the S_QueryFields order and so becomes column 0, although the
    // query selects Id first.
    EXPECT_EQ(m.cdsPrintingTail.FieldByName("DocumentNo").Index(), 0);
    EXPECT_TRUE(m.tmrGetRecords.Enabled());
    EXPECT_EQ(m.tmrGetRecords.Interval(), 5000);
    EXPECT_FALSE(LocalData.ConnString.isEmpty());
    EXPECT_EQ(logged("DataModuleCreate"), 1);
    EXPECT_TRUE(logText().contains("Printing Server Started!"));
    // A clean start writes no error entry under either name.
    EXPECT_EQ(logged("TDM.SetConnected") + logged("TDM.DataModuleCreate"), 0);
}

// The company's form is changed to 999, which has no query, so the queue can only open when the
// stored Settings/PFForm_Id value is used. That value is written in hex and must read as 500.
TEST_F(DataModuleStart, StoredQueueFormSkipsTheCompanyLookup) {
    // The company's own entry would lead nowhere: only the stored form can open the queue.
    sql("UPDATE S_WMSOptions SET PrintingTailForm_Id = 999 WHERE Id = 1");
    RecordingDM& m = start({{"Settings/PFForm_Id", "0x1F4"}}); // 500
    EXPECT_EQ(m.pblPrintingTailForm_Id, 500);
    EXPECT_TRUE(m.cdsPrintingTail.Active());
    EXPECT_TRUE(host.errors.isEmpty());
}

// A NULL form for company 1 gives exactly one box, a request to end, and a queue that stays
// closed.
TEST_F(DataModuleStart, NoQueueFormForTheCompanyShowsOneBoxAndEndsTheProgram) {
    sql("UPDATE S_WMSOptions SET PrintingTailForm_Id = NULL WHERE Id = 1");
    RecordingDM& m = start();
    EXPECT_EQ(host.errors, QStringList{kNoQueueForm});
    EXPECT_GE(host.terminateRequests, 1);
    EXPECT_FALSE(m.cdsPrintingTail.Active());
}

// Form 500 is still found, but with every S_QueryList row deleted it has no query, and the same
// single box is shown.
TEST_F(DataModuleStart, NoQueryForTheQueueFormShowsTheSameBox) {
    sql("DELETE FROM S_QueryList");
    start();
    EXPECT_EQ(host.errors, QStringList{kNoQueueForm});
    EXPECT_GE(host.terminateRequests, 1);
}

// The dialog callback rewrites the ini file with company 1 and accepts. The module must then
// re-read its settings and log in again; pblComp_Id being "1" afterwards shows that the edited
// value was used.
TEST_F(DataModuleStart, RefusedLoginShowsTheServersTextThenRetriesWithTheEditedSettings) {
    // Company 2 is not the company of business group 12: the server answers -4.
    host.serverSettings = [this] {
        writeIni(); // the user corrects the company in the dialog
        return true;
    };
    RecordingDM& m = start({{"Settings/Comp_Id", "2"}});
    const QString expected = QString::fromUtf8(
        "Непълни или неверни данни за вход: проверете потребителя, фирмата и бизнес групата.");
    // Exactly one box, holding the server's text for the -4 refusal.
    EXPECT_EQ(host.errors, QStringList{expected});
    EXPECT_EQ(host.serverSettingsShown, 1);
    EXPECT_TRUE(m.pblLogedSuccess);
    EXPECT_EQ(m.pblComp_Id, "1");
    EXPECT_TRUE(m.cdsPrintingTail.Active());
}

// Code 7 has no text of its own. A queued row for this agent means that a tick taken inside the
// dialog would print it unless the tick is skipped.
TEST_F(DataModuleStart, RefusalWithAnUnknownCodeShowsNoBoxButOffersTheDialog) {
    faults().refuseLogins(7);
    queueRow(12, 3, "A");
    bool timerOnInDialog = false;
    host.serverSettings = [this, &timerOnInDialog] {
        // A polling tick that comes while the dialog is open is skipped.
        timerOnInDialog = dm->tmrGetRecords.Enabled();
        // A tick called directly while the dialog is open must neither print nor change the
        // timer's state.
        dm->tmrGetRecordsTimer();
        EXPECT_EQ(dm->tmrGetRecords.Enabled(), timerOnInDialog);
        faults().acceptLogins();
        return true;
    };
    RecordingDM& m = start();
    // The timer was already on when the dialog opened, which proves the skip is not just a
    // disabled timer.
    EXPECT_TRUE(timerOnInDialog); // switched on after connecting, before the login
    EXPECT_TRUE(m.printed.empty());
    EXPECT_EQ(logged("TDM.RefreshTail") + logged("TDM.tmrGetRecordsTimer"), 0);
    EXPECT_TRUE(host.errors.isEmpty());
    EXPECT_EQ(host.serverSettingsShown, 1);
    EXPECT_TRUE(m.pblLogedSuccess);
}

// With logins always refused and the dialog left as the host answers it by default, the start ends
// in one box, one dialog and a request to end, with no login and no open queue.
TEST_F(DataModuleStart, RefusedLoginAndCancelledDialogEndsTheProgram) {
    faults().refuseLogins(-1);
    RecordingDM& m = start();
    EXPECT_EQ(host.errors.size(), 1);
    EXPECT_EQ(host.serverSettingsShown, 1);
    EXPECT_GE(host.terminateRequests, 1);
    EXPECT_FALSE(m.pblLogedSuccess);
    EXPECT_FALSE(m.cdsPrintingTail.Active());
}

TEST_F(DataModuleStart, CustomConnectionSendsTheExactStringForEachAuthentication) {
    // custom.db is a copy of the test database, so that DBName "custom" names a database the
    // server can open. The password is stored MIME64-encoded and must reach the connection string
    // decoded.
    ASSERT_TRUE(QFile::copy(dbPath, dir.filePath("custom.db")));
    const std::map<QString, QString> custom = {{"Server/CustomConnection", "1"},
                                               {"Server/ServerName", "db-host\\SQL"},
                                               {"Server/DBName", "custom"},
                                               {"Server/Login", "sa"},
                                               {"Server/Password", EncodeText("tajna 1", kFormatMIME64)}};
    struct Case {
        const char* authentication;
        QString expected;
    } cases[] = {
        {"Windows Authentication", "Data Source=db-host\\SQL;Initial Catalog=custom;Integrated Security=SSPI;"
                                   "Persist Security Info = False;"},
        {"SQL Server Authentication", "Data Source=db-host\\SQL;Initial Catalog=custom;User Id=sa;"
                                      "Password=tajna 1;Persist Security Info = True;"},
        // Only the exact spelling is Windows authentication.
        {"WINDOWS AUTHENTICATION", "Data Source=db-host\\SQL;Initial Catalog=custom;User Id=sa;"
                                   "Password=tajna 1;Persist Security Info = True;"},
    };
    for (const Case& c : cases) {
        // Cleared so that each case sees only the strings its own start sent.
        recorded.clear();
        auto changes = custom;
        changes["Server/Authentication"] = c.authentication;
        RecordingDM& m = start(changes);
        // Exactly one string per start. Only the exact "Windows Authentication" spelling gives
        // Integrated Security; any other value gives User Id and Password.
        EXPECT_EQ(customConnectionStrings(), QStringList{c.expected}) << c.authentication;
        EXPECT_TRUE(m.cdsPrintingTail.Active()) << c.authentication;
        EXPECT_TRUE(LocalData.ConnString.contains("custom")) << LocalData.ConnString.toStdString();
        // Each authentication case gets a fresh module and a fresh start.
        dm.reset();
    }
}

// Only the value "1" switches the custom connection on. With "2", pblCustomConnection stays null,
// nothing is sent, and the normal database opens the queue.
TEST_F(DataModuleStart, CustomConnectionOtherThanOneSendsNoString) {
    RecordingDM& m = start({{"Server/CustomConnection", "2"}, {"Server/DBName", "custom"}});
    EXPECT_EQ(m.pblCustomConnection, nullptr);
    EXPECT_TRUE(customConnectionStrings().isEmpty());
    EXPECT_TRUE(m.cdsPrintingTail.Active());
}

// "0x10" is read as 16. "junk" cannot be read, so AutoPrint falls back to 1. MinimizeOnX is absent
// and defaults to true. The password is decoded from MIME64 back to the MD5 hex.
TEST_F(DataModuleStart, SettingsDefaultsHexAndZeroInterval) {
    RecordingDM& m = start({{"Settings/PrinterNo", "0x10"},
                            {"Settings/Interval", "0"},
                            {"Settings/AutoPrint", "junk"},
                            {"Settings/StartMinimized", "0"}});
    EXPECT_EQ(m.pblPrinterNo, 16);
    EXPECT_TRUE(m.pblPrintAutomaticly); // unreadable: the default 1
    EXPECT_FALSE(m.pblStartMinimized);
    EXPECT_TRUE(m.pblMinimizeOnX);
    EXPECT_EQ(m.pblUserPassword, MD5Hex("secret"));
    // Interval 0: the timer is on but never ticks.
    EXPECT_EQ(m.tmrGetRecords.Interval(), 0);
    EXPECT_TRUE(m.tmrGetRecords.Enabled());
    // Enabled but not running: with interval 0 the timer is switched on yet never fires.
    EXPECT_FALSE(m.tmrGetRecords.Running());
}

using DataModulePolling = DataModuleFixture;

// Only three of the five rows belong to this agent (group 12, printer 3). The query's ORDER BY Id
// gives them in insert order, and RecordingDM deletes each one it prints, leaving two rows.
TEST_F(DataModulePolling, ATickHandsExactlyThisAgentsRowsInQueueOrder) {
    RecordingDM& m = start();
    const int a = queueRow(12, 3, "A");
    queueRow(12, 4, "other printer");
    const int b = queueRow(12, 3, "B");
    queueRow(20, 3, "other group");
    const int c = queueRow(12, 3, "C");

    m.tmrGetRecordsTimer();
    EXPECT_EQ(m.printed, (std::vector<int>{a, b, c}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM PrintingTail").toInt(), 2);
    // Neither tick logs an error, and the timer stays on afterwards.
    EXPECT_TRUE(m.tmrGetRecords.Enabled());
    EXPECT_EQ(logged("TDM.RefreshTail") + logged("TDM.tmrGetRecordsTimer"), 0);

    m.printed.clear();
    m.tmrGetRecordsTimer(); // an empty queue: nothing printed, the timer runs on
    EXPECT_TRUE(m.printed.empty());
    EXPECT_TRUE(m.tmrGetRecords.Enabled());
}

// onPrint switches automatic printing off during the first row. The walk still prints both rows,
// but the timer is left off once the tick ends.
TEST_F(DataModulePolling, AutomaticPrintingSwitchedOffDuringATickLeavesTheTimerOff) {
    RecordingDM& m = start();
    queueRow(12, 3, "A");
    queueRow(12, 3, "B");
    m.onPrint = [&m] { m.pblPrintAutomaticly = false; };
    m.tmrGetRecordsTimer();
    EXPECT_EQ(m.printed.size(), 2u); // the tick finishes its walk
    EXPECT_FALSE(m.tmrGetRecords.Enabled());
}

TEST_F(DataModulePolling, ALostConnectionIsReopenedByTheNextTickWithoutANewLogin) {
    RecordingDM& m = start();
    // If the tick logged in anew, the refusal would open the dialog; zero dialogs proves that the
    // reconnect does not log in again.
    faults().refuseLogins(-1); // a new login would be refused and open the dialog
    server.server().dropAllConnections();
    // The client needs a moment to notice the dropped connection, so the test waits for it before
    // queueing the row.
    ASSERT_TRUE(waitFor([&m] { return !m.dsConnection.Connected(); }));
    const int row = queueRow(12, 3, "after the drop");

    m.tmrGetRecordsTimer();
    EXPECT_TRUE(m.dsConnection.Connected());
    EXPECT_EQ(m.printed, std::vector<int>{row});
    EXPECT_EQ(host.serverSettingsShown, 0);
    EXPECT_TRUE(host.errors.isEmpty());
    EXPECT_TRUE(m.tmrGetRecords.Enabled());
    EXPECT_EQ(logged("TDM.RefreshTail") + logged("TDM.tmrGetRecordsTimer"), 0);
}

// The server stays down until two connect attempts have been logged. The tick must keep the event
// loop running between attempts, or neither the restart timer nor the nested tick could fire.
TEST_F(DataModulePolling, WhileTheServerIsDownTheTickRetriesUntilItIsBackAndKeepsEventsRunning) {
    RecordingDM& m = start();
    const int row = queueRow(12, 3, "A");
    server.stop();
    ASSERT_TRUE(waitFor([&m] { return !m.dsConnection.Connected(); }));

    // Events keep running between attempts: the server comes back from a timer of this thread,
    // once two attempts have failed.
    QTimer restart;
    QObject::connect(&restart, &QTimer::timeout, [&] {
        // The isActive check ensures the server is restarted only once, even if the timer fires
        // again.
        if (logged("TDM.SetConnected") >= 2 && restart.isActive()) {
            restart.stop();
            server.start(QHostAddress::LocalHost, port);
        }
    });
    restart.start(5);
    int ticksDuringReconnect = 0;
    // A zero-delay shot runs inside the outer tick's reconnect wait, and the tick it makes must
    // return at once.
    QTimer::singleShot(0, [&] {
        m.tmrGetRecordsTimer(); // skipped: a connect is in progress
        ++ticksDuringReconnect;
    });

    m.tmrGetRecordsTimer();
    // The nested tick ran once, which shows that events were processed while the outer tick was
    // reconnecting.
    EXPECT_EQ(ticksDuringReconnect, 1);
    EXPECT_GE(logged("TDM.SetConnected"), 2);
    EXPECT_EQ(m.printed, std::vector<int>{row});
    EXPECT_EQ(host.serverSettingsShown, 0);
    EXPECT_TRUE(m.tmrGetRecords.Enabled());
}

// A trigger refuses to delete row b. ApplyDeletions returns one message per row that came back,
// carrying the server's reason.
TEST_F(DataModulePolling, RowsTheUserDeletedThatTheServerDidNotComeBackWithTheReasonLogged) {
    RecordingDM& m = start();
    const int a = queueRow(12, 3, "A"), b = queueRow(12, 3, "B"), c = queueRow(12, 3, "C");
    sql(QString("CREATE TRIGGER keep_row BEFORE DELETE ON PrintingTail WHEN old.Id = %1 "
                "BEGIN SELECT RAISE(ABORT, 'kept by the test'); END")
            .arg(b));
    m.RefreshTail();
    ClientDataSet& queue = m.cdsPrintingTail;
    const auto ids = [&queue] {
        std::vector<int> out;
        for (queue.First(); !queue.Eof(); queue.Next())
            out.push_back(queue.FieldByName("Id").AsInteger());
        return out;
    };
    const auto deleteAll = [&] {
        // Delete moves the cursor to the next row, so the loop never calls Next and ends when the
        // set is empty.
        for (queue.First(); !queue.Eof();)
            queue.Delete();
        return m.ApplyDeletions(queue, "test.Delete");
    };
    ASSERT_EQ(ids(), (std::vector<int>{a, b, c}));

    // One of three refused: it alone comes back, and the server's reason is told.
    const QStringList refused = deleteAll();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].contains("kept by the test")) << refused[0].toStdString();
    EXPECT_EQ(ids(), std::vector<int>{b});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM PrintingTail").toInt(), 1);
    // With no pending deletions, nothing is sent and no message is returned.
    EXPECT_TRUE(m.ApplyDeletions(queue, "test.Delete").isEmpty()) << "nothing sent, yet a reason";

    // The server cannot be reached: the row comes back.
    sql("DROP TRIGGER keep_row");
    // Now the only row left is b, and the server is down, so the deletion cannot reach it: b comes
    // back, and the change log is emptied rather than kept.
    server.stop();
    ASSERT_TRUE(waitFor([&m] { return !m.dsConnection.Connected(); }));
    const QStringList unreached = deleteAll();
    ASSERT_EQ(unreached.size(), 1);
    EXPECT_EQ(ids(), std::vector<int>{b});
    EXPECT_EQ(queue.ChangeCount(), 0);
    // Two entries: the empty third call logs nothing, and each of the other calls logs its own
    // message.
    EXPECT_EQ(logged("test.Delete"), 2);
    EXPECT_TRUE(logText().contains(refused[0]) && logText().contains(unreached[0]));
}

// The end of the program is requested from the event loop during the tick's reconnect attempts.
// The tick must return without a connection and without an error entry.
TEST_F(DataModulePolling, ProgramEndingDuringAReconnectEndsTheTickQuietly) {
    RecordingDM& m = start();
    server.stop();
    ASSERT_TRUE(waitFor([&m] { return !m.dsConnection.Connected(); }));
    QTimer::singleShot(0, [this] { host.Terminate(); });
    m.tmrGetRecordsTimer();
    EXPECT_FALSE(m.dsConnection.Connected());
    EXPECT_GE(logged("TDM.SetConnected"), 1);
    EXPECT_EQ(logged("TDM.RefreshTail") + logged("TDM.tmrGetRecordsTimer"), 0);
}

// While the module is connected and logged in, DoConnect asks nothing again. Once
// pblOpenedSettings is set, the next DoConnect looks the form up anew, finds the NULL, shows the
// box and resets the form id to -1.
TEST_F(DataModuleStart, AfterTheServerMenuEveryConnectDisconnectsAndAsksForTheQueueFormAgain) {
    RecordingDM& m = start();
    sql("UPDATE S_WMSOptions SET PrintingTailForm_Id = NULL WHERE Id = 1");
    m.DoConnect(false); // still connected and logged in: nothing is asked again
    EXPECT_TRUE(host.errors.isEmpty());
    m.pblOpenedSettings = true;
    m.DoConnect(false);
    EXPECT_EQ(host.errors, QStringList{kNoQueueForm});
    EXPECT_EQ(m.pblPrintingTailForm_Id, -1);
}

// SetUpRemoteCon reads the address from the ini file on every call, so the changed port shows up
// in LocalData at once. Its failure on port 0 writes no SetConnected entry.
TEST_F(DataModuleStart, SetUpRemoteConReconnectsToTheStoredAddress) {
    RecordingDM& m = start();
    EXPECT_TRUE(m.SetUpRemoteCon());
    EXPECT_TRUE(m.dsConnection.Connected());
    EXPECT_EQ(LocalData.Host, "127.0.0.1");
    EXPECT_EQ(LocalData.Port, QString::number(port));
    writeIni({{"Server/Port", "0"}});
    EXPECT_FALSE(m.SetUpRemoteCon()); // the ini file is read through iniF on every call
    EXPECT_EQ(LocalData.Port, "0");
    EXPECT_EQ(logged("TDM.SetConnected"), 0);
}

// Destroying the module writes one DataModuleDestroy entry containing the stop text.
TEST_F(DataModuleStart, DestroyClosesTheConnectionAndLogsTheStop) {
    RecordingDM& m = start();
    EXPECT_TRUE(m.dsConnection.Connected());
    dm.reset();
    EXPECT_EQ(logged("DataModuleDestroy"), 1);
    EXPECT_TRUE(logText().contains("Printing Server Stoped!"));
}

// A refusal for want of a login is not logged again: the lost login has its one entry.
TEST_F(DataModuleStart, UncaughtExceptionsAreLoggedAndSilentAbortsAndLoginRefusalsAreNot) {
    // start installs host.exceptionHandler. Of the three exceptions passed to it, only the
    // ordinary one produces a log entry.
    start();
    ASSERT_TRUE(host.exceptionHandler);
    host.exceptionHandler(Exception("boom"));
    host.exceptionHandler(SilentAbort());
    host.exceptionHandler(wire::NotLoggedIn("RequestData is refused: this client has not logged in"));
    EXPECT_EQ(logged("TdmKavrel.ExceptionHandler"), 1);
    EXPECT_TRUE(logText().contains("boom"));
}

// Only the last extension of the file name is replaced, and a name with none gets ".ini" appended;
// a dot in a folder name is not taken as an extension.
TEST(IniPath, ExtensionReplacedOrAppended) {
    EXPECT_EQ(TDM::IniPathFor("/opt/brenvik/Brenvik"), "/opt/brenvik/Brenvik.ini");
    EXPECT_EQ(TDM::IniPathFor("/opt/b.v1/Brenvik.bin"), "/opt/b.v1/Brenvik.ini");
    EXPECT_EQ(TDM::IniPathFor("/opt/b.v1/Brenvik.tar.gz"), "/opt/b.v1/Brenvik.tar.ini");
}

} // namespace
} // namespace brenvik::test
