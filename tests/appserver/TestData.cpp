/*
 * Writes into a newly created database the rows that every test here relies on. The rows are two
 * companies with one business group each, and an options row that points at form 500. There is a
 * query list entry for PrintingTail with its field descriptions, and two print forms. There are
 * five queue rows which, in Id order, are A-1, A-2, A-3, B-1 and A-4; group 10 with printer 1
 * picks out A-1, A-3 and A-4. Last come two users with the same password.
 */
#include "TestData.h"

#include "appserver/AppDatabase.h"
#include "foundations/MD5Hex.h"

namespace brenvik::appserver::test {

void fillTestData(AppDatabase& db) {
    // The S_QueryFields rows put DocumentNo first and set Id's visible flag to 0. They also
    // describe NotInQuery, a column that the PrintingTail query does not return.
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
        "VALUES (3, 1, 10, 1, 'A-1', '2024-05-01T10:00:00'), (3, 2, 10, 2, 'A-2', '2024-05-01T10:01:00'), "
        "(3, 0, 10, 1, 'A-3', '2024-05-01T10:02:00'), (4, 1, 20, 1, 'B-1', NULL), "
        "(3, 1, 10, 1, 'A-4', '2024-05-01T10:03:00')",
    };
    // Each statement runs on its own, in order, so a later insert can rely on the rows added
    // before it.
    for (const char* s : statements)
        db.run(QString::fromUtf8(s));
    // Both users get the MD5Hex of "secret", bound as parameters. Only the Active flag differs:
    // ivan is 1 and petar is 0, which is why petar with the right password gets -5 in the login
    // cases.
    db.run(QStringLiteral("INSERT INTO Users (UserName, Password, Active) VALUES (?, ?, 1), (?, ?, 0)"),
           {QStringLiteral("ivan"), MD5Hex(QStringLiteral("secret")), QStringLiteral("petar"),
            MD5Hex(QStringLiteral("secret"))});
}

} // namespace brenvik::appserver::test
