#pragma once

#include "platform/core/Exception.h"

#include <QString>

namespace brenvik {

// An exception that writes its own log entry when constructed. Handlers construct it to log a
// caught error; raising it is optional.
class TELException : public Exception {
public:
    TELException(const QString& Msg, const QString& PrcName);
    TELException(int ErrCode, const QString& PrcName);

    int ErrorCode() const { return FErrorCode; }
    void SetErrorCode(int value) { FErrorCode = value; }

    QString ProcName;
    QString OperDesc;
    QString Desc;

private:
    int FErrorCode = 0;
};

} // namespace brenvik
