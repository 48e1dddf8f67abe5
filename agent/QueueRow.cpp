/*
 * Reads the current queue row's Id, document name and copy count, checking each value rather than
 * relying on its type.
 */
#include "agent/QueueRow.h"

#include "platform/core/Exception.h"
#include "platform/dataset/ClientDataSet.h"

#include <QStringList>
#include <cmath>

namespace brenvik {

QString QueueRowId(const ClientDataSet& DS) {
    const Field* id = DS.FindField(QStringLiteral("Id"));
    return id ? id->AsString() : QString();
}

QString QueueRowDocument(const ClientDataSet& DS) {
    QStringList parts;
    for (const char* name : {"DocumentType", "DocumentNo"})
        if (const Field* field = DS.FindField(QString::fromLatin1(name));
            field && !field->AsString().trimmed().isEmpty())
            parts << field->AsString().trimmed();
    const QString row = QStringLiteral("queue row %1").arg(QueueRowId(DS));
    // With DocumentType "Invoice" and DocumentNo "12" on row 7, this gives "Invoice 12 (queue row
    // 7)"; blank fields are left out, and with neither it is just "queue row 7".
    return parts.isEmpty() ? row : parts.join(' ') + QStringLiteral(" (") + row + ')';
}

bool IsUsableQueueRowId(const QString& id) {
    bool whole = false;
    // Text that toLongLong rejects, including empty text and values out of the 64-bit range, is
    // refused.
    id.toLongLong(&whole);
    return whole;
}

int QueueRowQuantity(const ClientDataSet& DS, const QString& rowId) {
    const Variant value = DS.FieldByName(QStringLiteral("Quantity")).Value();
    try {
        const bool mayHoldFraction =
            value.type() == Variant::Type::Double || value.type() == Variant::Type::Text;
        // Only doubles and text can carry a fraction; a Variant conversion error on these or on
        // toInt ends in the Exception below.
        if (!mayHoldFraction || value.toDouble() == std::trunc(value.toDouble()))
            return value.isEmptyOrNull() ? 0 : value.toInt();
    } catch (const VariantError&) {
    }
    throw Exception(
        QStringLiteral("Queue row %1 asks for \"%2\" copies, which is not a whole number of copies; "
                       "the row stays in the queue")
            .arg(rowId, varToStr(value)));
}

} // namespace brenvik
