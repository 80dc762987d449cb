#include "platform/sql/connection.h"

#include "platform/sql/sql_error.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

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

// The update hook does not see a DELETE without WHERE (SQLite clears the table in one step). Telling
// the authorizer to "ignore" the delete keeps the delete but turns that shortcut off, so every write
// reaches the hook and watchers of the table hear of it.
// DROP TABLE asks for the same permission on the table it drops, and "ignore" would quietly keep
// the table, so the delete that follows a drop of that table is allowed as it is.
int authorize(void *state, int action, const char *table, const char *, const char *, const char *)
{
    auto &dropping = *static_cast<QByteArray *>(state);
    if (action == SQLITE_DROP_TABLE || action == SQLITE_DROP_TEMP_TABLE) {
        dropping = table ? QByteArray(table) : QByteArray();
        return SQLITE_OK;
    }
    if (action == SQLITE_DELETE && table) {
        const bool partOfDrop = dropping == table;
        dropping.clear();
        if (partOfDrop || qstrncmp(table, "sqlite_", 7) == 0)
            return SQLITE_OK;
        return SQLITE_IGNORE;
    }
    return SQLITE_OK;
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
{
    // A folder that cannot be written is told apart before SQLite tries to put its side files
    // (journal, -wal, -shm) there: a side file left behind with the wrong mode would keep failing
    // after the user has mended the permissions.
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    const int writable = ::access(folderName.constData(), W_OK);
    const int why = errno;
    if (writable != 0 && why != ENOENT) {
        throw SqlError(QStringLiteral("folder not writable: %1 (%2)").arg(folder, QString::fromLocal8Bit(strerror(why))),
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
    sqlite3_rollback_hook(_db->getHandle(), &Connection::onRollback, this);
    sqlite3_set_authorizer(_db->getHandle(), &authorize, &_authorizerState);
}

Connection::~Connection()
{
    _statements.clear();
    if (_db) {
        sqlite3_update_hook(_db->getHandle(), nullptr, nullptr);
        sqlite3_rollback_hook(_db->getHandle(), nullptr, nullptr);
    }
}

struct Connection::Statement
{
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

void Connection::fail(int rc) const
{
    throw SqlError(QString::fromUtf8(sqlite3_errmsg(_db->getHandle())),
        sqlite3_extended_errcode(_db->getHandle()) ? sqlite3_extended_errcode(_db->getHandle()) : rc);
}

sqlite3_stmt *Connection::prepared(const QString &sql)
{
    auto it = _statements.find(sql);
    if (it != _statements.end()) {
        sqlite3_stmt *s = (*it)->stmt;
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return s;
    }
    if (_statements.size() >= kStatementCacheLimit)
        _statements.clear();
    auto st = std::make_shared<Statement>();
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(_db->getHandle(), utf8.constData(), int(utf8.size()), &st->stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    if (!st->stmt)
        throw SqlError(QStringLiteral("empty statement"), 0);
    return (*_statements.insert(sql, std::move(st)))->stmt;
}

void Connection::expectParameters(sqlite3_stmt *stmt, qsizetype given)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != given)
        throw SqlError(QStringLiteral("%1 parameters expected, %2 given").arg(expected).arg(given), 0);
}

int Connection::stepToEnd(sqlite3_stmt *stmt)
{
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) { }
    sqlite3_reset(stmt);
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
    sqlite3_stmt *s = prepared(sql);
    bind(s, args);
    return stepToEnd(s);
}

int Connection::execute(const QString &sql, const EncodedArgs &args)
{
    sqlite3_stmt *s = prepared(sql);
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
    return stepToEnd(s);
}

void Connection::executeScript(const QString &sql)
{
    try {
        _db->exec(sql.toStdString());
    } catch (const SQLite::Exception &e) {
        rethrow(e);
    }
}

void Connection::forEachRow(
    const QString &sql, const QList<SqlValue> &args, const std::function<void(const Row &)> &onRow)
{
    sqlite3_stmt *stmt = prepared(sql);
    bind(stmt, args);
    std::shared_ptr<const QStringList> names;
    const int n = sqlite3_column_count(stmt);
    int rc;
    try {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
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
    sqlite3_stmt *stmt = prepared(sql);
    bind(stmt, args);
    const RowCursor cursor(stmt);
    int rc;
    try {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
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

sqlite3 *Connection::handle() const
{
    return _db->getHandle();
}

void Connection::onUpdate(void *self, int, const char *, const char *table, long long)
{
    static_cast<Connection *>(self)->_written.insert(QString::fromUtf8(table));
}

void Connection::onRollback(void *self)
{
    static_cast<Connection *>(self)->_written.clear();
}

} // namespace sql
