/*
 * Applies an array of field descriptors to a data set's fields, each found by the name in element
 * 0. Elements are read as text through elementText, with Null read as a default. Flag bits are
 * built into Tag first, and the descriptor's position is then merged into bits 16 to 23.
 */
#include "foundations/fields/ApplyFieldsDescription.h"

#include "foundations/Tokens.h"

namespace brenvik {

namespace {

// Element k of a descriptor as text: Null reads as the given default, no value as empty text.
QString elementText(const Variant& descriptor, int k, const QString& whenNull = QString()) {
    const Variant& v = descriptor[k];
    return v.isNull() ? whenNull : varToStr(v);
}

// Maps the type code in element 2 to one Tag bit, so "4" gives 0x200; any other code adds none.
int32_t typeCodeBit(const QString& code) {
    if (code == u"0")
        return 0x20;
    if (code == u"1")
        return 0x40;
    if (code == u"4")
        return 0x200;
    if (code == u"7")
        return 0x800;
    return 0;
}

// Only numeric and date or time types take the format. For numbers, a trailing comma is dropped
// from the edit format.
void applyDisplayFormat(Field& field, const QString& format) {
    if (isNumericType(field.DataType())) {
        field.setDisplayFormat(format);
        if (format.endsWith(u','))
            field.setEditFormat(format.chopped(1));
    } else if (isDateTimeType(field.DataType()) || field.DataType() == FieldType::TimeStamp) {
        field.setDisplayFormat(format);
    }
}

} // namespace

void ApplyFieldsDescription(ClientDataSet& DataSet, const Variant& Descriptors) {
    const QString zero = QStringLiteral("0");
    for (int i = Descriptors.lowBound(); i <= Descriptors.highBound(); ++i) {
        const Variant& d = Descriptors[i];
        if (!d.isArray())
            continue;
        (void)d[13]; // a short descriptor raises before it changes anything
        // Counts from the low bound and includes skipped elements, so low bound 1 with i of 3
        // gives 2.
        const int position = i - Descriptors.lowBound();
        Field& field = DataSet.FieldByName(elementText(d, 0));

        if (!d[1].isNull())
            field.setDisplayLabel(varToStr(d[1]));

        // Only the exact text "1" sets visibility or the element 7 flag; Null reads as "0".
        const bool visible = elementText(d, 5, zero) == u"1";
        field.setVisible(visible);

        int32_t tag = 0;
        if (visible)
            tag |= 0x8;
        if (elementText(d, 7, zero) == u"1")
            tag |= 0x2;
        tag |= typeCodeBit(elementText(d, 2, zero));
        field.setTag(tag);

        const QString format = elementText(d, 10);
        if (!format.isEmpty())
            applyDisplayFormat(field, format);

        field.setIndex(position);
        // Merges the position into the flags already set: a visible field with code "1" has 0x48,
        // and at position 2 it becomes 0x20048.
        field.setTag(SetTagIndex(position, field.Tag()));
        field.setOrigin(elementText(d, 13));
    }
}

} // namespace brenvik
