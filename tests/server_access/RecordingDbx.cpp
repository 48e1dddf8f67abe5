#include "server_access/RecordingDbx.h"

#include "platform/core/Exception.h"

#include <QJsonValue>

namespace brenvik::test {

// Values are derived from the ordinal so a test can tell which slot they came from. For example,
// Int32 at ordinal 1 gives 101, Text at ordinal 3 gives "server 3" and Double at ordinal 2 gives
// 2.5. Boolean is always true, and any kind not listed gives an unassigned Variant.
Variant serverValue(TypeWord type, int ordinal) {
    switch (type) {
    case TypeWord::Text:
        return Variant(QStringLiteral("server %1").arg(ordinal));
    case TypeWord::Int32:
        return Variant(int32_t(100 + ordinal));
    case TypeWord::Boolean:
        return Variant(true);
    case TypeWord::Double:
        return Variant(ordinal + 0.5);
    case TypeWord::DateTime:
        return Variant(QDateTime(QDate(2024, 5, 1), QTime(8, 0, ordinal)));
    case TypeWord::Variant:
        return Variant::arrayOf({Variant(QStringLiteral("v")), Variant(int32_t(ordinal))});
    case TypeWord::JsonObject:
        // A JsonObject result is given as the text of a one-key object.
        return Variant(QStringLiteral("{\"ordinal\":%1}").arg(ordinal));
    default:
        return Variant();
    }
}

// Entries look like "GetInt32(8)". Logging works from const getters because m_journal is a
// reference, and constness does not reach the list it refers to.
void RecordingValue::log(const char* accessor) const {
    m_journal << QStringLiteral("%1(%2)").arg(QLatin1StringView(accessor)).arg(m_ordinal);
}

// clang-format off
void RecordingValue::SetWideString(const QString& v) { log("SetWideString"); DbxValue::SetWideString(v); }
// Each setter logs before it delegates, so the journal shows the call even if the base setter
// throws.
void RecordingValue::SetInt8(int8_t v) { log("SetInt8"); DbxValue::SetInt8(v); }
void RecordingValue::SetInt16(int16_t v) { log("SetInt16"); DbxValue::SetInt16(v); }
void RecordingValue::SetInt32(int32_t v) { log("SetInt32"); DbxValue::SetInt32(v); }
void RecordingValue::SetBoolean(bool v) { log("SetBoolean"); DbxValue::SetBoolean(v); }
void RecordingValue::SetDouble(double v) { log("SetDouble"); DbxValue::SetDouble(v); }
void RecordingValue::SetAsDateTime(const QDateTime& v) { log("SetAsDateTime"); DbxValue::SetAsDateTime(v); }
void RecordingValue::SetAsVariant(const Variant& v) { log("SetAsVariant"); DbxValue::SetAsVariant(v); }
void RecordingValue::SetDBXReader(const QByteArray& p) { log("SetDBXReader"); DbxValue::SetDBXReader(p); }
void RecordingValue::SetJSONValue(const QJsonValue& v) { log("SetJSONValue"); DbxValue::SetJSONValue(v); }
void RecordingValue::SetNull() { log("SetNull"); DbxValue::SetNull(); }

// Getters also log before they read, so a read that fails, such as a text where an Int32 is
// expected, still shows up in the journal.
QString RecordingValue::GetWideString() const { log("GetWideString"); return DbxValue::GetWideString(); }
int32_t RecordingValue::GetInt32() const { log("GetInt32"); return DbxValue::GetInt32(); }
bool RecordingValue::GetBoolean() const { log("GetBoolean"); return DbxValue::GetBoolean(); }
double RecordingValue::GetDouble() const { log("GetDouble"); return DbxValue::GetDouble(); }
QDateTime RecordingValue::GetAsDateTime() const { log("GetAsDateTime"); return DbxValue::GetAsDateTime(); }
Variant RecordingValue::GetAsVariant() const { log("GetAsVariant"); return DbxValue::GetAsVariant(); }
QJsonValue RecordingValue::GetJSONValue() const { log("GetJSONValue"); return DbxValue::GetJSONValue(); }
// clang-format on

RecordingCommand::RecordingCommand(RecordingConnection& connection) : m_connection(connection) {
    // The destructor undoes this, so liveCommands counts commands that are still alive, whoever
    // owns them.
    ++m_connection.liveCommands;
}

RecordingCommand::~RecordingCommand() {
    --m_connection.liveCommands;
}

// Every attempt is counted, a failing one included, because the count rises before failPrepare is
// checked.
void RecordingCommand::Prepare() {
    ++m_connection.prepareCount;
    if (m_connection.failPrepare)
        throw Exception(QStringLiteral("prepare failed"));
    const QString prefix = kServerClassName + u'.';
    // The text must be "<kServerClassName>.<method>". Without that prefix m_method stays null and
    // the check below throws.
    m_method = text.startsWith(prefix) ? findRemoteMethod(QStringView(text).mid(prefix.size())) : nullptr;
    if (commandType != dbx::kServerMethodCommandType || !m_method)
        throw Exception(QStringLiteral("no such server method: %1").arg(text));
    // The result gets the ordinal after the last parameter. LogIn, for example, has 8 parameters
    // and an Int32 result, so 9 values at ordinals 0 to 8, with the result at 8.
    const int count =
        static_cast<int>(m_method->params.size()) + (m_method->result != TypeWord::None ? 1 : 0);
    for (int k = 0; k < count; ++k)
        m_values.push_back(std::make_unique<RecordingValue>(m_connection.journal, k));
}

dbx::DbxValue& RecordingCommand::parameter(int ordinal) {
    // The bound is the number of values made by Prepare, so before a successful Prepare every
    // ordinal throws.
    if (ordinal < 0 || ordinal >= parameterCount())
        throw Exception(QStringLiteral("parameter ordinal %1 out of range").arg(ordinal));
    return *m_values[ordinal];
}

// Needs a prepared command. The ordinal just past the parameters is the result slot; a larger one
// makes params.at() throw std::out_of_range.
dbx::ParamDirection RecordingCommand::parameterDirection(int ordinal) const {
    if (ordinal == static_cast<int>(m_method->params.size()))
        return dbx::ParamDirection::Result;
    return directionOf(m_method->params.at(ordinal).mode);
}

TypeWord RecordingCommand::typeAt(int ordinal) const {
    return ordinal < static_cast<int>(m_method->params.size()) ? m_method->params[ordinal].type
                                                               : m_method->result;
}

void RecordingCommand::ExecuteUpdate() {
    // The entry is written before either failure check, so a failed execution still leaves
    // "ExecuteUpdate" in the journal.
    m_connection.journal << QStringLiteral("ExecuteUpdate");
    if (m_connection.failExecute)
        throw Exception(QStringLiteral("connection lost"));
    if (!m_method)
        throw Exception(QStringLiteral("command not prepared"));
    // sent is taken before any answer is written, so it holds what the caller sent, with the
    // result slot still as Prepare left it.
    m_connection.sent.clear();
    for (const auto& value : m_values)
        m_connection.sent.push_back(value->raw());
    // In ordinals are skipped; var, out and result ordinals are overwritten. An entry in answers
    // wins even when it holds null or an unassigned value. For GetPostingInfo with no answers, var
    // ordinals 1 and 2 become 101 and 102, ordinals 3 and 4 become "server 3" and "server 4", and
    // the result at 5 becomes 105.
    for (int k = 0; k < parameterCount(); ++k) {
        if (parameterDirection(k) == dbx::ParamDirection::In)
            continue;
        const auto answer = m_connection.answers.find(k);
        // raw() and setRaw() are not among the logged accessors, so the journal holds only the
        // proxy's own calls.
        m_values[k]->setRaw(answer != m_connection.answers.end() ? answer->second
                                                                 : serverValue(typeAt(k), k));
    }
}

// The caller owns the command; created only keeps a pointer to it, for the tests to inspect.
std::unique_ptr<dbx::DbxCommand> RecordingConnection::CreateCommand() {
    auto command = std::make_unique<RecordingCommand>(*this);
    created.push_back(command.get());
    ++createCount;
    return command;
}

} // namespace brenvik::test
