#pragma once

#include "platform/dbx/ParamDirection.h"

#include <QString>
#include <QStringView>
#include <vector>

namespace brenvik {

// How a parameter or result travels; each kind is written and read with one pair of accessors.
enum class TypeWord {
    None,
    Text,
    Int32,
    Int8,
    Int16,
    Boolean,
    Double,
    DateTime,
    Variant,
    DataSet,
    Object,
    JsonObject
};

// in: only sent; var: sent and read back; out: only read back.
enum class ParamMode { In, Var, Out };

// The direction Prepare reports for a parameter of that mode.
constexpr dbx::ParamDirection directionOf(ParamMode mode) {
    switch (mode) {
    case ParamMode::Var:
        return dbx::ParamDirection::InOut;
    case ParamMode::Out:
        return dbx::ParamDirection::Out;
    case ParamMode::In:
        break;
    }
    return dbx::ParamDirection::In;
}

struct RemoteParam {
    const char* name;
    ParamMode mode;
    TypeWord type;
};

// One remote method of the server module "TrdmKavrel": its parameters in ordinal order and
// its result (TypeWord::None when it has none). The result sits at the ordinal after the last parameter.
struct RemoteMethod {
    const char* name;
    std::vector<RemoteParam> params;
    TypeWord result;
};

// Every remote method, in declaration order.
const std::vector<RemoteMethod>& remoteMethods();
// The method of that name (exact, case-sensitive), or nullptr.
const RemoteMethod* findRemoteMethod(QStringView name);

// "TrdmKavrel"
inline const QString kServerClassName = QStringLiteral("TrdmKavrel");

} // namespace brenvik
