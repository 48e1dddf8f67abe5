#pragma once

#include <QString>

namespace brenvik::appserver {

class AppDatabase;

// A document waiting to be printed.
struct QueueRow {
    int printFormId = 0;
    int quantity = 1;
    int businessGroupId = 0;
    int printerNo = 0;
    int documentId = 0; // 0: none
    QString documentNo;
    QString documentType;
};

// Adds the row to the print queue, stamped with the current time; returns its Id.
qint64 addQueueRow(AppDatabase& db, const QueueRow& row);

} // namespace brenvik::appserver
