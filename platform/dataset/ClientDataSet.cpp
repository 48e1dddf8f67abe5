/*
 * Implements the client data set. Open and GetNextPacket fetch packets through
 * RequestRecordPacket, which wraps the remote server's AS_GetRecords in the owner-data hooks. load
 * and AppendData put each packet's rows into a flat value store with a parallel, ascending
 * bookmark list. The cursor methods move m_current over that store, keep m_eof in step and emit
 * signals a view follows. Delete moves a record into the change log, ApplyUpdates sends that log
 * as a delta of deleted rows, and CancelUpdates puts it back; Close clears everything and asks the
 * provider to reset.
 */
#include "platform/dataset/ClientDataSet.h"

#include "platform/dataset/ProviderMethods.h"

#include <algorithm>

namespace brenvik {

namespace {

// Null or Unassigned gives an empty packet with no fields and no values; any kind other than bytes
// is refused before decoding.
FlatDataPacket packetOf(const Variant& data) {
    if (data.isEmptyOrNull())
        return {};
    if (data.type() != Variant::Type::Bytes)
        throw DataSetError(
            QStringLiteral("A data packet must travel as bytes, not as %1").arg(data.typeName()));
    return FlatDataPacket::decode(data.toBytes());
}

} // namespace

ClientDataSet::ClientDataSet(QObject* owner) : QObject(owner) {}

ClientDataSet::~ClientDataSet() = default;

// Prefixes the data set's name when it has one, so a data set named Orders raises "Orders: Record
// not found"; it always throws.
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

// ownerData starts empty on each request and passes through the before hook, the server call and
// the after hook in that order.
Variant ClientDataSet::RequestRecordPacket(int32_t count, int32_t& recsOut, int32_t options,
                                           const QString& commandText, Variant& params) {
    Variant ownerData;
    DoBeforeGetRecords(ownerData);
    Variant data =
        appServer().AS_GetRecords(m_providerName, count, recsOut, options, commandText, params, ownerData);
    // The server's version of params replaces m_params unless the server left it Unassigned.
    UnpackParams(params);
    DoAfterGetRecords(ownerData);
    return data;
}

void ClientDataSet::Open() {
    if (m_active)
        return;
    checkProvider();
    int32_t recsOut = 0;
    // A copy, so the server's changes reach m_params only through UnpackParams.
    Variant params = m_params;
    const int32_t count = m_packetRecords;
    const Variant data = RequestRecordPacket(count, recsOut, grMetaData, m_commandText, params);
    FlatDataPacket packet = packetOf(data);
    // Checked before load, so a packet without fields leaves the data set closed.
    if (packet.fields.empty())
        fail(QStringLiteral("The provider sent a data packet without fields"));
    load(std::move(packet));
    // Fewer records than asked for marks the provider's end: asking for 100 and getting 37 sets
    // it. With the default count of -1, it is set unless recsOut also comes back as -1.
    m_providerEOF = recsOut != count;
}

// The about-to signals go out before any member changes, and the after signals only once fields,
// records, cursor and m_eof agree.
void ClientDataSet::load(FlatDataPacket packet) {
    emit recordsAboutToBeReset();
    emit fieldsAboutToChange();
    m_columns = std::move(packet.fields);
    m_fields.clear();
    m_fields.reserve(m_columns.size());
    // The index given is the column's position in m_columns; moveField later reorders m_fields
    // only, never m_columns.
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_fields.push_back(std::make_unique<Field>(*this, m_columns[i], static_cast<int>(i)));
    clearRecords();
    m_active = true;
    appendRows(packet);
    m_current = 0;
    m_eof = recordCount() == 0;
    emit fieldsChanged();
    emit recordsReset();
    emit opened();
    emit currentChanged();
}

void ClientDataSet::appendRows(FlatDataPacket& packet) {
    // width() is never zero here: load only runs on a packet with fields, and later packets are
    // appended to those columns.
    const size_t rows = packet.values.size() / width(); // the packet's fields may be in m_columns now
    if (m_values.empty())
        m_values = std::move(packet.values); // the first packet becomes the store as it is
    else
        m_values.insert(m_values.end(), std::make_move_iterator(packet.values.begin()),
                        std::make_move_iterator(packet.values.end()));
    // Only the first packet reserves: an exact reserve per packet would copy the store every time.
    if (m_ids.empty())
        m_ids.reserve(rows);
    // Bookmarks come from a counter that starts at 1 and is never reset, so m_ids stays ascending
    // and 0 is never issued; CancelUpdates and GetBookmark rely on both.
    for (size_t i = 0; i < rows; ++i)
        m_ids.push_back(m_nextId++);
}

void ClientDataSet::clearRecords() {
    // Given back, not only emptied: a kept capacity would stay beside the next packet's records, and
    // a refresh of a large set would hold two of them.
    std::vector<Variant>().swap(m_values);
    std::vector<Bookmark>().swap(m_ids);
    // The change log goes with the records, so deletions made before a reload or EmptyDataSet can
    // no longer be applied or cancelled.
    m_changeLog.clear();
}

void ClientDataSet::Close() {
    if (!m_active)
        return;
    emit recordsAboutToBeReset();
    emit fieldsAboutToChange();
    // Cleared before the reset request below, so if that request raises, the data set is already
    // closed.
    m_active = false;
    m_providerEOF = false;
    clearRecords();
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
        // Count 0 with grReset asks for no records; the returned data is dropped, but both hooks
        // still run.
        RequestRecordPacket(0, recsOut, grReset, QString(), params);
    }
}

Field& ClientDataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        fail(QStringLiteral("Field index out of range"));
    return *m_fields[static_cast<size_t>(index)];
}

// Linear search; with two fields whose names differ only in case, the first in display order wins.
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
    // Clamped, so moving to 99 with 4 fields puts the field last; a field from another data set
    // gives from -1 and nothing happens.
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
    // Rewinds without fetching anything more from the provider.
    m_eof = recordCount() == 0;
    emit currentChanged();
}

void ClientDataSet::Next() {
    checkActive();
    // On an empty store only m_eof changes; no currentChanged is emitted.
    if (recordCount() == 0) {
        m_eof = true;
        return;
    }
    // Fetches only when paging (m_packetRecords above 0) and the provider has more. With packets
    // of 50 and the cursor at index 49, the next packet is appended before the cursor advances.
    if (m_current + 1 >= recordCount() && m_packetRecords > 0 && !m_providerEOF)
        GetNextPacket();
    if (m_current + 1 < recordCount()) {
        ++m_current;
        m_eof = false;
        emit currentChanged();
    } else {
        // Nothing more came, so the cursor stays on the last record and only m_eof changes.
        m_eof = true;
    }
}

int ClientDataSet::RecordCount() const {
    checkActive();
    return static_cast<int>(recordCount());
}

int ClientDataSet::RecNo() const {
    checkActive();
    return recordCount() == 0 ? 0 : static_cast<int>(m_current) + 1;
}

void ClientDataSet::setRecNo(int recNo) {
    checkActive();
    if (recNo < 1 || recNo > static_cast<int>(recordCount()))
        fail(QStringLiteral("Record %1 not found").arg(recNo));
    m_current = static_cast<size_t>(recNo - 1);
    m_eof = false;
    emit currentChanged();
}

Bookmark ClientDataSet::GetBookmark() const {
    checkActive();
    // 0 means no record, because the counter never issues it.
    return recordCount() == 0 ? 0 : m_ids[m_current];
}

bool ClientDataSet::BookmarkValid(Bookmark bookmark) const {
    // Unlike the other cursor methods, this one answers false on a closed data set instead of
    // raising.
    return m_active && bookmark != 0 && std::find(m_ids.begin(), m_ids.end(), bookmark) != m_ids.end();
}

void ClientDataSet::GotoBookmark(Bookmark bookmark) {
    checkActive();
    const auto it = std::find(m_ids.begin(), m_ids.end(), bookmark);
    if (bookmark == 0 || it == m_ids.end())
        fail(QStringLiteral("Record not found"));
    m_current = static_cast<size_t>(it - m_ids.begin());
    m_eof = false;
    emit currentChanged();
}

const Variant& ClientDataSet::valueAt(int recordIndex, int column) const {
    checkActive();
    if (recordIndex < 0 || recordIndex >= static_cast<int>(recordCount()) || column < 0 ||
        column >= static_cast<int>(width()))
        fail(QStringLiteral("Record %1, column %2 out of range").arg(recordIndex).arg(column));
    // With 4 columns, record 2 column 1 is m_values[2 × 4 + 1] = m_values[9].
    return m_values[static_cast<size_t>(recordIndex) * width() + static_cast<size_t>(column)];
}

void ClientDataSet::EmptyDataSet() {
    checkActive();
    emit recordsAboutToBeReset();
    // The fields stay, and m_providerEOF is left as it was.
    clearRecords();
    m_current = 0;
    m_eof = true;
    emit recordsReset();
    emit currentChanged();
}

void ClientDataSet::Delete() {
    checkActive();
    if (recordCount() == 0)
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const int index = static_cast<int>(m_current);
    // Emitted while the record is still in the store, so listeners can read the index they are
    // told.
    emit recordAboutToBeDeleted(index);
    const auto first = m_values.begin() + static_cast<long>(m_current * width());
    const auto last = first + static_cast<long>(width());
    // The values are moved out before the erase below, so the change log owns them and only empty
    // slots are removed.
    m_changeLog.push_back(Record{m_ids[m_current], std::vector<Variant>(std::make_move_iterator(first),
                                                                        std::make_move_iterator(last))});
    m_values.erase(first, last);
    m_ids.erase(m_ids.begin() + index);
    if (recordCount() == 0) {
        m_current = 0;
        m_eof = true;
    } else {
        // Deleting the last of 5 records (index 4) moves the cursor to index 3; otherwise
        // m_current already points at the record that followed.
        m_current = std::min(m_current, recordCount() - 1);
        m_eof = false;
    }
    emit recordDeleted(index);
    emit currentChanged();
}

void ClientDataSet::CancelUpdates() {
    if (m_changeLog.empty())
        return;
    emit recordsAboutToBeReset();
    // The cursor is remembered by bookmark, because the inserts below shift indices.
    const Bookmark current = recordCount() == 0 ? 0 : m_ids[m_current];
    // Bookmarks grow with the records' order, so each record's place is where its bookmark fits.
    for (Record& r : m_changeLog) {
        // With ids [1, 3, 4] and a logged record 2, it goes back at index 1 and its values at 1 ×
        // width(). Each insert keeps m_ids ascending, so log order does not matter.
        const auto at = std::lower_bound(m_ids.begin(), m_ids.end(), r.id);
        const auto index = at - m_ids.begin();
        m_ids.insert(at, r.id);
        m_values.insert(m_values.begin() + index * static_cast<long>(width()),
                        std::make_move_iterator(r.values.begin()), std::make_move_iterator(r.values.end()));
    }
    m_changeLog.clear();
    // A store that was empty before puts the cursor on the first record.
    m_current = current == 0
                    ? 0
                    : static_cast<size_t>(std::find(m_ids.begin(), m_ids.end(), current) - m_ids.begin());
    m_eof = false;
    emit recordsReset();
    emit currentChanged();
}

int ClientDataSet::ApplyUpdates(int32_t maxErrors) {
    m_lastApplyErrors.clear(); // an earlier call's errors are no answer to this one
    if (m_changeLog.empty())
        return 0;
    checkProvider();
    DataPacket delta;
    delta.fields = m_columns;
    delta.rows.reserve(m_changeLog.size());
    // Every logged change is a deletion, so row i of the delta is m_changeLog[i] with its original
    // values; an error's rowIndex maps back through this order.
    for (const Record& r : m_changeLog) {
        delta.rows.push_back(r.values);
        delta.changes.push_back(RowChange::Deleted);
    }
    Variant ownerData;
    int32_t errorCount = 0;
    const Variant result = appServer().AS_ApplyUpdates(m_providerName, Variant(delta.encode()), maxErrors,
                                                       errorCount, ownerData);
    const std::vector<provider::ApplyError> errors = provider::decodeApplyErrors(result);

    // A count with no itemised errors keeps every logged change as failed. Otherwise only rows
    // named by an in-range rowIndex stay: with 3 logged and an error at row 1, just the second
    // record remains.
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
    // The provider's own count, which need not equal the number of records kept.
    return errorCount;
}

int ClientDataSet::GetNextPacket() {
    // Closed, or at the provider's end: returns 0 without a request.
    if (!m_active || m_providerEOF)
        return 0;
    checkProvider();
    int32_t recsOut = 0;
    Variant params = m_params;
    const int32_t count = m_packetRecords;
    const Variant data = RequestRecordPacket(count, recsOut, 0, m_commandText, params);
    const int before = static_cast<int>(recordCount());
    AppendData(data, recsOut != count);
    // The records this packet added; 0 when it brought none.
    return static_cast<int>(recordCount()) - before;
}

void ClientDataSet::AppendData(const Variant& data, bool hitEOF) {
    FlatDataPacket packet = packetOf(data);
    // A closed data set is opened on the packet, which then must carry fields.
    if (!m_active) {
        if (packet.fields.empty())
            fail(QStringLiteral("The data packet has no fields"));
        load(std::move(packet));
        m_providerEOF = hitEOF;
        return;
    }
    // A packet without fields carries rows only and is taken as matching. One with fields must
    // have the same names in the same order, compared case-insensitively; nothing else about the
    // fields is compared.
    if (!packet.fields.empty()) {
        bool same = packet.fields.size() == m_columns.size();
        for (size_t i = 0; same && i < m_columns.size(); ++i)
            same = packet.fields[i].name.compare(m_columns[i].name, Qt::CaseInsensitive) == 0;
        if (!same)
            fail(QStringLiteral("The data packet's fields do not match the data set's fields"));
    }
    // Updated even when the packet brings no rows, so an empty last packet still ends fetching.
    m_providerEOF = hitEOF;
    if (packet.rowCount() == 0)
        return;
    // The cursor only moves when the store was empty; otherwise appended rows leave the current
    // record where it was.
    const bool wasEmpty = recordCount() == 0;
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
