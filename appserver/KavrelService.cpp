/*
 * Answers the TrdmKavrel calls over SQLite. Each call finds its database through the client's
 * session: an empty name means the server's own file, anything else is a file name in the data
 * folder. Client databases stay open in a map keyed by file identity, up to
 * kMaxOpenClientDatabases, and idle ones are closed least recently used first. Logins and database
 * choices live in m_sessions and providers in m_providers, both keyed by client. Changing a
 * client's database drops its providers.
 */
#include "appserver/KavrelService.h"

#include "appserver/AppDatabase.h"
#include "appserver/ColumnSet.h"
#include "appserver/ConditionFilter.h"
#include "appserver/ConnectionString.h"
#include "appserver/FieldDescriptors.h"
#include "appserver/QueryDefinition.h"
#include "appserver/Schema.h"
#include "appserver/SqlValue.h"
#include "platform/wire/NotLoggedIn.h"

#include "platform/core/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <algorithm>

namespace brenvik::appserver {

namespace {

constexpr int32_t kLoginAccepted = 0;
constexpr int32_t kLoginInvalid = -1;
constexpr int32_t kLoginDataIncorrect = -4;
constexpr int32_t kUserNotActive = -5;

} // namespace

// Members are built in declaration order, and this relies on it: m_sessions takes *m_main and
// m_note, which are made before it. m_mainFile falls back to a default FileIdentity when the file
// cannot be identified.
KavrelService::KavrelService(const QString& databasePath, FaultSwitches& faults,
                             const ServiceOptions& options)
    : m_faults(faults), m_note(noteOrLine(options.note)),
      m_main(std::make_unique<AppDatabase>(databasePath, AppDatabase::OpenMode::CreateIfMissing)),
      m_mainFile(identityOf(m_main->path()).value_or(FileIdentity{})),
      m_dataFolder(QFileInfo(m_main->path()).absolutePath()),
      m_sessions(*m_main, options.loginExpirySeconds, options.maxLogins, {}, m_note),
      m_providers(options.providers, options.providerClock) {
    m_uptime.start();
}

KavrelService::~KavrelService() = default;

// Providers expire first, so a database whose last provider has just gone can be closed in the
// same pass.
void KavrelService::expireUnused() {
    m_providers.expire();
    closeUnusedDatabases(kClientDatabaseIdleMs, 0);
    m_sessions.expire();
}

void KavrelService::closeUnusedDatabases(qint64 idleMs, size_t keep) {
    // Candidates are collected first and erased afterwards, because erasing from a std::map leaves
    // the other iterators valid. Example: with keep 31, 32 open and three closable, only the one
    // used longest ago is erased before the size check stops the loop. Databases in use or used
    // within idleMs are never closed.
    std::vector<std::map<FileIdentity, ClientDatabase>::iterator> closable;
    for (auto it = m_custom.begin(); it != m_custom.end(); ++it)
        if (!it->second.db->inUse() && m_uptime.elapsed() - it->second.lastUsed >= idleMs)
            closable.push_back(it);
    std::sort(closable.begin(), closable.end(),
              [](const auto& a, const auto& b) { return a->second.lastUsed < b->second.lastUsed; });
    for (const auto& it : closable) {
        if (m_custom.size() <= keep)
            break;
        m_custom.erase(it);
    }
}

bool KavrelService::loggedIn(const Caller& caller) {
    return m_sessions.loggedIn(caller.client);
}

void KavrelService::requireLogin(const Caller& caller, const QString& what) {
    if (!loggedIn(caller))
        throw wire::NotLoggedIn(
            QStringLiteral("%1 is refused: this client has not logged in to the server").arg(what));
}

// Any name but the empty one is joined to the data folder and goes through database(), which
// checks the file again on every call.
AppDatabase& KavrelService::databaseOf(const Caller& caller) {
    const QString file = m_sessions.database(caller.client);
    return file.isEmpty() ? *m_main : database(QDir(m_dataFolder).filePath(file));
}

// Because identityOf does not follow links, a link at path is refused as no regular file.
AppDatabase* KavrelService::openedAlready(const QString& path, FileIdentity& file) {
    const QString name = QFileInfo(path).fileName();
    bool regular = false;
    const std::optional<FileIdentity> found = identityOf(path, &regular);
    if (!found)
        throw Exception(QStringLiteral("Database file %1 does not exist").arg(name));
    if (!regular)
        throw Exception(QStringLiteral("%1 is not a database file").arg(name));
    file = *found;
    // By the file, not its name: a link or another spelling leads to the same one.
    if (file == m_mainFile)
        return m_main.get();
    const auto it = m_custom.find(file);
    if (it != m_custom.end())
        return it->second.db.get();
    // Its "-wal", "-shm" or "-journal", or anything else this process has open: opened again and closed,
    // the process would lose its locks on it, and another program its data.
    if (heldByThisProcess(file))
        throw Exception(
            QStringLiteral("\"%1\" is a file this server has open, not a database to open again").arg(name));
    return nullptr;
}

AppDatabase& KavrelService::database(const QString& path) {
    FileIdentity file;
    if (AppDatabase* db = openedAlready(path, file)) {
        if (db != m_main.get())
            m_custom.at(file).lastUsed = m_uptime.elapsed();
        return *db;
    }
    // room is one below the cap so that the new file fits. With 32 open, idle-or-not unused ones
    // (idleMs 0) are closed down to 31. If all 32 are in use, the open is refused.
    const size_t room = kMaxOpenClientDatabases - 1;
    if (m_custom.size() > room)
        closeUnusedDatabases(0, room);
    if (m_custom.size() > room)
        throw Exception(QStringLiteral("The server has %1 databases open for its clients, each in use; "
                                       "try again later")
                            .arg(kMaxOpenClientDatabases));
    // The busy timeout limits how long each statement waits for another program's lock. opened is
    // taken before the move into the map, which empties db.
    auto db = std::make_unique<AppDatabase>(path, AppDatabase::OpenMode::ExistingOnly, 0, file);
    db->setBusyTimeout(kClientDatabaseBusyMs);
    AppDatabase& opened = *db;
    m_custom.emplace(file, ClientDatabase{std::move(db), m_uptime.elapsed()});
    return opened;
}

int32_t KavrelService::LogIn(const Caller& caller, const QString& userName, const QString& password,
                             const QString& bGroup, const QString& company, const QString& language,
                             QString& outUserRights, Variant& inExtraParams, Variant& outConfSettings) {
    const int32_t result = checkLogin(caller, userName, password, bGroup, company, language, outUserRights,
                                      inExtraParams, outConfSettings);
    // A refused login ends the client's earlier one: it is no longer who it was.
    if (result == kLoginAccepted)
        m_sessions.logIn(caller.client);
    else
        m_sessions.logOut(caller.client);
    return result;
}

int32_t KavrelService::checkLogin(const Caller& caller, const QString& userName, const QString& password,
                                  const QString& bGroup, const QString& company, const QString& /*language*/,
                                  QString& outUserRights, Variant& /*inExtraParams*/,
                                  Variant& outConfSettings) {
    // Outputs are reset first, so every early return leaves them empty and Null.
    outUserRights.clear();
    outConfSettings = Variant::null();
    // A switched-on refusal answers before any database read, whatever the credentials.
    if (const std::optional<int> refusal = m_faults.loginRefusal())
        return *refusal;

    AppDatabase& db = databaseOf(caller);
    bool companyOk = false;
    bool groupOk = false;
    // Both ids must parse as whole numbers after trimming: " 1 " gives 1, while "" or "A" gives
    // -4. The user name is trimmed, but the password is not.
    const int companyId = company.trimmed().toInt(&companyOk);
    const int groupId = bGroup.trimmed().toInt(&groupOk);
    if (userName.trimmed().isEmpty() || password.isEmpty() || !companyOk || !groupOk)
        return kLoginDataIncorrect;
    if (db.scalar(QStringLiteral("SELECT 1 FROM BusinessGroups WHERE Id = ? AND Comp_Id = ?"),
                  {groupId, companyId})
            .isNull())
        return kLoginDataIncorrect;

    QSqlQuery user =
        db.run(QStringLiteral("SELECT Password, Active FROM Users WHERE UserName = ?"), {userName.trimmed()});
    // The comparison ignores case, so a stored hex digest matches the same digest in capitals. An
    // unknown name and a wrong password both answer -1, before Active is checked.
    if (!user.next() || user.value(0).toString().compare(password, Qt::CaseInsensitive) != 0)
        return kLoginInvalid;
    if (user.value(1).toInt() == 0)
        return kUserNotActive;
    return kLoginAccepted;
}

int32_t KavrelService::GetConstant(const Caller& caller, const QString& constantId, const QString& language,
                                   QString& outResult) {
    // A null result, such as no such constant for that language, gives 0 and, through toString, an
    // empty text.
    const QVariant text = databaseOf(caller).scalar(
        QStringLiteral("SELECT Value FROM Constants WHERE ConstantId = ? AND Language = ?"),
        {constantId, language});
    outResult = text.toString();
    return text.isNull() ? 0 : 1;
}

int32_t KavrelService::RequestValue(const Caller& caller, int32_t /*id*/, const QString& tableName,
                                    const QString& requestFields, const Variant& filter,
                                    Variant& resultValues, bool /*returnAll*/) {
    AppDatabase& db = databaseOf(caller);
    QString table;
    // Only tables that readableTables lists can be read. The name is matched without case, and the
    // database's own spelling goes into the SQL.
    for (const QString& name : db.readableTables()) {
        if (name.compare(tableName.trimmed(), Qt::CaseInsensitive) == 0)
            table = name;
    }
    if (table.isEmpty())
        throw Exception(QStringLiteral("Unknown table \"%1\"").arg(tableName));

    const ColumnSet columns(db.columns(table), {table});
    QStringList selected;
    // Each comma-separated name goes through columns.resolve and is quoted. Filter values are
    // bound, not written into the SQL text.
    for (const QString& field : requestFields.split(QLatin1Char(',')))
        selected << ColumnSet::quote(columns.resolve(field));
    const ConditionFilter where = ConditionFilter::build(filter, columns);

    QSqlQuery row =
        db.run(QStringLiteral("SELECT %1 FROM %2%3 LIMIT 1")
                   .arg(selected.join(QLatin1String(", ")), ColumnSet::quote(table), where.whereClause()),
               where.binds);
    if (!row.next()) {
        resultValues = Variant::null();
        return 0;
    }
    // One field asked for gives its bare value; "Id, Name" gives a two-element array in that
    // order.
    if (selected.size() == 1) {
        resultValues = fromSqlValue(row.value(0));
    } else {
        std::vector<Variant> values;
        for (int i = 0; i < selected.size(); ++i)
            values.push_back(fromSqlValue(row.value(i)));
        resultValues = Variant::arrayOf(std::move(values));
    }
    return 1;
}

int32_t KavrelService::CreateDynamicProvider(const Caller& caller, QString& providerName,
                                             bool /*isRemoteCDS*/) {
    providerName = m_providers.create(caller.client)->name();
    return 1;
}

int32_t KavrelService::RequestData(const Caller& caller, int32_t formId, int32_t dsIndex,
                                   const QString& providerName, const Variant& filter,
                                   const QString& orderCls, const Variant& /*varParams*/, Variant& fieldDescr,
                                   int32_t returnFldDescr) {
    fieldDescr = Variant::null();
    // The agent asks for its queue's provider afresh at each refresh, even after a night without one.
    std::shared_ptr<Provider> provider = m_providers.useOrRemake(providerName, caller.client);
    AppDatabase& db = databaseOf(caller);
    if (dsIndex < -1)
        throw Exception(QStringLiteral("Invalid data set index %1").arg(dsIndex));
    // -1 reads query formId itself; 0 and above read data set dsIndex of form formId.
    const QueryDefinition query =
        dsIndex == -1 ? QueryDefinition::byId(db, formId) : QueryDefinition::forForm(db, formId, dsIndex);
    provider->prepare(db, query, filter, orderCls);
    // Origins need the base table to be found by findTable; otherwise every descriptor's origin is
    // empty.
    if (returnFldDescr == 1) {
        const std::optional<QString> base =
            query.baseTable.isEmpty() ? std::nullopt : db.findTable(query.baseTable);
        fieldDescr = fieldDescriptors(query, provider->fields(), base ? db.columns(*base) : QStringList());
    }
    return 1;
}

int32_t KavrelService::SetDBCustomConnection(const Caller& caller, const QString& connStr, int8_t isCustom) {
    // Any isCustom but 1 goes back to the server's own database.
    if (isCustom != 1) {
        choose(caller, {});
        return 0;
    }
    try {
        AppDatabase& db = database(ConnectionString::databaseFile(connStr, m_dataFolder));
        // The server's own file is stored as empty and any other by file name only, so later calls
        // resolve it against m_dataFolder.
        choose(caller, &db == m_main.get() ? QString() : QFileInfo(db.path()).fileName());
        return 0;
    } catch (const Exception& e) {
        m_note("database choices refused", QStringLiteral("SetDBCustomConnection refused: ") + e.Message());
        return -1;
    }
}

void KavrelService::choose(const Caller& caller, const QString& file) {
    // What was read under a login goes with it.
    if (m_sessions.setDatabase(caller.client, file))
        m_providers.dropAllOf(caller.client);
}

QString KavrelService::GetConnectionString(const Caller& caller) {
    return ConnectionString::forDatabase(databaseOf(caller).path());
}

bool KavrelService::TestDbConnection(const Caller& /*caller*/, const QString& conString, QString& errMsg) {
    errMsg.clear();
    try {
        const QString path = ConnectionString::databaseFile(conString, m_dataFolder);
        // One the server has open was checked when it was opened.
        FileIdentity file;
        if (openedAlready(path, file))
            return true;
        // A read-only probe that closes at the end of this scope. It only shows the file opens and
        // leaves the client's choice as it was.
        AppDatabase probe(path, AppDatabase::OpenMode::ReadOnly, 0, file);
        return true;
    } catch (const Exception& e) {
        errMsg = e.Message();
        return false;
    }
}

bool KavrelService::CheckConnection(const Caller& /*caller*/) {
    return !m_faults.takeConnectionCheckFailure();
}

// Takes the provider with use, not useOrRemake as RequestData does.
DataPacket KavrelService::GetRecords(const Caller& caller, const QString& providerName, int32_t count,
                                     int32_t& recsOut, int32_t /*options*/) {
    // Every request reads afresh, so a reset request has nothing to reset.
    return m_providers.use(providerName, caller.client)->getRecords(count, recsOut);
}

std::vector<provider::ApplyError> KavrelService::ApplyUpdates(const Caller& caller,
                                                              const QString& providerName,
                                                              const DataPacket& delta, int32_t maxErrors,
                                                              int32_t& errorCount) {
    // Reset before applyUpdates gets it, so a call that raises leaves it at 0.
    errorCount = 0;
    return m_providers.use(providerName, caller.client)->applyUpdates(delta, maxErrors, errorCount);
}

} // namespace brenvik::appserver
