/*
 * Runs SQL through the MySQL client library on the handle that an open Qt connection already owns,
 * and turns the answers into QVariants and QSqlErrors. handleOf has to find that handle first. A
 * plain statement then goes to fetch, which settles the type of each column once and converts the
 * cells by it; a statement with parameters goes through Statement, which is prepared and then
 * executed with a list of values. Failures come back as a false result with a filled QSqlError,
 * whose native code Query uses to tell a lost connection, a deadlock and a refusal apart.
 */
#include "data/DirectAccess.h"

#include <mysql.h>

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVarLengthArray>
#include <charconv>
#include <cstring>
#include <vector>

#include "data/NumberFormat.h"

namespace DirectAccess {
namespace {

// The client's error number goes in as decimal text, the form in which isConnectionLoss and
// isDeadlock compare it. The handle remembers only its latest error, so this has to run before
// another call on it.
QSqlError errorOf(MYSQL* handle, QSqlError::ErrorType type) {
    return QSqlError(QStringLiteral("QMYSQL: Unable to execute query"),
                     QString::fromUtf8(mysql_error(handle)), type,
                     QString::number(mysql_errno(handle)));
}

// A prepared statement keeps its errors on itself, not on the connection, so they must be read
// before mysql_stmt_close frees it.
QSqlError errorOf(MYSQL_STMT* stmt) {
    return QSqlError(QStringLiteral("QMYSQL: Unable to execute statement"),
                     QString::fromUtf8(mysql_stmt_error(stmt)), QSqlError::StatementError,
                     QString::number(mysql_stmt_errno(stmt)));
}

// The value type that the Qt driver gives a column.
QMetaType::Type typeOf(const MYSQL_FIELD& f) {
    const bool isUnsigned = f.flags & UNSIGNED_FLAG;
    switch (f.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
            return isUnsigned ? QMetaType::UInt : QMetaType::Int;
        // A year is a plain Int even when the column carries the unsigned flag.
        case MYSQL_TYPE_YEAR:
            return QMetaType::Int;
        case MYSQL_TYPE_LONGLONG:
            return isUnsigned ? QMetaType::ULongLong : QMetaType::LongLong;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return QMetaType::Double;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            return QMetaType::QDate;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
            return QMetaType::QDateTime;
        case MYSQL_TYPE_TIME:  // a time span, which may exceed a day: kept as text
            return QMetaType::QString;
        case MYSQL_TYPE_BIT:
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_STRING:
        case MYSQL_TYPE_VAR_STRING:
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_GEOMETRY:
            // Text and binary columns share these type codes, and only the character set number
            // separates them: 63 gives bytes, any other number gives a string decoded as UTF-8.
            return f.charsetnr == 63 ? QMetaType::QByteArray : QMetaType::QString;
        default:
            return QMetaType::QString;
    }
}

// The type of a NULL of the column: the driver types small integer columns more narrowly when
// they hold nothing than when they hold a value.
QMetaType::Type nullTypeOf(const MYSQL_FIELD& f) {
    const bool isUnsigned = f.flags & UNSIGNED_FLAG;
    // A NULL in a signed TINYINT column thus has the type Char, while a 5 in the same column is an
    // Int.
    if (f.type == MYSQL_TYPE_TINY) return isUnsigned ? QMetaType::UChar : QMetaType::Char;
    if (f.type == MYSQL_TYPE_SHORT) return isUnsigned ? QMetaType::UShort : QMetaType::Short;
    return typeOf(f);
}

// Reads the digits without regard to the locale and needs no terminating zero. from_chars leaves
// the value alone when the text is no number or does not fit T, so the result is then 0.
template <typename T>
QVariant number(const char* raw, unsigned long length) {
    T value{};
    std::from_chars(raw, raw + length, value);
    return QVariant::fromValue(value);
}

// The type is the one typeOf chose for the column. fetch handles NULL cells itself, so raw is not
// null here, and the length counts because a binary value may contain zero bytes.
QVariant valueOf(QMetaType::Type type, const char* raw, unsigned long length) {
    switch (type) {
        case QMetaType::Int:
            return number<int>(raw, length);
        case QMetaType::UInt:
            return number<uint>(raw, length);
        case QMetaType::LongLong:
            return number<qlonglong>(raw, length);
        case QMetaType::ULongLong:
            return number<qulonglong>(raw, length);
        case QMetaType::Double:
            return number<double>(raw, length);
        case QMetaType::QDate:
            // A date with a zero month or day, such as 0000-00-00, gives an invalid QDate.
            return QDate::fromString(QLatin1StringView(raw, qsizetype(length)), Qt::ISODate);
        case QMetaType::QDateTime:
            return QDateTime::fromString(QLatin1StringView(raw, qsizetype(length)), Qt::ISODate);
        case QMetaType::QByteArray:
            return QByteArray(raw, qsizetype(length));
        default:
            return QString::fromUtf8(raw, qsizetype(length));
    }
}

}  // namespace

st_mysql* handleOf(const QSqlDatabase& db) {
    if (!db.isOpen() || !db.driver()) return nullptr;
    // The variant holds a bare pointer whose type only its name tells. The name is compared first
    // because the cast at the end does no check of its own.
    const QVariant h = db.driver()->handle();
    // The driver hands out its MYSQL* (named after the struct behind the typedef).
    if (!h.isValid() ||
        (qstrcmp(h.typeName(), "MYSQL*") != 0 && qstrcmp(h.typeName(), "st_mysql*") != 0))
        return nullptr;
    // constData points at the stored pointer, hence the one dereference. The handle still belongs
    // to the Qt connection and must not be closed by the caller.
    return *static_cast<MYSQL* const*>(h.constData());
}

bool fetch(st_mysql* handle, const QString& statement, Rows& out, QSqlError& error) {
    const QByteArray text = statement.toUtf8();
    if (mysql_real_query(handle, text.constData(), text.size()) != 0) {
        error = errorOf(handle, QSqlError::StatementError);
        return false;
    }
    // The whole result is copied to the client here, so the row count is known before the first
    // row is read and the connection is free for its next statement.
    MYSQL_RES* result = mysql_store_result(handle);
    // Cleared only once the statement has run: when the query itself fails, the caller's rows stay
    // as they were.
    out = Rows();
    if (!result) {
        // No result has two meanings. An UPDATE has no columns and is a success; a statement that
        // should have had columns failed while its rows were being read.
        if (mysql_field_count(handle) != 0) {
            error = errorOf(handle, QSqlError::StatementError);
            return false;
        }
        out.rowsAffected = qint64(mysql_affected_rows(handle));
        return true;
    }
    const unsigned columns = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    std::vector<QMetaType::Type> types(columns);
    // One ready-made NULL per column, copied into each empty cell.
    std::vector<QVariant> nulls(columns);
    for (unsigned c = 0; c < columns; ++c) {
        out.fields << QString::fromUtf8(fields[c].name, fields[c].name_length);
        types[c] = typeOf(fields[c]);
        nulls[c] = QVariant(QMetaType(nullTypeOf(fields[c])));
    }
    out.rowsAffected = qint64(mysql_num_rows(result));
    // Room for all cells at once: 3000 rows of 8 columns take 24000 values. The cell of row r and
    // column c lands at r * columns + c, the layout that Query indexes.
    out.values.reserve(qsizetype(mysql_num_rows(result)) * columns);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        // The lengths belong to the row just fetched and must be asked for again after each one.
        const unsigned long* lengths = mysql_fetch_lengths(result);
        for (unsigned c = 0; c < columns; ++c)
            out.values.append(row[c] ? valueOf(types[c], row[c], lengths[c]) : nulls[c]);
    }
    // The error is taken before the result is freed, and the result is freed whether or not there
    // was one.
    const bool failed = mysql_errno(handle) != 0;
    if (failed) error = errorOf(handle, QSqlError::StatementError);
    mysql_free_result(result);
    return !failed;
}

Statement::~Statement() { release(); }

// May be called repeatedly. Afterwards isPreparedFor answers false, so the next user prepares
// again.
void Statement::release() {
    if (stmt_) mysql_stmt_close(stmt_);
    stmt_ = nullptr;
    handle_ = nullptr;
    text_.clear();
}

bool Statement::prepare(st_mysql* handle, const QString& statement, QSqlError& error) {
    // The old statement goes first, so a failed prepare leaves the object empty rather than
    // holding a statement for another text.
    release();
    MYSQL_STMT* stmt = mysql_stmt_init(handle);
    if (!stmt) {
        error = errorOf(handle, QSqlError::StatementError);
        return false;
    }
    const QByteArray text = statement.toUtf8();
    if (mysql_stmt_prepare(stmt, text.constData(), text.size()) != 0) {
        error = errorOf(stmt);
        mysql_stmt_close(stmt);
        return false;
    }
    // Set only after the server accepted the text, so isPreparedFor cannot answer true for a
    // failed one.
    stmt_ = stmt;
    handle_ = handle;
    text_ = statement;
    return true;
}

bool Statement::execute(const QVariantList& values, QSqlError& error, qint64* rowsAffected) {
    const qsizetype n = values.size();
    // The library reads one MYSQL_BIND per parameter marker, so a shorter list would make it read
    // past the end of the array. A statement must have been prepared before this call.
    if (mysql_stmt_param_count(stmt_) != static_cast<unsigned long>(n)) {
        error = QSqlError(
            QStringLiteral("QMYSQL: Unable to execute statement"),
            QStringLiteral("%1 values for %2 parameters").arg(n).arg(mysql_stmt_param_count(stmt_)),
            QSqlError::StatementError);
        return false;
    }
    // Storage for the bound values, on the stack for the few values of a write (no allocation
    // per score); each array keeps its size, so pointers into it stay valid.
    QVarLengthArray<MYSQL_BIND, 4> binds(n);
    // Value i uses slot i of the one array that suits its type; the same slot in the others stays
    // unused.
    QVarLengthArray<long long, 4> integers(n);
    QVarLengthArray<double, 4> doubles(n);
    QVarLengthArray<QByteArray, 4> texts(n);
    QVarLengthArray<MYSQL_TIME, 4> times(n);
    QVarLengthArray<unsigned long, 4> lengths(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QVariant& v = values.at(i);
        MYSQL_BIND& b = binds[i];
        // The library also reads members that are not set below, such as is_unsigned, so they must
        // start at zero.
        std::memset(&b, 0, sizeof b);
        // Tested before the type, since a typed NULL would otherwise be sent as 0 or as empty
        // text.
        if (v.isNull()) {
            b.buffer_type = MYSQL_TYPE_NULL;
            continue;
        }
        const int type = v.typeId();
        if (type == QMetaType::Bool || NumberFormat::isInteger(type)) {
            integers[i] = v.toLongLong();
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &integers[i];
        } else if (NumberFormat::isFloat(type)) {
            doubles[i] = v.toDouble();
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &doubles[i];
        } else if (type == QMetaType::QDate) {
            const QDate d = v.toDate();
            MYSQL_TIME& t = times[i];
            // The hour, minute and second are part of the structure too and stay zero for a date.
            std::memset(&t, 0, sizeof t);
            t.year = unsigned(d.year());
            t.month = unsigned(d.month());
            t.day = unsigned(d.day());
            t.time_type = MYSQL_TIMESTAMP_DATE;
            b.buffer_type = MYSQL_TYPE_DATE;
            b.buffer = &t;
        } else {
            // The bytes are kept in texts because the binding only points at them until the
            // execution. The length is that of the encoded text: one Cyrillic letter is two bytes.
            texts[i] = v.toString().toUtf8();
            lengths[i] = static_cast<unsigned long>(texts[i].size());
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = texts[i].data();
            b.buffer_length = lengths[i];
            b.length = &lengths[i];
        }
    }
    // Without parameters there is nothing to bind. A failed binding skips the execution, and
    // either error is found on the statement.
    if ((n > 0 && mysql_stmt_bind_param(stmt_, binds.data()) != 0) ||
        mysql_stmt_execute(stmt_) != 0) {
        error = errorOf(stmt_);
        return false;
    }
    if (rowsAffected) *rowsAffected = qint64(mysql_stmt_affected_rows(stmt_));
    return true;
}

}  // namespace DirectAccess
