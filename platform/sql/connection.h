// The one SQLite connection. It lives on the database's worker thread and is handed to the callables
// that Database::run and Database::transaction send there; nothing else may touch it.
//
// Every statement is prepared with bound parameters and kept prepared for reuse, so a loop of inserts
// costs one prepare. The tables written are collected from SQLite's update hook; the database
// publishes them once the enclosing transaction has committed and forgets them on a rollback.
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

    // The tables written since the last call; cleared by a rollback.
    QSet<QString> takeWritten();

    sqlite3 *handle() const;

private:
    struct Statement;
    sqlite3_stmt *prepared(const QString &sql);
    static void bind(sqlite3_stmt *stmt, const QList<SqlValue> &args);
    static void expectParameters(sqlite3_stmt *stmt, qsizetype given);
    // Steps the statement to its end and resets it: the rows it changed, or the failure thrown.
    int stepToEnd(sqlite3_stmt *stmt);
    [[noreturn]] void fail(int rc) const;
    static void onUpdate(void *self, int op, const char *db, const char *table, long long rowid);
    static void onRollback(void *self);

    std::unique_ptr<SQLite::Database> _db;
    QHash<QString, std::shared_ptr<Statement>> _statements;
    QSet<QString> _written;
    QByteArray _authorizerState; // the table a DROP TABLE being prepared names
};

} // namespace sql
