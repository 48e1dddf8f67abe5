/*
 * Inserts one print request into the PrintingTail table through AppDatabase::run and returns the
 * new row's Id.
 */
#include "appserver/PrintQueue.h"

#include "appserver/AppDatabase.h"

#include <QDateTime>

namespace brenvik::appserver {

qint64 addQueueRow(AppDatabase& db, const QueueRow& row) {
    // A documentId of 0 or less is stored as NULL; the creation time is local time as ISO 8601
    // text.
    QSqlQuery insert = db.run(
        QStringLiteral(
            "INSERT INTO PrintingTail (PrintForm_Id, Quantity, BusinessGroup_Id, PrinterNo, Document_Id, "
            "DocumentNo, DocumentType, CreatedAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {row.printFormId, row.quantity, row.businessGroupId, row.printerNo,
         row.documentId > 0 ? QVariant(row.documentId) : QVariant(), row.documentNo, row.documentType,
         QDateTime::currentDateTime().toString(Qt::ISODate)});
    return insert.lastInsertId().toLongLong();
}

} // namespace brenvik::appserver
