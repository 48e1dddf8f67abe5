#pragma once

#include "appserver/AppDatabase.h"
#include "appserver/FaultSwitches.h"
#include "appserver/KavrelService.h"
#include "foundations/MD5Hex.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace brenvik::appserver::test {

// A service over a fresh database with one company (1) and its business group 10, a second company (2)
// with group 20, users "ivan" (active, password "secret") and "petar" (inactive), the queue form 500 with
// query 1 over PrintingTail, query 155 over S_AppPrintForms, and five queue rows.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        service = std::make_unique<KavrelService>(dir.filePath(QStringLiteral("main.db")), faults);
        AppDatabase& db = service->mainDatabase();
        const char* const statements[] = {
            "INSERT INTO Companies VALUES (1, 'Alpha'), (2, 'Beta')",
            "INSERT INTO BusinessGroups VALUES (10, 1, 'Sofia'), (20, 2, 'Varna')",
            "INSERT INTO S_WMSOptions VALUES (1, 500), (2, NULL)",
            "INSERT INTO S_QueryList VALUES (1, 500, 0, 'PrintingTail', "
            "'SELECT Id, PrintForm_Id, Quantity, BusinessGroup_Id, PrinterNo, DocumentNo, CreatedAt "
            "FROM PrintingTail ORDER BY Id;', 'queue')",
            "INSERT INTO S_QueryList VALUES (155, NULL, NULL, 'S_AppPrintForms', "
            "'SELECT ID, Comp_Id, PrintForm_Id, Name, PrintForm FROM S_AppPrintForms', 'print forms')",
            "INSERT INTO S_QueryFields VALUES (1, 1, 'DocumentNo', 'Документ', '1', 1, 1, NULL, NULL), "
            "(1, 2, 'Quantity', 'Копия', NULL, 1, 0, '#,##0,', NULL), "
            "(1, 3, 'CreatedAt', 'Създаден', '4', 1, 0, 'dd.mm.yyyy hh:nn', 'datetime'), "
            "(1, 4, 'Id', NULL, NULL, 0, 0, NULL, NULL), "
            "(1, 5, 'NotInQuery', 'x', NULL, 1, 0, NULL, NULL)",
            "INSERT INTO S_AppPrintForms VALUES (7, 1, 3, 'Invoice', X'00FF10'), (8, 2, 3, 'Other', X'01')",
            "INSERT INTO PrintingTail (PrintForm_Id, Quantity, BusinessGroup_Id, PrinterNo, DocumentNo, "
            "CreatedAt) "
            "VALUES (3, 1, 10, 1, 'A-1', '2024-05-01T10:00:00'), (3, 2, 10, 2, 'A-2', "
            "'2024-05-01T10:01:00'), "
            "(3, 0, 10, 1, 'A-3', '2024-05-01T10:02:00'), (4, 1, 20, 1, 'B-1', NULL), "
            "(3, 1, 10, 1, 'A-4', '2024-05-01T10:03:00')",
        };
        for (const char* s : statements)
            db.run(QString::fromUtf8(s));
        db.run(QStringLiteral("INSERT INTO Users (UserName, Password, Active) VALUES (?, ?, 1), (?, ?, 0)"),
               {QStringLiteral("ivan"), MD5Hex(QStringLiteral("secret")), QStringLiteral("petar"),
                MD5Hex(QStringLiteral("secret"))});
    }

    static Variant cond(Variant field, Variant op, Variant value, Variant conj = Variant(QString())) {
        return Variant::arrayOf({std::move(field), std::move(op), std::move(value), std::move(conj)});
    }
    static Variant conditions(std::vector<Variant> items) { return Variant::arrayOf(std::move(items)); }

    int queueCount() {
        return service->mainDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM PrintingTail")).toInt();
    }

    QString newProvider() {
        QString name;
        service->CreateDynamicProvider(caller, name, true);
        return name;
    }

    QTemporaryDir dir;
    FaultSwitches faults;
    std::unique_ptr<KavrelService> service;
    Caller caller{1, QStringLiteral("127.0.0.1")};
};

} // namespace brenvik::appserver::test
