#pragma once

#include "platform/dataset/AppServer.h"
#include "platform/dataset/DataPacket.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/Field.h"

#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace brenvik {

// Identifies a record of a client data set for as long as the record stays in the store; 0 is none.
using Bookmark = uint64_t;

// An in-memory data set fed by a provider of the application server. Opening asks the provider for
// a packet with metadata; the fields are made from that metadata and destroyed again by Close.
// Deleted records go to a change log that ApplyUpdates sends to the provider as a delta packet.
// Every request for records passes through the virtual RequestRecordPacket.
class ClientDataSet : public QObject {
    Q_OBJECT
public:
    using GetRecordsHook = std::function<void(Variant& ownerData)>;

    explicit ClientDataSet(QObject* owner = nullptr);
    ~ClientDataSet() override;

    QString Name() const { return objectName(); }
    void setName(const QString& name) { setObjectName(name); }
    const QString& ProviderName() const { return m_providerName; }
    void setProviderName(const QString& name) { m_providerName = name; }
    AppServer* RemoteServer() const { return m_remoteServer; }
    void setRemoteServer(AppServer* server) { m_remoteServer = server; }
    // Records asked for per request; -1 asks for all records in one packet.
    int32_t PacketRecords() const { return m_packetRecords; }
    void setPacketRecords(int32_t count) { m_packetRecords = count; }
    const QString& CommandText() const { return m_commandText; }
    void setCommandText(const QString& text) { m_commandText = text; }
    const Variant& Params() const { return m_params; }
    void setParams(const Variant& params) { m_params = params; }
    void setBeforeGetRecords(GetRecordsHook hook) { m_beforeGetRecords = std::move(hook); }
    void setAfterGetRecords(GetRecordsHook hook) { m_afterGetRecords = std::move(hook); }

    // Opening without a remote server or provider name, or with a packet that has no fields, raises
    // DataSetError and leaves the data set closed. Closing an opened data set discards its records
    // and change log and sends the provider the reset request (grReset); a failing reset request
    // raises after the data set is closed.
    void Open();
    void Close();
    bool Active() const { return m_active; }
    void setActive(bool active) { active ? Open() : Close(); }

    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    Field& Fields(int index) const;                // by position; out of range raises DataSetError
    Field* FindField(const QString& name) const;   // case-insensitive; nullptr when absent
    Field& FieldByName(const QString& name) const; // raises "<name>: Field '<field>' not found"

    // The cursor. A closed data set raises DataSetError from these, except Eof, which is true.
    void First();
    void Next(); // at the last record fetches the next packet when the provider has more
    bool Eof() const { return !m_active || m_eof; }
    int RecordCount() const;
    int RecNo() const; // 1-based; 0 when empty
    void setRecNo(int recNo);
    Bookmark GetBookmark() const;
    bool BookmarkValid(Bookmark bookmark) const;
    void GotoBookmark(Bookmark bookmark);
    // A value of any record, for views that do not move the cursor.
    const Variant& valueAt(int recordIndex, int column) const;

    // Removes every record, and the change log with them.
    void EmptyDataSet();
    // Deletes the current record into the change log; the cursor moves to the record that followed,
    // or to the new last record.
    void Delete();
    int ChangeCount() const { return static_cast<int>(m_changeLog.size()); }
    // Sends the change log as a delta packet and returns the provider's error count. Applied changes
    // leave the log; those the provider reports failed stay, with their messages in LastApplyErrors.
    // LastApplyErrors is emptied first: nothing to send, or a failed call, leaves it empty.
    int ApplyUpdates(int32_t maxErrors);
    const QStringList& LastApplyErrors() const { return m_lastApplyErrors; }
    // Makes the logged changes final in this data set without sending them: deleted records stay
    // deleted here, and a reload shows again whatever the provider still holds.
    void MergeChangeLog() { m_changeLog.clear(); }
    // Undoes the logged changes: each deleted record comes back where it stood, with its bookmark,
    // and the cursor stays on its record.
    void CancelUpdates();

    // The provider has sent its last record.
    bool ProviderEOF() const { return m_providerEOF; }
    // Fetches the next packet into the store; returns the number of records it brought.
    int GetNextPacket();
    // Adds a data packet (Variant bytes; Unassigned or Null for none) to the store; hitEOF marks the
    // provider's end of data. A closed data set is opened on the packet.
    void AppendData(const Variant& data, bool hitEOF);

    // Asks the remote server for a packet of records; fires the before- and after-get-records hooks
    // around the call and takes the returned parameters into Params.
    virtual Variant RequestRecordPacket(int32_t count, int32_t& recsOut, int32_t options,
                                        const QString& commandText, Variant& params);

signals:
    void opened();
    void closed();
    void fieldsAboutToChange(); // the field list, order or a shown property is about to change
    void fieldsChanged();
    void recordsAboutToBeReset(); // records are about to be replaced, added or removed in bulk
    void recordsReset();
    void recordAboutToBeDeleted(int recordIndex);
    void recordDeleted(int recordIndex);
    void currentChanged();

protected:
    void DoBeforeGetRecords(Variant& ownerData);
    void DoAfterGetRecords(Variant& ownerData);
    void UnpackParams(const Variant& params);
    // The remote server; raises DataSetError when none is set.
    AppServer& appServer() const;
    [[noreturn]] void fail(const QString& text) const;

private:
    friend class Field;
    struct Record {
        Bookmark id;
        std::vector<Variant> values;
    };
    void checkActive() const;
    void checkProvider() const;
    size_t recordCount() const { return m_ids.size(); }
    size_t width() const { return m_columns.size(); }
    void load(FlatDataPacket packet);
    void appendRows(FlatDataPacket& packet);
    void clearRecords();
    void moveField(Field& field, int index);
    int indexOf(const Field& field) const;
    void fieldChanging();
    void fieldChanged();

    QString m_providerName;
    AppServer* m_remoteServer = nullptr;
    int32_t m_packetRecords = -1;
    QString m_commandText;
    Variant m_params;
    GetRecordsHook m_beforeGetRecords;
    GetRecordsHook m_afterGetRecords;

    bool m_active = false;
    bool m_providerEOF = false;
    std::vector<PacketField> m_columns;           // the packet's fields, in the order of a record's values
    std::vector<std::unique_ptr<Field>> m_fields; // in display order
    // The records, stored compactly (nothing per record but its bookmark): record i holds
    // m_values[i × width() ... (i + 1) × width() - 1], and m_ids[i] is its bookmark.
    std::vector<Variant> m_values;
    std::vector<Bookmark> m_ids;
    std::vector<Record> m_changeLog; // deleted records with their original values
    QStringList m_lastApplyErrors;
    size_t m_current = 0;
    bool m_eof = true;
    Bookmark m_nextId = 1;
};

} // namespace brenvik
