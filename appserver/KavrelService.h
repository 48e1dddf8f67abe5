#pragma once

#include "appserver/ClientSessions.h"
#include "appserver/FaultSwitches.h"
#include "appserver/FileIdentity.h"
#include "appserver/Note.h"
#include "appserver/ProviderRegistry.h"
#include "platform/dataset/DataPacket.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

namespace brenvik::appserver {

class AppDatabase;

// Who makes a call: the connection it came on and the client it belongs to. A client is its address
// and the key of its greeting, the same on each of its connections: its login, its database and its
// providers hang on the client, so they survive a reconnect, and reach no other program or machine.
struct Caller {
    quint64 connectionId = 0;
    QString client;
};

// How much the server keeps for its clients.
struct ServiceOptions {
    ProviderLimits providers;
    ProviderRegistry::Clock providerClock; // empty: the steady clock
    qint64 loginExpirySeconds = 7LL * 24 * 3600;
    int maxLogins = 10000;
    // Whether Admin.SetFault switches faults (test servers); off, any client of this computer could
    // otherwise refuse every login or spoil every reply.
    bool faultSwitches = true;
    // Logs what clients can make happen at any rate, under a kind to sum it up by; empty: a line each.
    Note note;
};

// The methods of the server module TrdmKavrel that this server answers, over its SQLite data.
// Every failure raises brenvik::Exception with a clear text. Used from one thread.
class KavrelService {
public:
    KavrelService(const QString& databasePath, FaultSwitches& faults, const ServiceOptions& options = {});
    ~KavrelService();

    // The databases clients name (SetDBCustomConnection, TestDbConnection) may be kept locked by another
    // program: opening or testing one waits for no lock, and a statement on one waits this long at most
    // (ms), so that one client's file never holds the others up for long.
    static constexpr int kClientDatabaseBusyMs = 250;
    // Client databases open at once, and how long one that no provider is prepared on stays open unused
    // (ms); a closed one is opened again at its next use.
    static constexpr int kMaxOpenClientDatabases = 32;
    static constexpr qint64 kClientDatabaseIdleMs = 60 * 1000;

    AppDatabase& mainDatabase() { return *m_main; }
    ProviderRegistry& providers() { return m_providers; }
    // Drops the providers, ends the logins and closes the client databases left unused for their time.
    void expireUnused();
    int openClientDatabases() const { return static_cast<int>(m_custom.size()); }

    // Whether the caller's client has logged in (on this connection or an earlier one).
    bool loggedIn(const Caller& caller);
    // Raises unless the caller's client has logged in; what names the refused call.
    void requireLogin(const Caller& caller, const QString& what);

    // 0: accepted. -4: user name or password empty, company or business group unknown or not of that
    // company. -1: unknown user or wrong password. -5: the user is not active. A login refusal switched on
    // answers its own code.
    int32_t LogIn(const Caller& caller, const QString& userName, const QString& password,
                  const QString& bGroup, const QString& company, const QString& language,
                  QString& outUserRights, Variant& inExtraParams, Variant& outConfSettings);
    // 1 and the text, or 0 and an empty text for an unknown constant.
    int32_t GetConstant(const Caller& caller, const QString& constantId, const QString& language,
                        QString& outResult);
    // 1 when a row of the table matches the filter: resultValues is then the one field's value or an array
    // of the fields' values in the order asked. 0 (and Null) when none matches. The id and returnAll are
    // not used: the first matching row answers.
    int32_t RequestValue(const Caller& caller, int32_t id, const QString& tableName,
                         const QString& requestFields, const Variant& filter, Variant& resultValues,
                         bool returnAll);
    // A new provider's name in providerName; returns 1.
    int32_t CreateDynamicProvider(const Caller& caller, QString& providerName, bool isRemoteCDS);
    // Prepares the provider with data set dsIndex (0 or more) of form formId, or with query formId when
    // dsIndex is -1, filtered and ordered; fieldDescr gets the Field descriptors when returnFldDescr is 1
    // (else Null). varParams is not used. Returns 1. A provider made for this client and since dropped
    // for idleness is made anew.
    int32_t RequestData(const Caller& caller, int32_t formId, int32_t dsIndex, const QString& providerName,
                        const Variant& filter, const QString& orderCls, const Variant& varParams,
                        Variant& fieldDescr, int32_t returnFldDescr);
    // isCustom 1: the client's calls, on this connection and its later ones, use the database the string
    // names (see ConnectionString); -1 when it names none. Otherwise back to the server's own database; 0.
    int32_t SetDBCustomConnection(const Caller& caller, const QString& connStr, int8_t isCustom);
    // The string that names the database the connection uses.
    QString GetConnectionString(const Caller& caller);
    // True when the string names a database of this server; else False and the reason. The file is only
    // read.
    bool TestDbConnection(const Caller& caller, const QString& conString, QString& errMsg);
    // True unless a connection-check fault is switched on.
    bool CheckConnection(const Caller& caller);

    // Provider calls (the record request and the update request of a client data set).
    DataPacket GetRecords(const Caller& caller, const QString& providerName, int32_t count, int32_t& recsOut,
                          int32_t options);
    std::vector<provider::ApplyError> ApplyUpdates(const Caller& caller, const QString& providerName,
                                                   const DataPacket& delta, int32_t maxErrors,
                                                   int32_t& errorCount);

private:
    int32_t checkLogin(const Caller& caller, const QString& userName, const QString& password,
                       const QString& bGroup, const QString& company, const QString& language,
                       QString& outUserRights, Variant& inExtraParams, Variant& outConfSettings);
    AppDatabase& databaseOf(const Caller& caller);
    // The client's calls use this database file from now on (empty: the server's own).
    void choose(const Caller& caller, const QString& file);
    AppDatabase& database(const QString& path);
    // The database of the file at path when the server has it open already (its own or a client's),
    // else nothing, with the file in file. Raises when there is no regular file there, and when this
    // process has that file open as anything else.
    AppDatabase* openedAlready(const QString& path, FileIdentity& file);
    // Closes the client databases unused for idleMs that no provider is prepared on, the least
    // recently used first, until at most keep are open.
    void closeUnusedDatabases(qint64 idleMs, size_t keep);

    struct ClientDatabase {
        std::unique_ptr<AppDatabase> db;
        qint64 lastUsed = 0;
    };

    FaultSwitches& m_faults;
    Note m_note;
    std::unique_ptr<AppDatabase> m_main;
    FileIdentity m_mainFile;
    QString m_dataFolder;
    std::map<FileIdentity, ClientDatabase> m_custom;
    QElapsedTimer m_uptime;
    ClientSessions m_sessions;
    ProviderRegistry m_providers;
};

} // namespace brenvik::appserver
