// A server's answer to one of the proxy's calls: the first byte picks the method, the rest is the
// execute reply as it comes off the wire. The values it carries are read back into the caller's
// variables with the accessors of their declared types, as every call of the agent does.
#include "platform/wire/MessageCodec.h"
#include "server_access/uServerMethods.h"

#include <functional>

using namespace brenvik;

namespace {

// A command that declares what the caller declares and answers with the decoded reply's values,
// one per var, out and result entry (another number fails the call, as on the wire).
class ReplyCommand : public dbx::DbxCommand {
public:
    explicit ReplyCommand(const wire::ExecuteReply& reply) : m_reply(reply) {}
    void setCommandType(const QString&) override {}
    void setText(const QString&) override {}
    void Prepare() override {
        m_directions = declaredParameters().value_or(std::vector<dbx::ParamDirection>{});
        m_values.assign(m_directions.size(), dbx::DbxValue());
    }
    bool prepared() const override { return true; }
    int parameterCount() const override { return int(m_values.size()); }
    dbx::DbxValue& parameter(int ordinal) override { return m_values.at(size_t(ordinal)); }
    dbx::ParamDirection parameterDirection(int ordinal) const override {
        return m_directions.at(size_t(ordinal));
    }
    void ExecuteUpdate() override {
        size_t next = 0;
        for (size_t i = 0; i < m_values.size(); ++i) {
            if (m_directions[i] == dbx::ParamDirection::In)
                continue;
            if (next == m_reply.values.size())
                throw Exception(QStringLiteral("Invalid message from the server: unexpected answer"));
            m_values[i].setRaw(m_reply.values[next++]);
        }
        if (next != m_reply.values.size())
            throw Exception(QStringLiteral("Invalid message from the server: unexpected answer"));
    }

private:
    const wire::ExecuteReply& m_reply;
    std::vector<dbx::ParamDirection> m_directions;
    std::vector<dbx::DbxValue> m_values;
};

class ReplyConnection : public dbx::DbxConnection {
public:
    explicit ReplyConnection(const wire::ExecuteReply& reply) : m_reply(reply) {}
    std::unique_ptr<dbx::DbxCommand> CreateCommand() override {
        return std::make_unique<ReplyCommand>(m_reply);
    }

private:
    const wire::ExecuteReply& m_reply;
};

// The calls the agent makes, and one with a JSON object result.
const std::vector<std::function<void(TrdmKavrelClient&)>>& calls() {
    static const std::vector<std::function<void(TrdmKavrelClient&)>> all = {
        [](TrdmKavrelClient& p) {
            QString error;
            p.TestDbConnection(QStringLiteral("Data Source=x"), error);
        },
        [](TrdmKavrelClient& p) { p.CheckConnection(); },
        [](TrdmKavrelClient& p) {
            QString rights;
            Variant extra = Variant::arrayOf({Variant(1)}), settings;
            p.LogIn("u", "p", "1", "2", "BUL", rights, extra, settings);
        },
        [](TrdmKavrelClient& p) { p.SetDBCustomConnection(QStringLiteral("x"), 1); },
        [](TrdmKavrelClient& p) { p.GetConnectionString(); },
        [](TrdmKavrelClient& p) {
            QString name;
            p.CreateDynamicProvider(name, true);
        },
        [](TrdmKavrelClient& p) {
            Variant descriptors;
            p.RequestData(1, 0, QStringLiteral("DP1"), Variant::null(), QString(), Variant::null(),
                          descriptors, 1);
        },
        [](TrdmKavrelClient& p) {
            QString text;
            p.GetConstant(QStringLiteral("1"), QStringLiteral("BUL"), text);
        },
        [](TrdmKavrelClient& p) {
            Variant values;
            p.RequestValue(0, QStringLiteral("T"), QStringLiteral("Id,BaseTable"), Variant::null(), values,
                           false);
        },
        [](TrdmKavrelClient& p) { p.WebRequest(QStringLiteral("x")); },
    };
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    wire::Reply reply;
    try {
        reply = wire::decodeReply(QByteArrayView(data + 1, qsizetype(size - 1)));
    } catch (const Exception&) {
        return 0;
    }
    const auto* executed = std::get_if<wire::ExecuteReply>(&reply);
    if (!executed)
        return 0;
    ReplyConnection connection(*executed);
    TrdmKavrelClient proxy(&connection, false);
    try {
        calls()[data[0] % calls().size()](proxy);
    } catch (const Exception&) {
        // A value of the wrong kind or number fails the call with a clear error.
    }
    return 0;
}
