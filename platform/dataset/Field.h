#pragma once

#include "platform/dataset/DataPacket.h"

#include <QByteArray>
#include <QString>

namespace brenvik {

class ClientDataSet;

// Kinds of field type, as display formats and field descriptors tell them apart.
bool isIntegerType(FieldType type);  // the integer kinds, auto-increment included
bool isNumericType(FieldType type);  // integer, floating-point, currency and decimal kinds
bool isDateTimeType(FieldType type); // date, time and date-time
bool isTextType(FieldType type);     // string, wide string, memo, wide memo

// One field of an open client data set. Its value is that of the data set's current record
// (Null when the data set holds no record). Fields live while their data set is open; closing
// the data set destroys them.
class Field {
public:
    Field(ClientDataSet& dataSet, const PacketField& definition, int column);

    ClientDataSet& DataSet() const { return m_dataSet; }
    const QString& FieldName() const { return m_name; }
    FieldType DataType() const { return m_type; }
    int Size() const { return m_size; }

    // The label shown for the field: the field name until one is set (an empty label restores it).
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_name : m_displayLabel; }
    void setDisplayLabel(const QString& label);
    bool Visible() const { return m_visible; }
    void setVisible(bool visible);
    int32_t Tag() const { return m_tag; }
    void setTag(int32_t tag) { m_tag = tag; }
    const QString& DisplayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString& format);
    const QString& EditFormat() const { return m_editFormat; }
    void setEditFormat(const QString& format) { m_editFormat = format; }
    const QString& Origin() const { return m_origin; }
    void setOrigin(const QString& origin) { m_origin = origin; }

    // Position among the data set's fields; setting it moves the field (clamped to the last place).
    int Index() const;
    void setIndex(int index);

    Variant Value() const;
    bool IsNull() const; // Null or no value
    QString AsString() const;
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    QByteArray AsBytes() const; // a blob's bytes; text as UTF-8
    // The value as a grid shows it: formatted with DisplayFormat where the field kind has one.
    QString DisplayText() const;
    // The display text of a value of this field taken from any record.
    QString displayTextOf(const Variant& value) const;

    int column() const { return m_column; } // the value's place in a record of the store

private:
    ClientDataSet& m_dataSet;
    QString m_name;
    FieldType m_type;
    int m_size;
    int m_column;
    QString m_displayLabel;
    bool m_visible = true;
    int32_t m_tag = 0;
    QString m_displayFormat;
    QString m_editFormat;
    QString m_origin;
};

} // namespace brenvik
