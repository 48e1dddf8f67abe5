#include "platform/variant/Variant.h"

#include <cmath>
#include <limits>

namespace brenvik {

Variant Variant::null() {
    Variant v;
    // A default Variant is Unassigned (the empty alternative), so Null needs its own tag.
    v.m_value = NullTag{};
    return v;
}

Variant Variant::arrayOf(std::vector<Variant> items) {
    return arrayOf(0, std::move(items));
}

Variant Variant::arrayOf(int lowBound, std::vector<Variant> items) {
    return Variant(VariantArray{lowBound, std::move(items)});
}

Variant Variant::arrayCreate(int lowBound, int count) {
    return Variant(VariantArray{lowBound, std::vector<Variant>(static_cast<size_t>(std::max(count, 0)))});
}

QString Variant::typeName() const {
    static const char* const names[] = {"Empty", "Null",   "Boolean", "ShortInt", "SmallInt", "Integer",
                                        "Int64", "Double", "Date",    "String",   "Bytes",    "Array"};
    // The table is indexed by the active alternative, so it must keep the alternatives' order.
    return QString::fromLatin1(names[m_value.index()]);
}

bool Variant::isNumeric() const {
    switch (type()) {
    case Type::Int8:
    case Type::Int16:
    case Type::Int32:
    case Type::Int64:
    case Type::Double:
        return true;
    default:
        return false;
    }
}

void Variant::conversionError(const char* target) const {
    throw VariantError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                           .arg(typeName(), QString::fromLatin1(target)));
}

bool Variant::toBool() const {
    switch (type()) {
    case Type::Unassigned:
        return false;
    case Type::Boolean:
        return std::get<bool>(m_value);
    case Type::Text: {
        const QString s = std::get<QString>(m_value).trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        return toDouble() != 0.0;
    }
    default:
        if (isNumeric())
            return toDouble() != 0.0;
        conversionError("Boolean");
    }
}

int64_t Variant::toInt64() const {
    switch (type()) {
    case Type::Unassigned:
        return 0;
    case Type::Boolean:
        // True converts to -1, not 1.
        return std::get<bool>(m_value) ? -1 : 0;
    case Type::Int8:
        return std::get<int8_t>(m_value);
    case Type::Int16:
        return std::get<int16_t>(m_value);
    case Type::Int32:
        return std::get<int32_t>(m_value);
    case Type::Int64:
        return std::get<int64_t>(m_value);
    case Type::Double: {
        const double d = std::get<double>(m_value);
        // 9.2233720368547758e18 is 2^63, just above the Int64 range, so NaN, infinities and values
        // from 2^63 up are refused. Under the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
        if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
            conversionError("Int64");
        return static_cast<int64_t>(std::nearbyint(d)); // rounds half to even, like the platform
    }
    case Type::Text: {
        bool ok = false;
        const QString s = std::get<QString>(m_value).trimmed();
        // Whole-number text is parsed exactly. Other text, such as "12.6", goes through the Double
        // case and becomes 13.
        const qlonglong n = s.toLongLong(&ok);
        if (ok)
            return n;
        const double d = s.toDouble(&ok);
        if (ok)
            return Variant(d).toInt64();
        conversionError("Int64");
    }
    default:
        conversionError("Int64");
    }
}

int32_t Variant::toInt() const {
    const int64_t n = toInt64();
    // Example: 3000000000, whether from Int64 or from text, lies outside the 32-bit range and
    // raises with Integer as the target.
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        conversionError("Integer");
    return static_cast<int32_t>(n);
}

double Variant::toDouble() const {
    switch (type()) {
    case Type::Double:
        return std::get<double>(m_value);
    case Type::Text: {
        bool ok = false;
        const double d = std::get<QString>(m_value).trimmed().toDouble(&ok);
        if (!ok)
            conversionError("Double");
        return d;
    }
    default:
        // Every other type goes through toInt64, so true gives -1.0 and Null raises with Int64 as
        // the target.
        return static_cast<double>(toInt64());
    }
}

QString Variant::toString() const {
    switch (type()) {
    case Type::Unassigned:
        return {};
    case Type::Boolean:
        return std::get<bool>(m_value) ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Double:
        // Fifteen significant digits, so 0.1 prints as "0.1" rather than as its full binary
        // expansion.
        return QString::number(std::get<double>(m_value), 'g', 15);
    case Type::DateTime:
        return std::get<QDateTime>(m_value).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case Type::Text:
        return std::get<QString>(m_value);
    case Type::Bytes:
        return QString::fromUtf8(std::get<QByteArray>(m_value));
    case Type::Null:
    case Type::Array:
        conversionError("UnicodeString");
    default:
        return QString::number(toInt64());
    }
}

QDateTime Variant::toDateTime() const {
    switch (type()) {
    case Type::DateTime:
        return std::get<QDateTime>(m_value);
    case Type::Text: {
        const QString s = std::get<QString>(m_value).trimmed();
        // Accepts the same day-first format that toString writes, then ISO 8601 with milliseconds.
        QDateTime dt = QDateTime::fromString(s, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (!dt.isValid())
            conversionError("Date");
        return dt;
    }
    default:
        conversionError("Date");
    }
}

QByteArray Variant::toBytes() const {
    switch (type()) {
    case Type::Unassigned:
        return {};
    case Type::Bytes:
        return std::get<QByteArray>(m_value);
    case Type::Text:
        return std::get<QString>(m_value).toUtf8();
    default:
        conversionError("Bytes");
    }
}

const VariantArray& Variant::array() const {
    if (!isArray())
        throw VariantError(QStringLiteral("Variant is not an array"));
    // The const accessor does not detach, so the reference can point to storage that copies share.
    return *std::get<std::shared_ptr<VariantArray>>(m_value);
}

VariantArray& Variant::array() {
    if (!isArray())
        throw VariantError(QStringLiteral("Variant is not an array"));
    // Detaching first keeps writes through the returned reference from reaching other copies.
    detach();
    return *std::get<std::shared_ptr<VariantArray>>(m_value);
}

// Arrays are shared between copies until one of them is changed.
void Variant::detach() {
    auto& p = std::get<std::shared_ptr<VariantArray>>(m_value);
    // The copy goes one level deep: nested array elements stay shared until they are themselves
    // accessed for change.
    if (p.use_count() > 1)
        p = std::make_shared<VariantArray>(*p);
}

int Variant::lowBound() const {
    return array().lowBound;
}
int Variant::highBound() const {
    // An empty array with low bound 0 has a high bound of -1.
    return array().lowBound + count() - 1;
}
int Variant::count() const {
    return static_cast<int>(array().items.size());
}

const Variant& Variant::operator[](int index) const {
    const VariantArray& a = array();
    // The offset is computed in 64 bits, so index minus low bound cannot overflow int.
    const int64_t i = static_cast<int64_t>(index) - a.lowBound;
    if (i < 0 || i >= static_cast<int64_t>(a.items.size()))
        throw VariantError(QStringLiteral("Variant array index out of bounds"));
    return a.items[static_cast<size_t>(i)];
}

Variant& Variant::operator[](int index) {
    VariantArray& a = array();
    const int64_t i = static_cast<int64_t>(index) - a.lowBound;
    if (i < 0 || i >= static_cast<int64_t>(a.items.size()))
        throw VariantError(QStringLiteral("Variant array index out of bounds"));
    return a.items[static_cast<size_t>(i)];
}

bool Variant::operator==(const Variant& other) const {
    // Arrays are compared by low bound and elements rather than by their shared pointer. Any other
    // pair compares type first, so Int32 1 differs from Int64 1.
    if (isArray() && other.isArray()) {
        const VariantArray& a = array();
        const VariantArray& b = other.array();
        return a.lowBound == b.lowBound && a.items == b.items;
    }
    return m_value == other.m_value;
}

QString varToStr(const Variant& v) {
    // Unassigned and Null give empty text here, where toString would raise for Null.
    return v.isEmptyOrNull() ? QString() : v.toString();
}

} // namespace brenvik
