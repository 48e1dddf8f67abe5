#include "platform/dataset/ClientDataSet.h"

#include "platform/dataset/ProviderMethods.h"

#include <algorithm>

namespace brenvik {

namespace {

DataPacket packetOf(const Variant& data) {
    if (data.isEmptyOrNull())
        return {};
    if (data.type() != Variant::Type::Bytes)
        throw DataSetError(
            QStringLiteral("A data packet must travel as bytes, not as %1").arg(data.typeName()));
    return DataPacket::decode(data.toBytes());
}

} // namespace

ClientDataSet::ClientDataSet(QObject* owner) : QObject(owner) {}

ClientDataSet::~ClientDataSet() = default;

void ClientDataSet::fail(const QString& text) const {
    throw DataSetError(Name().isEmpty() ? text : Name() + QStringLiteral(": ") + text);
}

void ClientDataSet::checkActive() const {
    if (!m_active)
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void ClientDataSet::checkProvider() const {
    if (m_remoteServer == nullptr || m_providerName.isEmpty())
        fail(QStringLiteral("Missing data provider or data packet"));
}

AppServer& ClientDataSet::appServer() const {
    if (m_remoteServer == nullptr)
        fail(QStringLiteral("Remote server not assigned"));
    return *m_remoteServer;
}

void ClientDataSet::DoBeforeGetRecords(Variant& ownerData) {
    if (m_beforeGetRecords)
        m_beforeGetRecords(ownerData);
}

void ClientDataSet::DoAfterGetRecords(Variant& ownerData) {
    if (m_afterGetRecords)
        m_afterGetRecords(ownerData);
}

void ClientDataSet::UnpackParams(const Variant& params) {
    if (!params.isUnassigned())
        m_params = params;
}

Variant ClientDataSet::RequestRecordPacket(int32_t count, int32_t& recsOut, int32_t options,
                                           const QString& commandText, Variant& params) {
    Variant ownerData;
    DoBeforeGetRecords(ownerData);
    Variant data =
        appServer().AS_GetRecords(m_providerName, count, recsOut, options, commandText, params, ownerData);
    UnpackParams(params);
    DoAfterGetRecords(ownerData);
    return data;
}

void ClientDataSet::Open() {
    if (m_active)
        return;
    checkProvider();
    int32_t recsOut = 0;
    Variant params = m_params;
    const int32_t count = m_packetRecords;
    const Variant data = RequestRecordPacket(count, recsOut, grMetaData, m_commandText, params);
    DataPacket packet = packetOf(data);
    if (packet.fields.empty())
        fail(QStringLiteral("The provider sent a data packet without fields"));
    load(std::move(packet));
    m_providerEOF = recsOut != count;
}

void ClientDataSet::load(DataPacket packet) {
    emit recordsAboutToBeReset();
    emit fieldsAboutToChange();
    m_columns = std::move(packet.fields);
    m_fields.clear();
    m_fields.reserve(m_columns.size());
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_fields.push_back(std::make_unique<Field>(*this, m_columns[i], static_cast<int>(i)));
    m_records.clear();
    m_changeLog.clear();
    m_active = true;
    appendRows(packet);
    m_current = 0;
    m_eof = m_records.empty();
    emit fieldsChanged();
    emit recordsReset();
    emit opened();
    emit currentChanged();
}

void ClientDataSet::appendRows(DataPacket& packet) {
    // Only the first packet reserves: an exact reserve per packet would copy the store every time.
    if (m_records.empty())
        m_records.reserve(packet.rows.size());
    for (auto& row : packet.rows)
        m_records.push_back(Record{m_nextId++, std::move(row)});
}

void ClientDataSet::Close() {
    if (!m_active)
        return;
    emit recordsAboutToBeReset();
    emit fieldsAboutToChange();
    m_active = false;
    m_providerEOF = false;
    m_records.clear();
    m_changeLog.clear();
    m_fields.clear();
    m_columns.clear();
    m_current = 0;
    m_eof = true;
    emit fieldsChanged();
    emit recordsReset();
    emit closed();
    // The provider forgets where this data set's fetching stood.
    if (m_remoteServer != nullptr && !m_providerName.isEmpty()) {
        int32_t recsOut = 0;
        Variant params;
        RequestRecordPacket(0, recsOut, grReset, QString(), params);
    }
}

Field& ClientDataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        fail(QStringLiteral("Field index out of range"));
    return *m_fields[static_cast<size_t>(index)];
}

Field* ClientDataSet::FindField(const QString& name) const {
    for (const auto& f : m_fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field& ClientDataSet::FieldByName(const QString& name) const {
    Field* f = FindField(name);
    if (f == nullptr)
        fail(QStringLiteral("Field '%1' not found").arg(name));
    return *f;
}

int ClientDataSet::indexOf(const Field& field) const {
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].get() == &field)
            return static_cast<int>(i);
    return -1;
}

void ClientDataSet::moveField(Field& field, int index) {
    const int from = indexOf(field);
    const int to = std::clamp(index, 0, FieldCount() - 1);
    if (from < 0 || from == to)
        return;
    fieldChanging();
    auto owned = std::move(m_fields[static_cast<size_t>(from)]);
    m_fields.erase(m_fields.begin() + from);
    m_fields.insert(m_fields.begin() + to, std::move(owned));
    fieldChanged();
}

void ClientDataSet::fieldChanging() {
    emit fieldsAboutToChange();
}

void ClientDataSet::fieldChanged() {
    emit fieldsChanged();
}

void ClientDataSet::First() {
    checkActive();
    m_current = 0;
    m_eof = m_records.empty();
    emit currentChanged();
}

void ClientDataSet::Next() {
    checkActive();
    if (m_records.empty()) {
        m_eof = true;
        return;
    }
    if (m_current + 1 >= m_records.size() && m_packetRecords > 0 && !m_providerEOF)
        GetNextPacket();
    if (m_current + 1 < m_records.size()) {
        ++m_current;
        m_eof = false;
        emit currentChanged();
    } else {
        m_eof = true;
    }
}

int ClientDataSet::RecordCount() const {
    checkActive();
    return static_cast<int>(m_records.size());
}

int ClientDataSet::RecNo() const {
    checkActive();
    return m_records.empty() ? 0 : static_cast<int>(m_current) + 1;
}

void ClientDataSet::setRecNo(int recNo) {
    checkActive();
    if (recNo < 1 || recNo > static_cast<int>(m_records.size()))
        fail(QStringLiteral("Record %1 not found").arg(recNo));
    m_current = static_cast<size_t>(recNo - 1);
    m_eof = false;
    emit currentChanged();
}

const ClientDataSet::Record* ClientDataSet::currentRecord() const {
    checkActive();
    return m_records.empty() ? nullptr : &m_records[m_current];
}

Bookmark ClientDataSet::GetBookmark() const {
    const Record* r = currentRecord();
    return r == nullptr ? 0 : r->id;
}

bool ClientDataSet::BookmarkValid(Bookmark bookmark) const {
    return m_active && bookmark != 0 &&
           std::any_of(m_records.begin(), m_records.end(), [&](const Record& r) { return r.id == bookmark; });
}

void ClientDataSet::GotoBookmark(Bookmark bookmark) {
    checkActive();
    const auto it =
        std::find_if(m_records.begin(), m_records.end(), [&](const Record& r) { return r.id == bookmark; });
    if (bookmark == 0 || it == m_records.end())
        fail(QStringLiteral("Record not found"));
    m_current = static_cast<size_t>(it - m_records.begin());
    m_eof = false;
    emit currentChanged();
}

const Variant& ClientDataSet::valueAt(int recordIndex, int column) const {
    checkActive();
    if (recordIndex < 0 || recordIndex >= static_cast<int>(m_records.size()) || column < 0 ||
        column >= static_cast<int>(m_columns.size()))
        fail(QStringLiteral("Record %1, column %2 out of range").arg(recordIndex).arg(column));
    return m_records[static_cast<size_t>(recordIndex)].values[static_cast<size_t>(column)];
}

void ClientDataSet::EmptyDataSet() {
    checkActive();
    emit recordsAboutToBeReset();
    m_records.clear();
    m_changeLog.clear();
    m_current = 0;
    m_eof = true;
    emit recordsReset();
    emit currentChanged();
}

void ClientDataSet::Delete() {
    checkActive();
    if (m_records.empty())
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const int index = static_cast<int>(m_current);
    emit recordAboutToBeDeleted(index);
    m_changeLog.push_back(std::move(m_records[m_current]));
    m_records.erase(m_records.begin() + index);
    if (m_records.empty()) {
        m_current = 0;
        m_eof = true;
    } else {
        m_current = std::min(m_current, m_records.size() - 1);
        m_eof = false;
    }
    emit recordDeleted(index);
    emit currentChanged();
}

int ClientDataSet::ApplyUpdates(int32_t maxErrors) {
    if (m_changeLog.empty())
        return 0;
    checkProvider();
    DataPacket delta;
    delta.fields = m_columns;
    delta.rows.reserve(m_changeLog.size());
    for (const Record& r : m_changeLog) {
        delta.rows.push_back(r.values);
        delta.changes.push_back(RowChange::Deleted);
    }
    Variant ownerData;
    int32_t errorCount = 0;
    const Variant result = appServer().AS_ApplyUpdates(m_providerName, Variant(delta.encode()), maxErrors,
                                                       errorCount, ownerData);
    const std::vector<provider::ApplyError> errors = provider::decodeApplyErrors(result);

    m_lastApplyErrors.clear();
    std::vector<bool> failed(m_changeLog.size(), errors.empty() && errorCount > 0);
    for (const provider::ApplyError& e : errors) {
        m_lastApplyErrors.append(e.message);
        if (e.rowIndex >= 0 && static_cast<size_t>(e.rowIndex) < failed.size())
            failed[static_cast<size_t>(e.rowIndex)] = true;
    }
    std::vector<Record> kept;
    for (size_t i = 0; i < m_changeLog.size(); ++i)
        if (failed[i])
            kept.push_back(std::move(m_changeLog[i]));
    m_changeLog = std::move(kept);
    return errorCount;
}

int ClientDataSet::GetNextPacket() {
    if (!m_active || m_providerEOF)
        return 0;
    checkProvider();
    int32_t recsOut = 0;
    Variant params = m_params;
    const int32_t count = m_packetRecords;
    const Variant data = RequestRecordPacket(count, recsOut, 0, m_commandText, params);
    const int before = static_cast<int>(m_records.size());
    AppendData(data, recsOut != count);
    return static_cast<int>(m_records.size()) - before;
}

void ClientDataSet::AppendData(const Variant& data, bool hitEOF) {
    DataPacket packet = packetOf(data);
    if (!m_active) {
        if (packet.fields.empty())
            fail(QStringLiteral("The data packet has no fields"));
        load(std::move(packet));
        m_providerEOF = hitEOF;
        return;
    }
    if (!packet.fields.empty()) {
        bool same = packet.fields.size() == m_columns.size();
        for (size_t i = 0; same && i < m_columns.size(); ++i)
            same = packet.fields[i].name.compare(m_columns[i].name, Qt::CaseInsensitive) == 0;
        if (!same)
            fail(QStringLiteral("The data packet's fields do not match the data set's fields"));
    } else if (!packet.rows.empty()) {
        fail(QStringLiteral("The data packet has rows but no fields"));
    }
    m_providerEOF = hitEOF;
    if (packet.rows.empty())
        return;
    const bool wasEmpty = m_records.empty();
    emit recordsAboutToBeReset();
    appendRows(packet);
    if (wasEmpty) {
        m_current = 0;
        m_eof = false;
    }
    emit recordsReset();
    if (wasEmpty)
        emit currentChanged();
}

} // namespace brenvik
