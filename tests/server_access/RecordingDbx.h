#pragma once

#include "platform/dbx/DbxCommand.h"
#include "server_access/RemoteMethodCatalog.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

namespace brenvik {

// Readable values in failure messages.
inline void PrintTo(const Variant& v, std::ostream* os) {
    *os << v.typeName().toStdString() << "(" << (v.isArray() ? "[...]" : varToStr(v).toStdString()) << ")";
}

} // namespace brenvik

namespace brenvik::test {

// What the server leaves at an ordinal of a var, out or result parameter unless a test says otherwise:
// a value that tells ordinals apart.
Variant serverValue(TypeWord type, int ordinal);

class RecordingConnection;

// A parameter value that logs every accessor call as "<Accessor>(<ordinal>)".
class RecordingValue : public dbx::DbxValue {
public:
    RecordingValue(QStringList& journal, int ordinal) : m_journal(journal), m_ordinal(ordinal) {}

    void SetWideString(const QString& v) override;
    void SetInt8(int8_t v) override;
    void SetInt16(int16_t v) override;
    void SetInt32(int32_t v) override;
    void SetBoolean(bool v) override;
    void SetDouble(double v) override;
    void SetAsDateTime(const QDateTime& v) override;
    void SetAsVariant(const Variant& v) override;
    void SetDBXReader(const QByteArray& dataPacket) override;
    void SetJSONValue(const QJsonValue& v) override;
    void SetNull() override;

    QString GetWideString() const override;
    int32_t GetInt32() const override;
    bool GetBoolean() const override;
    double GetDouble() const override;
    QDateTime GetAsDateTime() const override;
    Variant GetAsVariant() const override;
    QJsonValue GetJSONValue() const override;

private:
    void log(const char* accessor) const;
    QStringList& m_journal;
    int m_ordinal;
};

// A command whose Prepare takes the parameter list from the catalogue and whose ExecuteUpdate
// answers every var, out and result ordinal with serverValue() or the connection's answers.
class RecordingCommand : public dbx::DbxCommand {
public:
    explicit RecordingCommand(RecordingConnection& connection);
    ~RecordingCommand() override;

    void setCommandType(const QString& type) override { commandType = type; }
    void setText(const QString& t) override { text = t; }
    void Prepare() override;
    bool prepared() const override { return m_method != nullptr; }
    int parameterCount() const override { return static_cast<int>(m_values.size()); }
    dbx::DbxValue& parameter(int ordinal) override;
    dbx::ParamDirection parameterDirection(int ordinal) const override;
    void ExecuteUpdate() override;

    QString commandType;
    QString text;

private:
    TypeWord typeAt(int ordinal) const;
    RecordingConnection& m_connection;
    const RemoteMethod* m_method = nullptr;
    std::vector<std::unique_ptr<RecordingValue>> m_values;
};

class RecordingConnection : public dbx::DbxConnection {
public:
    std::unique_ptr<dbx::DbxCommand> CreateCommand() override;

    // Accessor calls and "ExecuteUpdate", in order, across every command.
    QStringList journal;
    std::vector<RecordingCommand*> created; // in creation order; entries dangle once destroyed
    int createCount = 0;
    int prepareCount = 0;
    int liveCommands = 0;
    std::vector<Variant> sent; // every ordinal's value as it stood when the last execution began
    bool failPrepare = false;
    bool failExecute = false;
    std::map<int, Variant> answers; // overrides serverValue() at these ordinals
};

} // namespace brenvik::test
