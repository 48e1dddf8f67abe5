/*
 * Implements a server-method command bound to one transport, which it holds weakly. Prepare asks
 * the server for the method's parameter list, checks it against any declared list, then keeps the
 * parameter infos and one empty value per parameter. ExecuteUpdate sends those values and writes
 * the answered ones back into the same slots. Changing the type or text clears the prepared state,
 * so Prepare must run again before ExecuteUpdate.
 */
#include "platform/dbx/TcpDbxCommand.h"

#include "platform/dbx/ClientTransport.h"

namespace brenvik::dbx {

TcpDbxCommand::TcpDbxCommand(std::weak_ptr<ClientTransport> transport) : m_transport(std::move(transport)) {}

void TcpDbxCommand::setCommandType(const QString& type) {
    m_commandType = type;
    m_prepared = false;
}

void TcpDbxCommand::setText(const QString& text) {
    m_text = text;
    m_prepared = false;
}

std::shared_ptr<ClientTransport> TcpDbxCommand::liveTransport() const {
    auto t = m_transport.lock();
    // Both an expired transport and one that is no longer alive mean the connection this command
    // was made on has ended.
    if (!t || !t->alive())
        throw Exception(QStringLiteral("Not connected to the server"));
    return t;
}

void TcpDbxCommand::Prepare() {
    if (m_commandType != kServerMethodCommandType)
        throw InvalidOperation(QStringLiteral("Unsupported command type \"%1\"").arg(m_commandType));
    if (m_text.isEmpty())
        throw InvalidOperation(QStringLiteral("Command text is empty"));
    const auto transport = liveTransport();
    const auto& declared = declaredParameters();
    wire::PrepareReply reply =
        transport->prepare(m_text, declared ? qsizetype(declared->size()) : wire::kMaxValuesPerMessage);
    // Nothing of this command is touched unless the call came back: a lost connection may destroy it.
    std::vector<ParamDirection> listed;
    listed.reserve(reply.params.size());
    for (const wire::ParamInfo& p : reply.params)
        listed.push_back(p.direction);
    // Checking before assigning leaves a previous preparation intact when the lists differ.
    checkDeclared(m_text, listed);
    m_params = std::move(reply.params);
    // Re-preparing drops any values set earlier.
    m_values.assign(m_params.size(), DbxValue());
    m_prepared = true;
}

void TcpDbxCommand::checkOrdinal(int ordinal) const {
    // Before Prepare the count is zero, so every ordinal raises.
    if (ordinal < 0 || ordinal >= parameterCount())
        throw InvalidOperation(QStringLiteral("Parameter index %1 out of range (%2 parameters)")
                                   .arg(ordinal)
                                   .arg(parameterCount()));
}

DbxValue& TcpDbxCommand::parameter(int ordinal) {
    checkOrdinal(ordinal);
    return m_values[static_cast<size_t>(ordinal)];
}

ParamDirection TcpDbxCommand::parameterDirection(int ordinal) const {
    return parameterInfo(ordinal).direction;
}

const wire::ParamInfo& TcpDbxCommand::parameterInfo(int ordinal) const {
    checkOrdinal(ordinal);
    return m_params[static_cast<size_t>(ordinal)];
}

void TcpDbxCommand::ExecuteUpdate() {
    if (!m_prepared)
        throw InvalidOperation(QStringLiteral("Command \"%1\" is not prepared").arg(m_text));
    const auto transport = liveTransport();
    wire::ExecuteRequest request{m_text, {}};
    request.values.reserve(m_values.size());
    // With directions In, InOut, Out, Result the request holds [a, b, empty, empty] and answered
    // is 3.
    size_t answered = 0;
    for (size_t i = 0; i < m_values.size(); ++i) {
        const ParamDirection dir = m_params[i].direction;
        const bool sent = dir == ParamDirection::In || dir == ParamDirection::InOut;
        request.values.push_back(sent ? m_values[i].raw() : Variant());
        answered += dir == ParamDirection::In ? 0 : 1;
    }
    wire::ExecuteReply reply = transport->execute(std::move(request), answered);
    // Reply values are taken in order, one per non-In parameter, matching the count passed to
    // execute.
    auto value = reply.values.begin();
    for (size_t i = 0; i < m_values.size(); ++i)
        if (m_params[i].direction != ParamDirection::In)
            m_values[i].setRaw(std::move(*value++));
}

} // namespace brenvik::dbx
