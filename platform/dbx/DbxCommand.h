#pragma once

#include "platform/dbx/ParamDirection.h"
#include "platform/variant/Variant.h"

#include <QJsonValue>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace brenvik::dbx {

// The value slot of one command parameter, with the typed accessors of the DBX layer.
// The stored value keeps the kind its setter gave it (SetInt8 stores an int8, ...), so it
// travels to the server with that kind. Getters raise VariantError when the value cannot be
// read as the asked type. Accessors are virtual so that tests can record their use.
class DbxValue {
public:
    virtual ~DbxValue() = default;

    virtual void SetWideString(const QString& v) { m_value = Variant(v); }
    virtual void SetInt8(int8_t v) { m_value = Variant(v); }
    virtual void SetInt16(int16_t v) { m_value = Variant(v); }
    virtual void SetInt32(int32_t v) { m_value = Variant(v); }
    virtual void SetBoolean(bool v) { m_value = Variant(v); }
    virtual void SetDouble(double v) { m_value = Variant(v); }
    virtual void SetAsDateTime(const QDateTime& v) { m_value = Variant(v); }
    virtual void SetAsVariant(const Variant& v) { m_value = v; }
    // A data set travels as its encoded data packet.
    virtual void SetDBXReader(const QByteArray& dataPacket) { m_value = Variant(dataPacket); }
    virtual void SetJSONValue(const QJsonValue& v);
    virtual void SetNull() { m_value = Variant::null(); }

    virtual QString GetWideString() const { return varToStr(m_value); }
    virtual int32_t GetInt32() const { return m_value.toInt(); }
    virtual bool GetBoolean() const { return m_value.toBool(); }
    virtual double GetDouble() const { return m_value.toDouble(); }
    virtual QDateTime GetAsDateTime() const { return m_value.toDateTime(); }
    virtual Variant GetAsVariant() const { return m_value; }
    virtual QJsonValue GetJSONValue() const;

    // Raw access for the transport.
    const Variant& raw() const { return m_value; }
    void setRaw(const Variant& v) { m_value = v; }

private:
    Variant m_value;
};

// One server-method command on a connection: name it, Prepare it (the parameter list then holds
// one entry per declared parameter in order, then one for the result), write, ExecuteUpdate, read.
// Every failure (connection, protocol, server error) raises brenvik::Exception with a clear message.
class DbxCommand {
public:
    virtual ~DbxCommand() = default;

    virtual void setCommandType(const QString& type) = 0; // kServerMethodCommandType
    virtual void setText(const QString& text) = 0;        // "TrdmKavrel.<Method>"
    virtual void Prepare() = 0;
    virtual bool prepared() const = 0;
    virtual int parameterCount() const = 0;
    // The value of the parameter at an ordinal; an ordinal outside the list raises.
    virtual DbxValue& parameter(int ordinal) = 0;
    virtual ParamDirection parameterDirection(int ordinal) const = 0;
    virtual void ExecuteUpdate() = 0;

    // The parameter list the caller declares for the method: directions in ordinal order, a result
    // last. Set before Prepare, which then refuses (checkDeclared) a server's list that differs,
    // before keeping any of it.
    void setDeclaredParameters(std::vector<ParamDirection> directions) { m_declared = std::move(directions); }
    const std::optional<std::vector<ParamDirection>>& declaredParameters() const { return m_declared; }

protected:
    // Raises brenvik::Exception naming the method when listed differs from the declared list.
    void checkDeclared(const QString& method, const std::vector<ParamDirection>& listed) const;

private:
    std::optional<std::vector<ParamDirection>> m_declared;
};

// An open connection on which commands are created.
class DbxConnection {
public:
    virtual ~DbxConnection() = default;
    virtual std::unique_ptr<DbxCommand> CreateCommand() = 0;
};

// The one command type a connection runs: a call of a server method (protocol.md).
inline const QString kServerMethodCommandType = QStringLiteral("Brenvik.ServerMethod");

} // namespace brenvik::dbx
