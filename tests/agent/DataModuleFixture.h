#pragma once

#include "AgentServerFixture.h"
#include "agent/uDM.h"
#include "appserver/FaultSwitches.h"
#include "appserver/KavrelService.h"
#include "appserver/ServiceBindings.h"
#include "foundations/uUtils.h"

#include <QMutex>
#include <map>
#include <memory>

namespace brenvik::test {

// The data module with its printing replaced: every row offered is recorded and deleted on the
// server, as a printed row is.
class RecordingDM : public TDM {
public:
    using TDM::TDM;
    std::vector<int> printed;
    std::function<void()> onPrint;

    void PrintSpecificRecord(ClientDataSet& cds) override {
        printed.push_back(cds.FieldByName("Id").AsInteger());
        if (onPrint)
            onPrint();
        cds.Delete();
        cds.ApplyUpdates(0);
    }
};

// The reference server on a thread of its own over a fresh database, the data module's ini file
// and error log in a temporary folder, and dialogs answered by the test.
//
// Data: company 1 with business group 12 (queue form 500, query over PrintingTail), company 2 with
// business group 20 and no queue form, user "ivan" with password "secret".
class DataModuleFixture : public AgentServerFixture {
protected:
    static void SetUpTestSuite() { EnsureApplication<QCoreApplication>("agent_data_module_test"); }

    void FillDatabase(appserver::AppDatabase& db) override {
        const char* const statements[] = {
            "INSERT INTO Companies VALUES (1, 'Alpha'), (2, 'Beta')",
            "INSERT INTO BusinessGroups VALUES (12, 1, 'Sofia'), (20, 2, 'Varna')",
            "INSERT INTO S_WMSOptions VALUES (1, 500), (2, NULL)",
            "INSERT INTO S_QueryList VALUES (1, 500, 0, 'PrintingTail', "
            "'SELECT Id, PrintForm_Id, Quantity, BusinessGroup_Id, PrinterNo, DocumentNo FROM "
            "PrintingTail "
            "ORDER BY Id;', 'queue')",
            "INSERT INTO S_QueryFields VALUES (1, 1, 'DocumentNo', 'Документ', '1', 1, 1, NULL, NULL), "
            "(1, 2, 'Quantity', 'Копия', NULL, 1, 0, NULL, NULL), (1, 3, 'Id', NULL, NULL, 0, 0, NULL, "
            "NULL)",
        };
        for (const char* s : statements)
            db.run(QString::fromUtf8(s));
        db.run("INSERT INTO Users (UserName, Password, Active) VALUES (?, ?, 1)",
               {QString("ivan"), MD5Hex("secret")});
    }

    // Records the custom connection strings that reach the server, then answers as it does.
    void RegisterServerMethods(rpc::RpcServer& s) override {
        rpc::MethodSignature signature;
        signature.params = {{"ConnStr", dbx::ParamDirection::In, "text"},
                            {"IsCustom", dbx::ParamDirection::In, "int8"},
                            {"Result", dbx::ParamDirection::Result, "int32"}};
        appserver::KavrelService* service = &serverHost->service();
        s.registerMethod("TrdmKavrel.SetDBCustomConnection", signature,
                         [this, service](rpc::CallContext& c, std::vector<Variant>& v) {
                             {
                                 QMutexLocker lock(&recordedMutex);
                                 recorded << v[0].toString();
                             }
                             v[2] = Variant(service->SetDBCustomConnection(
                                 appserver::callerOf(c), v[0].toString(), static_cast<int8_t>(v[1].toInt())));
                         });
    }

    void TearDown() override {
        dm.reset();
        AgentServerFixture::TearDown();
    }

    // Writes the ini file of a normal start, changed by the given "Section/Key" values (an empty
    // value removes the key).
    void writeIni(const std::map<QString, QString>& changes = {}) {
        std::map<QString, QString> values = {
            {"Settings/Comp_Id", "1"},
            {"Settings/BusinessGroup_Id", "12"},
            {"Settings/PrinterNo", "3"},
            {"Settings/UserName", "ivan"},
            {"Settings/UserPassword", EncodeText(MD5Hex("secret"), kFormatMIME64)},
            {"Server/Address", "127.0.0.1"},
            {"Server/Port", QString::number(port)},
        };
        for (const auto& [k, v] : changes)
            values[k] = v;
        QByteArray text;
        QString section;
        for (const auto& [k, v] : values) {
            const QString s = k.section('/', 0, 0);
            if (v.isEmpty())
                continue;
            if (s != section)
                text += "[" + s.toUtf8() + "]\n";
            section = s;
            text += k.section('/', 1).toUtf8() + "=" + v.toUtf8() + "\n";
        }
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    RecordingDM& makeDM() {
        dm = std::make_unique<RecordingDM>(host, iniPath());
        dm->SetReconnectDelay(20);
        return *dm;
    }

    RecordingDM& start(const std::map<QString, QString>& changes = {}) {
        writeIni(changes);
        makeDM().DataModuleCreate();
        return *dm;
    }

    int queueRow(int bg, int printerNo, const QString& documentNo) {
        sql(QString("INSERT INTO PrintingTail (PrintForm_Id, BusinessGroup_Id, PrinterNo, DocumentNo) "
                    "VALUES (3, %1, %2, '%3')")
                .arg(bg)
                .arg(printerNo)
                .arg(documentNo));
        return scalar("SELECT MAX(Id) FROM PrintingTail").toInt();
    }

    QStringList customConnectionStrings() {
        QMutexLocker lock(&recordedMutex);
        return recorded;
    }

    appserver::FaultSwitches& faults() { return serverHost->faults(); }

    QMutex recordedMutex;
    QStringList recorded;
    std::unique_ptr<RecordingDM> dm;
};

} // namespace brenvik::test
