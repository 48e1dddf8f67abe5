/*
 * Each constructor writes the log entry at once, while OperDesc and Desc are still empty. Values
 * assigned to them afterwards never reach the log, and the result of LogError is ignored.
 */
#include "foundations/TELException.h"

#include "foundations/ErrorLog.h"

namespace brenvik {

TELException::TELException(const QString& Msg, const QString& PrcName)
    : Exception(Msg), ProcName(PrcName), FErrorCode(0) {
    LogError(Message(), ProcName, FErrorCode, OperDesc, Desc);
}

TELException::TELException(int ErrCode, const QString& PrcName)
    : Exception(QString()), ProcName(PrcName), FErrorCode(ErrCode) {
    LogError(Message(), ProcName, FErrorCode, OperDesc, Desc);
}

} // namespace brenvik
