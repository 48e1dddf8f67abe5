/*
 * Builds the condition arrays the data module sends the server; the last condition of each array
 * has an empty conjunction.
 */
#include "agent/QueueConditions.h"

namespace brenvik::QueueConditions {

namespace {

Variant condition(const QString& field, const QString& op, const Variant& value, const QString& conjunction) {
    return Variant::arrayOf({Variant(field), Variant(op), value, Variant(conjunction)});
}

} // namespace

Variant QueueForm(const QString& compId) {
    // Matches the company's row only when its PrintingTailForm_Id differs from empty text.
    return Variant::arrayOf({condition("Id", "=", Variant(compId), "AND"),
                             condition("PrintingTailForm_Id", "<>", Variant(QString()), QString())});
}

Variant QueueQuery(int32_t formId) {
    // The data set index travels as the smallest integer kind.
    return Variant::arrayOf({condition("Form_Id", "=", Variant(formId), "AND"),
                             condition("Ds_Index", "=", Variant(int8_t(0)), QString())});
}

Variant QueueStructure() {
    return Variant::arrayOf({condition("1", "=", Variant(QStringLiteral("2")), QString())});
}

// Field names are qualified by the base table: table PT gives PT.BusinessGroup_Id and
// PT.PrinterNo.
Variant QueueFilter(const QString& baseTable, const QString& businessGroupId, int32_t printerNo) {
    return Variant::arrayOf({condition(baseTable + ".BusinessGroup_Id", "=", Variant(businessGroupId), "AND"),
                             condition(baseTable + ".PrinterNo", "=", Variant(printerNo), QString())});
}

} // namespace brenvik::QueueConditions
