/*
 * Builds shared Variant fixtures for the wire tests: a named list holding one value of each kind,
 * with edge cases such as extreme integers, an invalid date-time, empty and non-ASCII text, raw
 * bytes and arrays with non-zero low bounds, plus a helper that nests an int32 to a chosen depth.
 * The names feed test traces and the values feed round-trip and truncation checks.
 */
#pragma once

#include "platform/variant/Variant.h"

#include <QDateTime>
#include <utility>
#include <vector>

namespace brenvik::test {

// One value of every kind the wire carries, edges included.
inline std::vector<std::pair<const char*, Variant>> variantSamples() {
    // QChar 0xD800 on its own is an unpaired UTF-16 surrogate, which makes it an edge case for any
    // text encoding.
    const QString loneSurrogate(QChar(0xD800));
    return {
        {"unassigned", Variant()},
        {"null", Variant::null()},
        {"true", Variant(true)},
        {"false", Variant(false)},
        {"int8", Variant(int8_t(-128))},
        {"int16", Variant(int16_t(-32768))},
        {"int32", Variant(int32_t(INT32_MIN))},
        {"int64", Variant(int64_t(INT64_MAX))},
        {"double", Variant(-1234.5e-7)},
        {"date-time", Variant(QDateTime::fromMSecsSinceEpoch(1717171717123))},
        {"invalid date-time", Variant(QDateTime())},
        {"text", Variant(QStringLiteral("Печат – \"опашка\""))},
        {"empty text", Variant(QString())},
        {"lone surrogate", Variant(loneSurrogate)},
        {"bytes", Variant(QByteArray("\0\1\xff", 3))},
        {"empty bytes", Variant(QByteArray())},
        {"empty array", Variant::arrayOf(5, {})},
        {"nested array",
         Variant::arrayOf(1, {Variant(int32_t(7)), Variant::null(), Variant(),
                              Variant::arrayOf(-3, {Variant("Id"), Variant("="), Variant(int64_t(42))})})},
    };
}

// The int32 1 inside depth arrays of one element each.
inline Variant nested(int depth) {
    Variant v(int32_t(1));
    // Depth 0 returns the bare int32, and depth 2 gives an array whose only element is an array
    // holding the 1.
    for (int i = 0; i < depth; ++i)
        v = Variant::arrayOf({v});
    return v;
}

} // namespace brenvik::test
