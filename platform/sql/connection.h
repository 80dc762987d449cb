// The one SQLite connection. It lives on the database's worker thread and is handed to the callables
// that Database::run and Database::transaction send there; nothing else may touch it.
//
// Every statement is prepared with bound parameters and kept prepared for reuse, so a loop of inserts
// costs one prepare. The tables written are collected from SQLite's update hook; the database
// publishes them once the enclosing transaction has committed and forgets them on a rollback.
//
// The rows written are kept too, commit by commit, for a while: a watched list asks for the rowids
// written since it last read (writtenSince) and re-reads only those. Where the hook may have missed
// a row, the rows of that table count as unknown and the list reads itself whole.
#pragma once

#include "platform/sql/row.h"
#include "platform/sql/sql_value.h"

#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
namespace SQLite {
class Database;
} // namespace SQLite

namespace sql {

struct OpenOptions
{
    bool wal = true; // write-ahead journal: readers never wait for a writer
    int busyTimeoutMs = 5000;
    bool synchronousNormal = true; // durable at each checkpoint, not each commit (safe with WAL)
};

// The current row of a running query, read in place (no copy of the row is made). Valid only inside
// the callback it is handed to.
class RowCursor
{
public:
    enum class Type { null, integer, real, text, blob };
    // A column as SQLite holds it: its storage class, and the integer or the UTF-8 bytes of a text
    // (without a copy; valid until the cursor moves on). A real or a blob is read with value().
    struct Cell
    {
        Type type = Type::null;
        qint64 integer = 0;
        QByteArrayView utf8;
    };

    int columnCount() const;
    QString name(int index) const;
    // Index of the column with this name, or -1.
    int indexOf(QStringView name) const;
    bool isNull(int index) const;
    bool isInteger(int index) const;
    bool isText(int index) const;
    qint64 integer(int index) const;
    QString text(int index) const;
    // Type and value in one question to SQLite (each question locks and unlocks the connection, which
    // for a list of ten thousand rows adds up to milliseconds).
    Cell cell(int index) const;
    SqlValue value(int index) const;

private:
    friend class Connection;
    explicit RowCursor(sqlite3_stmt *stmt)
        : _stmt(stmt)
    {
    }
    sqlite3_stmt *_stmt;
};

// A statement's arguments already in the form SQLite takes them: integers, nulls, and texts as
// UTF-8 back to back in one buffer. Made on any thread ahead of a write, so that the thread holding
// the connection only binds them (without a copy) and steps.
class EncodedArgs
{
public:
    void appendNull() { _slots.push_back({Kind::null, 0, 0}); }
    void appendInteger(qint64 v) { _slots.push_back({Kind::integer, v, 0}); }
    void appendText(const QString &text)
    {
        const qsizetype at = _bytes.size();
        _bytes += text.toUtf8();
        _slots.push_back({Kind::text, at, int(_bytes.size() - at)});
    }
    qsizetype size() const { return qsizetype(_slots.size()); }
    void reserve(qsizetype values) { _slots.reserve(std::size_t(values)); }

private:
    friend class Connection;
    enum class Kind : quint8 { null, integer, text };
    struct Slot
    {
        Kind kind;
        qint64 value; // the integer, or where the text begins in the buffer
        int size; // of the text
    };
    std::vector<Slot> _slots;
    QByteArray _bytes;
};

// A point in what one connection has committed, as a reader saw it when it read. Made only outside
// a transaction: inside one, what a read sees may yet be rolled back.
struct CommitMark
{
    quint64 connection = 0; // 0: no point, and nothing is known since
    quint64 commit = 0; // commits made on the connection before the point
    qint64 dataVersion = 0; // moves when another connection or process commits
    qint64 schemaVersion = 0;

    bool operator==(const CommitMark &) const = default;
};

// What the commits since a mark wrote to one table: the point the connection stands at now, and
// the rowids written, ascending and each once; none when they are not all known.
struct WrittenSince
{
    CommitMark now;
    std::optional<std::vector<qint64>> rowids;
};

// What SQLite declares of one column of a table.
struct ColumnMetadata
{
    QString declaredType;
    QString collation;
    bool primaryKey = false;
};

class Connection
{
public:
    Connection(const QString &path, const OpenOptions &options);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Runs one statement; returns the number of rows it changed.
    int execute(const QString &sql, const QList<SqlValue> &args = {});
    int execute(const QString &sql, const EncodedArgs &args);
    // Runs statements separated by semicolons, without parameters (schema text written in code).
    void executeScript(const QString &sql);
    QList<Row> select(const QString &sql, const QList<SqlValue> &args = {});
    std::optional<Row> selectFirst(const QString &sql, const QList<SqlValue> &args = {});
    // Calls onRow for each row without collecting them; names are shared by every row.
    void forEachRow(const QString &sql, const QList<SqlValue> &args, const std::function<void(const Row &)> &onRow);

    // The lowest level: onRow reads each row in place.
    void forEachCursor(
        const QString &sql, const QList<SqlValue> &args, const std::function<void(const RowCursor &)> &onRow);

    qint64 lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;

    int userVersion();
    void setUserVersion(int version);
    bool tableExists(const QString &table);
    QStringList columnNames(const QString &table);

    // The tables written by the commits since the last call.
    QSet<QString> takeWritten();

    // Where the connection stands now: no point inside a transaction.
    CommitMark commitMark();
    // The rowids of table that the commits after mark wrote, as the update hook told of them. None
    // when they are not all known: the mark is no point or another connection's, another connection
    // or process has committed since, the schema changed, a commit wrote more rows of the table than
    // are kept or rewrote a row's key, more than most rows were written, or the commits after the
    // mark are no longer all kept.
    WrittenSince writtenSince(const CommitMark &mark, const QString &table, std::size_t most);

    // The column of a table in the main schema, or none when there is no such table or column.
    std::optional<ColumnMetadata> columnMetadata(const QString &table, const QString &column);

    sqlite3 *handle() const;

private:
    struct Statement;
    // A column an UPDATE (of the statement, or of a trigger it fires) assigns.
    struct AssignedColumn
    {
        QByteArray schema;
        QByteArray table;
        QByteArray column;
    };
    // The rows of one table that the update hook told of, in the transaction under way or in one
    // commit. Unknown: not every row written is among them.
    struct TableWrites
    {
        QByteArray table;
        std::vector<qint64> rowids;
        bool unknown = false;
    };
    struct Commit
    {
        quint64 number = 0;
        std::vector<TableWrites> tables;
        bool schema = false; // the schema changed: every table's rows count as unknown
    };

    std::shared_ptr<Statement> prepared(const QString &sql);
    // Compiles the first statement of sql into st (none when only space or a comment is left) and
    // sets tail past it.
    void compile(Statement &st, const char *sql, int size, const char **tail);
    static void bind(sqlite3_stmt *stmt, const QList<SqlValue> &args);
    static void expectParameters(sqlite3_stmt *stmt, qsizetype given);
    // Before a statement's first step: what the hook will not tell of its writes.
    void beginRun(const Statement &st);
    // One step; a statement SQLite prepares anew meanwhile (after a change of the schema) has what
    // it writes worked out again.
    int step(Statement &st);
    // Steps the statement to its end and resets it: the rows it changed, or the failure thrown.
    int stepToEnd(Statement &st);
    [[noreturn]] void fail(int rc) const;
    // The tables among columns whose rowid (or a part of the primary key) an UPDATE may rewrite:
    // the hook tells of such a row only under its new rowid.
    std::vector<QByteArray> rekeyedTables(const std::vector<AssignedColumn> &columns);
    TableWrites &pendingOf(const char *table);
    void markUnknown(const char *table);
    static void onUpdate(void *self, int op, const char *db, const char *table, long long rowid);
    static int onCommit(void *self);
    static void onRollback(void *self);
    static int onAuthorize(
        void *self, int action, const char *first, const char *second, const char *db, const char *trigger);

    std::unique_ptr<SQLite::Database> _db;
    quint64 _serial; // this connection among all made in the process
    QHash<QString, std::shared_ptr<Statement>> _statements;
    QSet<QString> _written;
    std::vector<TableWrites> _pending; // the transaction under way
    bool _pendingSchema = false;
    std::vector<Commit> _commits; // the latest few, oldest first
    quint64 _committed = 0;
    // The authorizer's view of the statement being prepared: the table a DROP TABLE names, and the
    // columns its UPDATEs assign (collected only while prepared() or a step runs).
    QByteArray _dropping;
    bool _preparing = false;
    bool _schemaInStatement = false;
    Statement *_stepping = nullptr;
    bool _collecting = false;
    std::vector<AssignedColumn> _assigned;
};

} // namespace sql
