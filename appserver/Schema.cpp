/*
 * Builds the server's SQLite schema from a fixed list of statements and tells whether a database
 * already holds it. createSchema runs every statement of kStatements in list order inside one
 * transaction. Tables therefore come before the tables and the index that reference them. The
 * Constants rows are seeded with the texts of a refused login, which are the only constants a
 * client may read before logging in. hasSchema looks for just two tables.
 */
#include "appserver/Schema.h"

#include "appserver/AppDatabase.h"

namespace brenvik::appserver {

namespace {

// Run in this order. The CREATE TABLE statements carry no IF NOT EXISTS, so running them on a
// database that already has these tables fails.
const char* const kStatements[] = {
    "CREATE TABLE Companies (Id INTEGER PRIMARY KEY, Name TEXT NOT NULL)",
    "CREATE TABLE BusinessGroups (Id INTEGER PRIMARY KEY, Comp_Id INTEGER NOT NULL REFERENCES Companies(Id), "
    "Name TEXT NOT NULL)",
    // Password: the MD5 form the agent sends (32 lowercase hex digits).
    "CREATE TABLE Users (Id INTEGER PRIMARY KEY, UserName TEXT NOT NULL UNIQUE COLLATE NOCASE, "
    "Password TEXT NOT NULL, Active INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE Constants (ConstantId TEXT NOT NULL, Language TEXT NOT NULL, Value TEXT NOT NULL, "
    "PRIMARY KEY (ConstantId, Language))",
    // One row per company: Id is the company's id.
    "CREATE TABLE S_WMSOptions (Id INTEGER PRIMARY KEY REFERENCES Companies(Id), PrintingTailForm_Id "
    "INTEGER)",
    // A server query: either data set Ds_Index of form Form_Id, or addressed by its Id alone.
    "CREATE TABLE S_QueryList (Id INTEGER PRIMARY KEY, Form_Id INTEGER, Ds_Index INTEGER, BaseTable TEXT, "
    "QueryText TEXT NOT NULL, Description TEXT, UNIQUE (Form_Id, Ds_Index))",
    // How a query's fields are described to the client; fields without a row get plain defaults.
    "CREATE TABLE S_QueryFields (Query_Id INTEGER NOT NULL REFERENCES S_QueryList(Id) ON DELETE CASCADE, "
    "Position INTEGER NOT NULL, FieldName TEXT NOT NULL COLLATE NOCASE, DisplayLabel TEXT, TypeCode TEXT, "
    "Visible INTEGER NOT NULL DEFAULT 1, Flag INTEGER NOT NULL DEFAULT 0, DisplayFormat TEXT, DataType TEXT, "
    "PRIMARY KEY (Query_Id, FieldName))",
    "CREATE TABLE S_AppPrintForms (ID INTEGER PRIMARY KEY, Comp_Id INTEGER NOT NULL, "
    "PrintForm_Id INTEGER NOT NULL, Name TEXT, PrintForm BLOB)",
    "CREATE TABLE PrintingTail (Id INTEGER PRIMARY KEY AUTOINCREMENT, PrintForm_Id INTEGER, "
    "Quantity INTEGER NOT NULL DEFAULT 1, BusinessGroup_Id INTEGER NOT NULL, PrinterNo INTEGER NOT NULL, "
    "Document_Id INTEGER, DocumentNo TEXT, DocumentType TEXT, CreatedAt TEXT)",
    "CREATE INDEX PrintingTail_Target ON PrintingTail (BusinessGroup_Id, PrinterNo)",
    "INSERT INTO Constants VALUES ('err_Login_Invalid', 'BUL', "
    "'Невалидно потребителско име или парола.')",
    "INSERT INTO Constants VALUES ('err_NoCorectLoginData', 'BUL', "
    "'Непълни или неверни данни за вход: проверете потребителя, фирмата и бизнес групата.')",
    "INSERT INTO Constants VALUES ('err_UserIsNotActive', 'BUL', "
    "'Потребителят не е активен. Обърнете се към системния администратор.')",
};

} // namespace

void createSchema(AppDatabase& db) {
    db.transaction();
    try {
        for (const char* statement : kStatements)
            db.run(QString::fromUtf8(statement));
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
}

// True only when both S_QueryList and the queue table exist; the other tables are not checked.
bool hasSchema(AppDatabase& db) {
    return db.findTable(QStringLiteral("S_QueryList")).has_value() &&
           db.findTable(QString::fromLatin1(kQueueTable)).has_value();
}

} // namespace brenvik::appserver
