/*
 * Fills a database that has no company with a fixed demo, in one transaction. It checks for a
 * company first, then runs kDemoStatements in order, then inserts the rows that need bound values:
 * the demo user's password hash and the two print forms read from the program's Qt resources. Any
 * failure rolls back every step and rethrows, so the database either stays as it was or gets the
 * whole demo.
 */
#include "appserver/DemoData.h"

#include "appserver/AppDatabase.h"
#include "foundations/MD5Hex.h"
#include "platform/core/Exception.h"

#include <QFile>

namespace brenvik::appserver {

namespace {

// Run in this order because each INSERT needs the tables its row names. CompanyDetails and the
// sales tables are created, if missing, just before their rows. The S_QueryFields rows for queries
// 1, 61 and 62 come after the S_QueryList rows that define those queries.
const char* const kDemoStatements[] = {
    "INSERT INTO Companies VALUES (1, 'Демо Търговия ООД')",
    "INSERT INTO BusinessGroups VALUES (1, 1, 'Централен склад')",
    "INSERT INTO S_WMSOptions VALUES (1, 100)",

    // The seller's details that a document needs beside the company's name.
    "CREATE TABLE IF NOT EXISTS CompanyDetails (Comp_Id INTEGER PRIMARY KEY REFERENCES Companies(Id), "
    "Address TEXT, EIK TEXT, VATNo TEXT, Manager TEXT)",
    "INSERT INTO CompanyDetails VALUES (1, 'гр. София 1000, ул. „Граф Игнатиев“ 12', '205123457', "
    "'BG205123457', 'Иван Петров')",

    "CREATE TABLE IF NOT EXISTS SalesDocuments (Id INTEGER PRIMARY KEY, DocumentNo TEXT, DocumentType TEXT, "
    "DocDate TEXT, CustomerName TEXT, CustomerAddress TEXT, CustomerVAT TEXT, TotalAmount REAL, "
    "TotalVATAmount REAL, TotalVAT REAL, TotalVAT_LCY REAL, Comp_Id INTEGER NOT NULL DEFAULT 1, "
    "TaxEventDate TEXT, CustomerEIK TEXT, CustomerManager TEXT, PaymentMethod TEXT)",
    "CREATE TABLE IF NOT EXISTS SalesDocumentLines (Id INTEGER PRIMARY KEY, Document_Id INTEGER NOT NULL, "
    "LineNo INTEGER NOT NULL, ItemName TEXT, Unit TEXT, Quantity REAL, Price REAL, Amount REAL)",
    "INSERT INTO SalesDocuments VALUES (1, '0000001234', 'Фактура', '2024-05-06', 'Балкан Строй ЕООД', "
    "'гр. София 1404, ул. „Витоша“ 15', 'BG123456789', 1250.5, 250.1, 1500.6, 1500.6, 1, '2024-05-06', "
    "'123456789', 'Георги Иванов', 'по банков път')",
    "INSERT INTO SalesDocuments VALUES (2, 'СР-000045', 'Стокова разписка', '2024-05-06', "
    "'Черноморски Магазини АД', 'гр. Варна 9000, бул. „Сливница“ 2', 'BG987654321', 507, 101.4, 608.4, "
    "608.4, 1, '2024-05-06', '987654321', 'Мария Димитрова', 'в брой')",
    "INSERT INTO SalesDocumentLines VALUES (1, 1, 1, 'Цимент 25 кг', 'бр.', 40, 12.5, 500), "
    "(2, 1, 2, 'Тухли единични', 'бр.', 1000, 0.65, 650), (3, 1, 3, 'Доставка', 'курс', 1, 100.5, 100.5), "
    "(4, 2, 1, 'Минерална вода 1.5 л', 'стек', 30, 5.4, 162), (5, 2, 2, 'Бисквити 200 г', 'кашон', 12, "
    "28.75, 345)",

    "INSERT INTO S_QueryList VALUES (1, 100, 0, 'PrintingTail', 'SELECT Id, DocumentNo, DocumentType, "
    "Quantity, PrinterNo, BusinessGroup_Id, PrintForm_Id, Document_Id, CreatedAt FROM PrintingTail ORDER BY "
    "Id', "
    "'Опашка за печат')",
    "INSERT INTO S_QueryList VALUES (155, NULL, NULL, 'S_AppPrintForms', "
    "'SELECT ID, Comp_Id, PrintForm_Id, Name, PrintForm FROM S_AppPrintForms', 'Печатни форми')",
    "INSERT INTO S_QueryList VALUES (61, NULL, NULL, 'SalesDocuments', 'SELECT d.Id, d.DocumentNo, "
    "d.DocDate, d.TaxEventDate, d.CustomerName, d.CustomerAddress, d.CustomerEIK, d.CustomerVAT, "
    "d.CustomerManager, c.Name AS SellerName, s.Address AS SellerAddress, s.EIK AS SellerEIK, "
    "s.VATNo AS SellerVATNo, s.Manager AS SellerManager, d.PaymentMethod, d.TotalAmount, d.TotalVATAmount, "
    "d.TotalVAT, d.TotalVAT_LCY FROM SalesDocuments d LEFT JOIN Companies c ON c.Id = d.Comp_Id "
    "LEFT JOIN CompanyDetails s ON s.Comp_Id = d.Comp_Id', 'Документ: заглавие')",
    "INSERT INTO S_QueryList VALUES (62, NULL, NULL, 'SalesDocumentLines', 'SELECT Id, Document_Id, LineNo, "
    "ItemName, Unit, Quantity, Price, Amount FROM SalesDocumentLines ORDER BY Document_Id, LineNo', "
    "'Документ: редове')",

    "INSERT INTO S_QueryFields VALUES "
    "(1, 1, 'DocumentNo', 'Документ №', '1', 1, 0, NULL, NULL), "
    "(1, 2, 'DocumentType', 'Вид документ', '1', 1, 0, NULL, NULL), "
    "(1, 3, 'Quantity', 'Копия', '0', 1, 0, '#,##0', NULL), "
    "(1, 4, 'CreatedAt', 'Създаден', '4', 1, 0, 'dd.mm.yyyy hh:nn:ss', 'datetime'), "
    "(1, 5, 'PrinterNo', 'Принтер №', '0', 1, 0, NULL, NULL), "
    "(1, 6, 'BusinessGroup_Id', 'Бизнес група', '0', 0, 0, NULL, NULL), "
    "(1, 7, 'PrintForm_Id', 'Печатна форма', '0', 0, 0, NULL, NULL), "
    "(1, 8, 'Document_Id', 'Документ', '0', 0, 0, NULL, NULL), "
    "(1, 9, 'Id', 'Ред', '0', 0, 1, NULL, NULL)",
    "INSERT INTO S_QueryFields VALUES "
    "(61, 1, 'DocDate', NULL, NULL, 1, 0, NULL, 'date'), "
    "(61, 6, 'TaxEventDate', NULL, NULL, 1, 0, NULL, 'date'), "
    "(61, 2, 'TotalAmount', NULL, NULL, 1, 0, NULL, 'currency'), "
    "(61, 3, 'TotalVATAmount', NULL, NULL, 1, 0, NULL, 'currency'), "
    "(61, 4, 'TotalVAT', NULL, NULL, 1, 0, NULL, 'currency'), "
    "(61, 5, 'TotalVAT_LCY', NULL, NULL, 1, 0, NULL, 'currency'), "
    "(62, 1, 'Price', NULL, NULL, 1, 0, NULL, 'currency'), "
    "(62, 2, 'Amount', NULL, NULL, 1, 0, NULL, 'currency')",
};

// Reads a print form built into the program as a Qt resource under :/appserver/demo/. A missing
// resource raises, which in fillDemoData rolls the whole demo back. The bytes are returned whole,
// to be bound as a statement value.
QByteArray demoForm(const QString& name) {
    QFile file(QStringLiteral(":/appserver/demo/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The demo print form %1 is missing from the program").arg(name));
    return file.readAll();
}

} // namespace

bool fillDemoData(AppDatabase& db) {
    // Any row in Companies makes this result non-null and leaves the database untouched, so the
    // demo never lands twice.
    if (!db.scalar(QStringLiteral("SELECT 1 FROM Companies LIMIT 1")).isNull())
        return false;
    // One transaction around every statement, so the rollback below can undo a demo that stopped
    // halfway.
    db.transaction();
    try {
        for (const char* statement : kDemoStatements)
            db.run(QString::fromUtf8(statement));
        // The password is stored as the MD5Hex text of "demo", bound as a parameter. checkLogin
        // later compares this stored text with what a client sends.
        db.run(QStringLiteral("INSERT INTO Users (UserName, Password, Active) VALUES ('demo', ?, 1)"),
               {MD5Hex(QStringLiteral("demo"))});
        // Both form files are read before this statement runs, so a missing one fails the demo
        // here. The two placeholders take them in row order: form 1, then form 2.
        db.run(QStringLiteral("INSERT INTO S_AppPrintForms VALUES (1, 1, 1, 'Фактура', ?), "
                              "(2, 1, 2, 'Стокова разписка', ?)"),
               {demoForm(QStringLiteral("invoice.json")), demoForm(QStringLiteral("delivery-note.json"))});
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
    return true;
}

} // namespace brenvik::appserver
