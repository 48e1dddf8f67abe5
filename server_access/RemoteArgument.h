#pragma once

#include "platform/variant/Variant.h"
#include "server_access/RemoteDataSet.h"
#include "server_access/RemoteMethodCatalog.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <cstdint>
#include <type_traits>

namespace brenvik {

// The type word that a C++ type stands for in a remote call.
template <class T> struct TypeWordOf;
template <> struct TypeWordOf<QString> : std::integral_constant<TypeWord, TypeWord::Text> {};
template <> struct TypeWordOf<int32_t> : std::integral_constant<TypeWord, TypeWord::Int32> {};
template <> struct TypeWordOf<int8_t> : std::integral_constant<TypeWord, TypeWord::Int8> {};
template <> struct TypeWordOf<int16_t> : std::integral_constant<TypeWord, TypeWord::Int16> {};
template <> struct TypeWordOf<bool> : std::integral_constant<TypeWord, TypeWord::Boolean> {};
template <> struct TypeWordOf<double> : std::integral_constant<TypeWord, TypeWord::Double> {};
template <> struct TypeWordOf<QDateTime> : std::integral_constant<TypeWord, TypeWord::DateTime> {};
template <> struct TypeWordOf<Variant> : std::integral_constant<TypeWord, TypeWord::Variant> {};
template <> struct TypeWordOf<RemoteDataSet*> : std::integral_constant<TypeWord, TypeWord::DataSet> {};
template <> struct TypeWordOf<QObject*> : std::integral_constant<TypeWord, TypeWord::Object> {};
template <> struct TypeWordOf<QJsonObject> : std::integral_constant<TypeWord, TypeWord::JsonObject> {};

// A caller's value or variable in a remote call, tagged with its type word so that the one call
// shape can check it against the method's declaration before touching it.
struct RemoteArgument {
    TypeWord type;
    const void* value; // what is sent
    void* variable;    // where a var or out value is read back; nullptr for a const argument

    template <class T> const T& as() const { return *static_cast<const T*>(value); }
    template <class T> T& asVariable() const { return *static_cast<T*>(variable); }
};

template <class T> RemoteArgument argumentOf(T& v) {
    using Plain = std::remove_const_t<T>;
    void* variable = nullptr;
    if constexpr (!std::is_const_v<T>)
        variable = &v;
    return {TypeWordOf<Plain>::value, &v, variable};
}

} // namespace brenvik
