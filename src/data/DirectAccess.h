#pragma once

#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSqlDatabase;
struct st_mysql;
struct st_mysql_stmt;

// Statements run on the client library's own handle of an open Qt connection. The lists of the
// score sheet run to thousands of rows and every score is a statement of its own; through the
// handle a list is read without the driver's per-value conversions and a prepared statement is
// one round trip per execution instead of three. Values come out as the Qt driver gives them, so
// callers cannot tell the two roads apart.
namespace DirectAccess {

// The client handle of `db`, or nullptr when it is not an open MariaDB/MySQL connection.
st_mysql* handleOf(const QSqlDatabase& db);

// The rows of a statement, row after row in one block.
struct Rows {
    QStringList fields;
    QVector<QVariant> values;
    qint64 rowsAffected = 0;
};

// Runs `statement` (no parameters) and fetches every row. False with `error` set on failure.
bool fetch(st_mysql* handle, const QString& statement, Rows& out, QSqlError& error);

// A statement prepared once and executed many times with `?` parameters.
class Statement {
  public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool isPreparedFor(st_mysql* handle, const QString& statement) const {
        return stmt_ && handle_ == handle && text_ == statement;
    }
    bool prepare(st_mysql* handle, const QString& statement, QSqlError& error);
    // Binds `values` in order (null, integers, floating-point, dates and text) and executes.
    bool execute(const QVariantList& values, QSqlError& error, qint64* rowsAffected = nullptr);
    // Frees the statement; to be called while its connection is still open.
    void release();

  private:
    st_mysql* handle_ = nullptr;
    st_mysql_stmt* stmt_ = nullptr;
    QString text_;
};

}  // namespace DirectAccess
