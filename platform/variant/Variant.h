#pragma once

#include "platform/core/Exception.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace brenvik {

class Variant;

// The elements of an array variant together with the index of the first element.
struct VariantArray {
    int lowBound = 0;
    std::vector<Variant> items;
};

// A dynamically typed value as the server calls exchange it. Unassigned (never set) and
// Null (set to "no value") are different values and stay apart everywhere.
class Variant {
public:
    enum class Type {
        Unassigned,
        Null,
        Boolean,
        Int8,
        Int16,
        Int32,
        Int64,
        Double,
        DateTime,
        Text,
        Bytes,
        Array
    };

    Variant() = default; // Unassigned
    Variant(bool v) : m_value(v) {}
    Variant(int8_t v) : m_value(v) {}
    Variant(int16_t v) : m_value(v) {}
    Variant(int32_t v) : m_value(v) {}
    Variant(int64_t v) : m_value(v) {}
    Variant(double v) : m_value(v) {}
    Variant(const QDateTime& v) : m_value(v) {}
    Variant(const QString& v) : m_value(v) {}
    Variant(const char* utf8) : m_value(QString::fromUtf8(utf8)) {}
    Variant(const QByteArray& v) : m_value(v) {}
    Variant(VariantArray v) : m_value(std::make_shared<VariantArray>(std::move(v))) {}

    static Variant null();
    // An array with low bound 0 of the given elements: VarArrayOf.
    static Variant arrayOf(std::vector<Variant> items);
    static Variant arrayOf(int lowBound, std::vector<Variant> items);
    // An array of count Unassigned elements from lowBound: VarArrayCreate.
    static Variant arrayCreate(int lowBound, int count);

    Type type() const { return static_cast<Type>(m_value.index()); }
    QString typeName() const;
    bool isUnassigned() const { return type() == Type::Unassigned; }
    bool isNull() const { return type() == Type::Null; }
    // Unassigned or Null: no value at all.
    bool isEmptyOrNull() const { return isUnassigned() || isNull(); }
    bool isArray() const { return type() == Type::Array; }
    bool isNumeric() const;

    // Conversions. Unassigned converts to 0, false or an empty text; Null and arrays raise VariantError,
    // as does text that is not a number where a number is asked for.
    bool toBool() const;
    int32_t toInt() const;
    int64_t toInt64() const;
    double toDouble() const;
    QString toString() const;
    QDateTime toDateTime() const;
    QByteArray toBytes() const;

    // Array access. Indexes count from the low bound; out-of-range indexes raise VariantError.
    int lowBound() const;
    int highBound() const;
    int count() const;
    const Variant& operator[](int index) const;
    Variant& operator[](int index);
    const VariantArray& array() const;
    VariantArray& array();

    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

private:
    struct NullTag {
        bool operator==(const NullTag&) const { return true; }
    };
    using Value = std::variant<std::monostate, NullTag, bool, int8_t, int16_t, int32_t, int64_t, double,
                               QDateTime, QString, QByteArray, std::shared_ptr<VariantArray>>;
    void detach();
    [[noreturn]] void conversionError(const char* target) const;
    Value m_value;
};

// The text of a value, empty for Unassigned and Null (VarToStr).
QString varToStr(const Variant& v);

} // namespace brenvik
