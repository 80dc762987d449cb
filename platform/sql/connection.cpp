#include "platform/sql/connection.h"

#include "platform/sql/sql_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace sql {

namespace {

// Prepared statements kept per connection; beyond this the cache starts again (a program issues a
// bounded set of statement texts, so this only guards against an unexpected flood).
constexpr int kStatementCacheLimit = 256;

[[noreturn]] void rethrow(const SQLite::Exception &e)
{
    throw SqlError(QString::fromUtf8(e.what()), e.getExtendedErrorCode());
}

// Rowids kept per table and transaction, and commits kept: a watched list re-reads a few hundred
// rows at most, so more than that is as good as unknown.
constexpr std::size_t kKeptRowids = 256;
constexpr std::size_t kKeptCommits = 64;

std::atomic<quint64> connectionsMade {0};

bool isSchemaAction(int action)
{
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
        return true;
    default:
        return false;
    }
}

bool isInternal(const char *table)
{
    return qstrncmp(table, "sqlite_", 7) == 0;
}

SqlValue columnValue(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return SqlValue(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return SqlValue(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
        return SqlValue(QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, i));
        return SqlValue(QByteArray(data, sqlite3_column_bytes(stmt, i)));
    }
    default:
        return SqlValue();
    }
}

} // namespace

Connection::Connection(const QString &path, const OpenOptions &options)
    : _serial(++connectionsMade)
{
    // A folder that cannot be written is told apart before SQLite tries to put its side files
    // (journal, -wal, -shm) there: a side file left behind with the wrong mode would keep failing
    // after the user has mended the permissions.
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    const int writable = ::access(folderName.constData(), W_OK);
    const int why = errno;
    if (writable != 0 && why != ENOENT) {
        throw SqlError(
            QStringLiteral("folder not writable: %1 (%2)").arg(folder, QString::fromLocal8Bit(strerror(why))),
            SQLITE_READONLY, QStringLiteral("数据文件夹只读，无法写入：%1").arg(QDir::toNativeSeparators(folder)));
    }
    try {
        _db = std::make_unique<SQLite::Database>(
            path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
        // SQLite falls back to reading a file it may not write; nothing has touched the disk yet,
        // so this is the moment to say so.
        if (sqlite3_db_readonly(_db->getHandle(), "main") == 1) {
            _db.reset();
            throw SqlError(QStringLiteral("database opened read-only: %1").arg(path), SQLITE_READONLY,
                QStringLiteral("数据库文件只读，无法写入：%1").arg(QDir::toNativeSeparators(path)));
        }
        if (options.busyTimeoutMs > 0)
            _db->setBusyTimeout(options.busyTimeoutMs);
        if (options.wal)
            _db->exec("PRAGMA journal_mode=WAL");
        if (options.synchronousNormal)
            _db->exec("PRAGMA synchronous=NORMAL");
    } catch (const SQLite::Exception &e) {
        rethrow(e);
    }
    sqlite3_update_hook(_db->getHandle(), &Connection::onUpdate, this);
    sqlite3_commit_hook(_db->getHandle(), &Connection::onCommit, this);
    sqlite3_rollback_hook(_db->getHandle(), &Connection::onRollback, this);
    sqlite3_set_authorizer(_db->getHandle(), &Connection::onAuthorize, this);
}

Connection::~Connection()
{
    _statements.clear();
    if (_db) {
        sqlite3_update_hook(_db->getHandle(), nullptr, nullptr);
        sqlite3_commit_hook(_db->getHandle(), nullptr, nullptr);
        sqlite3_rollback_hook(_db->getHandle(), nullptr, nullptr);
        sqlite3_set_authorizer(_db->getHandle(), nullptr, nullptr);
    }
}

struct Connection::Statement
{
    sqlite3_stmt *stmt = nullptr;
    std::vector<QByteArray> rekeys; // tables whose rows it may move to another rowid
    bool schema = false; // it changes the schema
    ~Statement() { sqlite3_finalize(stmt); }
};

void Connection::fail(int rc) const
{
    throw SqlError(QString::fromUtf8(sqlite3_errmsg(_db->getHandle())),
        sqlite3_extended_errcode(_db->getHandle()) ? sqlite3_extended_errcode(_db->getHandle()) : rc);
}

std::shared_ptr<Connection::Statement> Connection::prepared(const QString &sql)
{
    auto it = _statements.find(sql);
    if (it != _statements.end()) {
        std::shared_ptr<Statement> s = *it;
        sqlite3_reset(s->stmt);
        sqlite3_clear_bindings(s->stmt);
        return s;
    }
    if (_statements.size() >= kStatementCacheLimit)
        _statements.clear();
    auto st = std::make_shared<Statement>();
    const QByteArray utf8 = sql.toUtf8();
    compile(*st, utf8.constData(), int(utf8.size()), nullptr);
    if (!st->stmt)
        throw SqlError(QStringLiteral("empty statement"), 0);
    return *_statements.insert(sql, std::move(st));
}

void Connection::compile(Statement &st, const char *sql, int size, const char **tail)
{
    // What the statement assigns and whether it changes the schema, as the authorizer sees it
    // compiled (with the triggers it fires).
    std::vector<AssignedColumn> outer = std::exchange(_assigned, {});
    const bool wasPreparing = std::exchange(_preparing, true);
    const bool outerSchema = std::exchange(_schemaInStatement, false);
    const int rc = sqlite3_prepare_v2(_db->getHandle(), sql, size, &st.stmt, tail);
    const std::vector<AssignedColumn> assigned = std::exchange(_assigned, std::move(outer));
    _preparing = wasPreparing;
    st.schema = std::exchange(_schemaInStatement, outerSchema);
    if (rc != SQLITE_OK)
        fail(rc);
    st.rekeys = rekeyedTables(assigned);
}

std::vector<QByteArray> Connection::rekeyedTables(const std::vector<AssignedColumn> &columns)
{
    std::vector<QByteArray> out;
    for (const AssignedColumn &a : columns) {
        if (std::find(out.begin(), out.end(), a.table) != out.end())
            continue;
        const char *type = nullptr;
        const char *collation = nullptr;
        int notNull = 0;
        int primaryKey = 0;
        int autoIncrement = 0;
        // SQLite answers for "rowid" and its other names too; a column it cannot find counts.
        const int rc
            = sqlite3_table_column_metadata(_db->getHandle(), a.schema.isEmpty() ? nullptr : a.schema.constData(),
                a.table.constData(), a.column.constData(), &type, &collation, &notNull, &primaryKey, &autoIncrement);
        if (rc != SQLITE_OK || primaryKey)
            out.push_back(a.table);
    }
    return out;
}

void Connection::beginRun(const Statement &st)
{
    for (const QByteArray &table : st.rekeys)
        markUnknown(table.constData());
    if (st.schema)
        _pendingSchema = true;
}

int Connection::step(Statement &st)
{
    std::vector<AssignedColumn> outer = std::exchange(_assigned, {});
    const bool wasCollecting = std::exchange(_collecting, true);
    const int rc = sqlite3_step(st.stmt);
    const std::vector<AssignedColumn> assigned = std::exchange(_assigned, std::move(outer));
    _collecting = wasCollecting;
    if (!assigned.empty())
        st.rekeys = rekeyedTables(assigned);
    return rc;
}

void Connection::expectParameters(sqlite3_stmt *stmt, qsizetype given)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != given)
        throw SqlError(QStringLiteral("%1 parameters expected, %2 given").arg(expected).arg(given), 0);
}

int Connection::stepToEnd(Statement &st)
{
    beginRun(st);
    int rc;
    while ((rc = step(st)) == SQLITE_ROW) { }
    sqlite3_reset(st.stmt);
    if (rc != SQLITE_DONE)
        fail(rc);
    return sqlite3_changes(_db->getHandle());
}

void Connection::bind(sqlite3_stmt *stmt, const QList<SqlValue> &args)
{
    expectParameters(stmt, args.size());
    for (int i = 0; i < args.size(); ++i) {
        const SqlValue &v = args.at(i);
        int rc = SQLITE_OK;
        if (const auto *n = v.integer()) {
            rc = sqlite3_bind_int64(stmt, i + 1, *n);
        } else if (const auto *d = v.real()) {
            rc = sqlite3_bind_double(stmt, i + 1, *d);
        } else if (const auto *s = v.text()) {
            const QByteArray utf8 = s->toUtf8();
            rc = sqlite3_bind_text(stmt, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else if (const auto *b = v.blob()) {
            rc = sqlite3_bind_blob(stmt, i + 1, b->constData(), int(b->size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(stmt, i + 1);
        }
        if (rc != SQLITE_OK)
            throw SqlError(QString::fromUtf8(sqlite3_errstr(rc)), rc);
    }
}

int Connection::execute(const QString &sql, const QList<SqlValue> &args)
{
    const std::shared_ptr<Statement> st = prepared(sql);
    bind(st->stmt, args);
    return stepToEnd(*st);
}

int Connection::execute(const QString &sql, const EncodedArgs &args)
{
    const std::shared_ptr<Statement> st = prepared(sql);
    sqlite3_stmt *s = st->stmt;
    expectParameters(s, args.size());
    // The texts stay where they are: the bindings are cleared before this returns.
    const auto cleared = qScopeGuard([s] { sqlite3_clear_bindings(s); });
    const char *bytes = args._bytes.constData();
    int rc = SQLITE_OK;
    for (int i = 0; i < int(args._slots.size()) && rc == SQLITE_OK; ++i) {
        const EncodedArgs::Slot &slot = args._slots[std::size_t(i)];
        switch (slot.kind) {
        case EncodedArgs::Kind::null:
            rc = sqlite3_bind_null(s, i + 1);
            break;
        case EncodedArgs::Kind::integer:
            rc = sqlite3_bind_int64(s, i + 1, slot.value);
            break;
        case EncodedArgs::Kind::text:
            rc = sqlite3_bind_text(s, i + 1, bytes + slot.value, slot.size, SQLITE_STATIC);
            break;
        }
    }
    if (rc != SQLITE_OK)
        throw SqlError(QString::fromUtf8(sqlite3_errstr(rc)), rc);
    return stepToEnd(*st);
}

void Connection::executeScript(const QString &sql)
{
    // One statement after another, each compiled and stepped as any other, so that the writes of a
    // script are told of as precisely as those of a single statement.
    const QByteArray utf8 = sql.toUtf8();
    const char *at = utf8.constData();
    const char *const end = at + utf8.size();
    while (at < end) {
        Statement st;
        const char *tail = end;
        compile(st, at, int(end - at), &tail);
        at = tail;
        if (st.stmt)
            stepToEnd(st);
    }
}

void Connection::forEachRow(
    const QString &sql, const QList<SqlValue> &args, const std::function<void(const Row &)> &onRow)
{
    const std::shared_ptr<Statement> st = prepared(sql);
    sqlite3_stmt *stmt = st->stmt;
    bind(stmt, args);
    std::shared_ptr<const QStringList> names;
    const int n = sqlite3_column_count(stmt);
    beginRun(*st);
    int rc;
    try {
        while ((rc = step(*st)) == SQLITE_ROW) {
            if (!names) {
                QStringList list;
                list.reserve(n);
                for (int i = 0; i < n; ++i)
                    list.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
                names = std::make_shared<const QStringList>(std::move(list));
            }
            QList<SqlValue> values;
            values.reserve(n);
            for (int i = 0; i < n; ++i)
                values.append(columnValue(stmt, i));
            onRow(Row(names, std::move(values)));
        }
    } catch (...) {
        sqlite3_reset(stmt);
        throw;
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        fail(rc);
}

int RowCursor::columnCount() const
{
    return sqlite3_column_count(_stmt);
}
QString RowCursor::name(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(_stmt, index));
}
int RowCursor::indexOf(QStringView name) const
{
    const int n = columnCount();
    for (int i = 0; i < n; ++i) {
        if (QString::fromUtf8(sqlite3_column_name(_stmt, i)) == name)
            return i;
    }
    return -1;
}
bool RowCursor::isNull(int index) const
{
    return sqlite3_column_type(_stmt, index) == SQLITE_NULL;
}
bool RowCursor::isInteger(int index) const
{
    return sqlite3_column_type(_stmt, index) == SQLITE_INTEGER;
}
bool RowCursor::isText(int index) const
{
    return sqlite3_column_type(_stmt, index) == SQLITE_TEXT;
}
RowCursor::Cell RowCursor::cell(int index) const
{
    // The column's value object is read in place; that is safe because only the worker thread ever
    // touches the connection.
    sqlite3_value *v = sqlite3_column_value(_stmt, index);
    Cell c;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        c.type = Type::integer;
        c.integer = sqlite3_value_int64(v);
        break;
    case SQLITE_TEXT: {
        c.type = Type::text;
        // The text first, then its length: asking for the length first may measure another encoding.
        const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
        c.utf8 = QByteArrayView(t, sqlite3_value_bytes(v));
        break;
    }
    case SQLITE_FLOAT:
        c.type = Type::real;
        break;
    case SQLITE_BLOB:
        c.type = Type::blob;
        break;
    default:
        break;
    }
    return c;
}
qint64 RowCursor::integer(int index) const
{
    return sqlite3_column_int64(_stmt, index);
}
QString RowCursor::text(int index) const
{
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(_stmt, index));
    return QString::fromUtf8(t, sqlite3_column_bytes(_stmt, index));
}
SqlValue RowCursor::value(int index) const
{
    return columnValue(_stmt, index);
}

void Connection::forEachCursor(
    const QString &sql, const QList<SqlValue> &args, const std::function<void(const RowCursor &)> &onRow)
{
    const std::shared_ptr<Statement> st = prepared(sql);
    sqlite3_stmt *stmt = st->stmt;
    bind(stmt, args);
    const RowCursor cursor(stmt);
    beginRun(*st);
    int rc;
    try {
        while ((rc = step(*st)) == SQLITE_ROW)
            onRow(cursor);
    } catch (...) {
        sqlite3_reset(stmt);
        throw;
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        fail(rc);
}

QList<Row> Connection::select(const QString &sql, const QList<SqlValue> &args)
{
    QList<Row> rows;
    forEachRow(sql, args, [&rows](const Row &r) { rows.append(r); });
    return rows;
}

std::optional<Row> Connection::selectFirst(const QString &sql, const QList<SqlValue> &args)
{
    auto rows = select(sql, args);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

qint64 Connection::lastInsertRowId() const
{
    return _db->getLastInsertRowid();
}

int Connection::changes() const
{
    return _db->getChanges();
}

bool Connection::inTransaction() const
{
    return sqlite3_get_autocommit(_db->getHandle()) == 0;
}

int Connection::userVersion()
{
    const auto row = selectFirst(QStringLiteral("PRAGMA user_version;"));
    return row ? int(row->at(0).toInteger()) : 0;
}

void Connection::setUserVersion(int version)
{
    // A pragma takes no parameters; the text is built from an integer only.
    executeScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool Connection::tableExists(const QString &table)
{
    const auto row
        = selectFirst(QStringLiteral("SELECT COUNT(*) AS c FROM sqlite_master WHERE type='table' AND name=?"), {table});
    return row && row->at(0).toInteger() > 0;
}

QStringList Connection::columnNames(const QString &table)
{
    QStringList out;
    for (const Row &r : select(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
        out.append(r.at(0).toText());
    return out;
}

QSet<QString> Connection::takeWritten()
{
    return std::exchange(_written, {});
}

CommitMark Connection::commitMark()
{
    if (inTransaction())
        return {};
    CommitMark mark;
    mark.connection = _serial;
    mark.commit = _committed;
    forEachCursor(QStringLiteral("SELECT (SELECT data_version FROM pragma_data_version), "
                                 "(SELECT schema_version FROM pragma_schema_version)"),
        {}, [&mark](const RowCursor &row) {
            mark.dataVersion = row.integer(0);
            mark.schemaVersion = row.integer(1);
        });
    return mark;
}

WrittenSince Connection::writtenSince(const CommitMark &mark, const QString &table, std::size_t most)
{
    WrittenSince out;
    out.now = commitMark();
    const CommitMark &now = out.now;
    if (!now.connection || mark.connection != now.connection || mark.dataVersion != now.dataVersion
        || mark.schemaVersion != now.schemaVersion || mark.commit > now.commit)
        return out;
    std::vector<qint64> rowids;
    if (mark.commit < now.commit) {
        if (_commits.empty() || _commits.front().number > mark.commit + 1)
            return out;
        const QByteArray name = table.toUtf8();
        for (const Commit &commit : _commits) {
            if (commit.number <= mark.commit)
                continue;
            if (commit.schema)
                return out;
            for (const TableWrites &w : commit.tables) {
                if (qstricmp(w.table.constData(), name.constData()) != 0)
                    continue;
                if (w.unknown)
                    return out;
                rowids.insert(rowids.end(), w.rowids.begin(), w.rowids.end());
            }
        }
        std::sort(rowids.begin(), rowids.end());
        rowids.erase(std::unique(rowids.begin(), rowids.end()), rowids.end());
        if (rowids.size() > most)
            return out;
    }
    out.rowids = std::move(rowids);
    return out;
}

std::optional<ColumnMetadata> Connection::columnMetadata(const QString &table, const QString &column)
{
    const QByteArray t = table.toUtf8();
    const QByteArray c = column.toUtf8();
    const char *type = nullptr;
    const char *collation = nullptr;
    int notNull = 0;
    int primaryKey = 0;
    int autoIncrement = 0;
    if (sqlite3_table_column_metadata(_db->getHandle(), "main", t.constData(), c.constData(), &type, &collation,
            &notNull, &primaryKey, &autoIncrement)
        != SQLITE_OK)
        return std::nullopt;
    return ColumnMetadata {
        QString::fromUtf8(type ? type : ""), QString::fromUtf8(collation ? collation : ""), primaryKey != 0};
}

sqlite3 *Connection::handle() const
{
    return _db->getHandle();
}

Connection::TableWrites &Connection::pendingOf(const char *table)
{
    for (TableWrites &w : _pending) {
        if (qstricmp(w.table.constData(), table) == 0)
            return w;
    }
    _pending.push_back({QByteArray(table), {}, false});
    return _pending.back();
}

void Connection::markUnknown(const char *table)
{
    TableWrites &w = pendingOf(table);
    w.unknown = true;
    w.rowids = {};
}

void Connection::onUpdate(void *self, int, const char *db, const char *table, long long rowid)
{
    auto &c = *static_cast<Connection *>(self);
    TableWrites &w = c.pendingOf(table);
    if (w.unknown)
        return;
    // A table of the same name in another schema is not the one a list of the main schema reads.
    if (qstrcmp(db, "main") != 0 || w.rowids.size() >= kKeptRowids) {
        w.unknown = true;
        w.rowids = {};
        return;
    }
    w.rowids.push_back(rowid);
}

int Connection::onCommit(void *self)
{
    // Should the commit fail after this, the rows count as written all the same: a reader re-reads
    // them for nothing, which is safe; a row left out would not be.
    auto &c = *static_cast<Connection *>(self);
    if (c._pending.empty() && !c._pendingSchema)
        return 0;
    Commit commit;
    commit.number = ++c._committed;
    commit.tables = std::exchange(c._pending, {});
    commit.schema = std::exchange(c._pendingSchema, false);
    for (const TableWrites &w : commit.tables)
        c._written.insert(QString::fromUtf8(w.table));
    c._commits.push_back(std::move(commit));
    if (c._commits.size() > kKeptCommits)
        c._commits.erase(c._commits.begin());
    return 0;
}

void Connection::onRollback(void *self)
{
    auto &c = *static_cast<Connection *>(self);
    c._pending.clear();
    c._pendingSchema = false;
}

// The update hook does not see a DELETE without WHERE (SQLite clears the table in one step). Telling
// the authorizer to "ignore" the delete keeps the delete but turns that shortcut off, so every write
// reaches the hook and watchers of the table hear of it.
// DROP TABLE asks for the same permission on the table it drops, and "ignore" would quietly keep
// the table, so the delete that follows a drop of that table is allowed as it is.
//
// The hook tells of a row whose rowid an UPDATE changes only under its new rowid, so the columns
// each UPDATE assigns are noted: compiled here, the statement keeps the tables whose key it may
// rewrite; compiled anew by SQLite as it steps (after a change of the schema), its writes to the
// table count as unknown at once, before anything commits.
int Connection::onAuthorize(void *self, int action, const char *first, const char *second, const char *db, const char *)
{
    auto &c = *static_cast<Connection *>(self);
    if (action == SQLITE_DROP_TABLE || action == SQLITE_DROP_TEMP_TABLE) {
        c._dropping = first ? QByteArray(first) : QByteArray();
        if (c._preparing)
            c._schemaInStatement = true;
        else
            c._pendingSchema = true;
        return SQLITE_OK;
    }
    if (action == SQLITE_DELETE && first) {
        const bool partOfDrop = c._dropping == first;
        c._dropping.clear();
        if (partOfDrop || isInternal(first))
            return SQLITE_OK;
        return SQLITE_IGNORE;
    }
    if (action == SQLITE_UPDATE && first && second && !isInternal(first)) {
        if (c._preparing || c._collecting)
            c._assigned.push_back({QByteArray(db ? db : ""), QByteArray(first), QByteArray(second)});
        if (!c._preparing)
            c.markUnknown(first);
        return SQLITE_OK;
    }
    if (isSchemaAction(action)) {
        if (c._preparing)
            c._schemaInStatement = true;
        else
            c._pendingSchema = true;
    }
    return SQLITE_OK;
}

} // namespace sql
