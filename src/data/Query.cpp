/*
 * Runs SQL for a named data set, keeps the fetched rows in memory with a current position, and
 * writes single cells back to their table. Text set on a Query is parsed for `:name` parameters;
 * open or execSQL then runs it, through DirectAccess when there are no parameters and a handle is
 * available, otherwise through QSqlQuery. Cells lie in one flat list, row after row, which both
 * roads fill alike. updateValue writes a cell only over the value that was fetched and, if no row
 * matched, reads the row again to learn why. Failed statements end in raiseStatementError, which
 * throws.
 */
#include "data/Query.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

#include "data/DirectAccess.h"
#include "data/NumberFormat.h"
#include "error/Error.h"

QString notConnectedText() {
    return QStringLiteral(
        "Нет соединения с базой данных. Выберите сеть: «Пользователь» → «Выбор сети».");
}

// The server's own text is preferred, and the driver's general one is used only when that is
// empty.
QString driverMessage(const QSqlError& error) {
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return error.nativeErrorCode().isEmpty()
               ? text
               : QStringLiteral("[MySQL %1] %2").arg(error.nativeErrorCode(), text);
}

bool isConnectionLoss(const QSqlError& error) {
    // Over TLS the client library reports a session the server dropped, or a read that timed
    // out, as a broken TLS session (2026) rather than 2013.
    static const QStringList lost{QStringLiteral("2006"), QStringLiteral("2013"),
                                  QStringLiteral("2026"), QStringLiteral("2055")};
    return lost.contains(error.nativeErrorCode());
}

// writeValue turns this code into kRefusedByServer, so a refused write becomes an outcome of
// updateValue instead of an exception.
bool isServerRefusal(const QSqlError& error) {
    return error.nativeErrorCode() == QStringLiteral("1644");
}

// writeValue answers this code by sending the same statement again.
bool isDeadlock(const QSqlError& error) {
    return error.nativeErrorCode() == QStringLiteral("1213");
}

QString connectionLostText(const QSqlError& error) {
    return QStringLiteral(
               "Связь с сервером базы данных потеряна: %1\nСоединение закрыто; следующая команда "
               "подключится к серверу заново.")
        .arg(driverMessage(error));
}

namespace {

// Letters of any script count, so Cyrillic parameter names work.
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

}  // namespace

// ---- statement parsing -------------------------------------------------------------------------

ParsedStatement parseStatement(const QString& text) {
    // The driver layer rewrites `:name` itself and knows nothing of comments or backslash escapes,
    // so the text handed on has no comments, and escaped quotes are written doubled instead.
    ParsedStatement out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Past the end this gives a null character, which equals none of those looked for, so the
    // look-ahead needs no bounds checks.
    auto at = [&](qsizetype k) { return k < n ? text.at(k) : QChar(); };
    while (i < n) {
        const QChar c = text.at(i);
        // Quoted text is copied through to its closing quote, so a colon, a '#' or a "--" inside
        // it is not taken for a parameter or a comment. A quote that is never closed runs to the
        // end of the text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            out.text += c;
            ++i;
            while (i < n) {
                const QChar d = text.at(i);
                // Both characters are consumed together so that an escaped quote does not end the
                // literal: 'it\'s' becomes 'it''s', and other escapes are copied as they are.
                // Between backticks a backslash is an ordinary character.
                if (d == QLatin1Char('\\') && c != QLatin1Char('`') && i + 1 < n) {
                    const QChar e = text.at(i + 1);
                    if (e == c)
                        out.text += QString(2, c);
                    else
                        out.text += QString(d) + e;
                    i += 2;
                    continue;
                }
                out.text += d;
                ++i;
                if (d == c) {
                    if (at(i) == c) {  // doubled quote stays inside
                        out.text += c;
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            continue;
        }
        // MySQL takes "--" for a comment only before white space or at the end, so 5--3 stays
        // arithmetic.
        const bool dashComment = c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-') &&
                                 (i + 2 >= n || at(i + 2).isSpace());
        if (dashComment || c == QLatin1Char('#')) {
            while (i < n && text.at(i) != QLatin1Char('\n')) ++i;
            out.text += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*') &&
            at(i + 2) != QLatin1Char('!')) {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            out.text += QLatin1Char(' ');
            continue;
        }
        // A colon that is not followed by a name, as in @x:=1, or that follows another colon is
        // plain text.
        if (c == QLatin1Char(':') && isNameChar(at(i + 1)) &&
            (i == 0 || text.at(i - 1) != QLatin1Char(':'))) {
            qsizetype end = i + 1;
            while (end < n && isNameChar(text.at(end))) ++end;
            // A name is listed for each place it occurs, in step with the question marks: two uses
            // of :ID give two entries, and run binds the value twice.
            out.names << text.mid(i + 1, end - i - 1);
            out.text += QLatin1Char('?');
            i = end;
            continue;
        }
        out.text += c;
        ++i;
    }
    return out;
}

// ---- Param and Field ---------------------------------------------------------------------------

Param::Param(const QString& name, FieldType type, int maxLength)
    : name_(name), declared_(type), maxLength_(maxLength) {}

void Param::setAsString(const QString& value) {
    // A maximum of 0 means no limit. The check comes before the assignment, so a refused text
    // leaves the old value in place.
    if (maxLength_ > 0 && value.size() > maxLength_)
        throw Error(QStringLiteral("Значение параметра «%1» длиннее допустимых %2 символов (%3).")
                        .arg(name_)
                        .arg(maxLength_)
                        .arg(value.size()));
    value_ = value;
}

void Param::setAsInteger(qint64 value) { value_ = value; }

void Param::setAsDate(const QDate& value) { value_ = value; }

void Param::setAsFloat(double value) { value_ = value; }

void Param::clear() { value_ = QVariant(); }

qint64 Field::asInteger() const {
    if (value_.isNull()) return 0;
    // Rounded to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (NumberFormat::isFloat(value_.typeId())) return std::llround(value_.toDouble());
    bool ok = false;
    const qint64 v = value_.toLongLong(&ok);
    // Blank text counts as 0, as NULL does; any other text that is no whole number throws.
    if (!ok) {
        const QString s = value_.toString().trimmed();
        if (s.isEmpty()) return 0;
        throw Error(
            QStringLiteral("Значение «%1» поля «%2» не является целым числом.").arg(s, name_));
    }
    return v;
}

QString Field::asString() const { return value_.isNull() ? QString() : value_.toString(); }

double Field::asFloat() const {
    if (value_.isNull()) return 0;
    bool ok = false;
    const double v = value_.toDouble(&ok);
    if (!ok) {
        const QString s = value_.toString().trimmed();
        if (s.isEmpty()) return 0;
        throw Error(QStringLiteral("Значение «%1» поля «%2» не является числом.").arg(s, name_));
    }
    return v;
}

QDate Field::asDate() const {
    if (value_.isNull()) return {};
    if (value_.typeId() == QMetaType::QDateTime) return value_.toDateTime().date();
    if (value_.typeId() == QMetaType::QDate) return value_.toDate();
    // Text is cut to its first ten characters, the length of an ISO date, so a time after it does
    // no harm.
    return QDate::fromString(value_.toString().left(10), Qt::ISODate);
}

// ---- Query -------------------------------------------------------------------------------------

Query::Query(const QString& name, QObject* parent) : QObject(parent), name_(name) {
    setObjectName(name);
}

Query::~Query() = default;

void Query::setSql(const QStringList& lines) {
    sql_ = lines;
    reparseParams();
}

void Query::setText(const QString& text) { setSql(text.split(QLatin1Char('\n'))); }

void Query::clearSql() { setSql({}); }

void Query::addLine(const QString& line) {
    sql_ << line;
    reparseParams();
}

void Query::removeLastLine() {
    if (!sql_.isEmpty()) sql_.removeLast();
    reparseParams();
}

// Rebuilds the parameters after a change of the text. One whose name is still present keeps its
// value and declaration, and a repeated name gives a single parameter. The list is replaced, so
// references from paramByName must not be kept across such a change.
void Query::reparseParams() {
    QVector<Param> kept;
    for (const QString& name : parseStatement(text()).names) {
        const bool known = std::any_of(kept.begin(), kept.end(), [&](const Param& p) {
            return p.name().compare(name, Qt::CaseInsensitive) == 0;
        });
        if (known) continue;
        auto old = std::find_if(params_.begin(), params_.end(), [&](const Param& p) {
            return p.name().compare(name, Qt::CaseInsensitive) == 0;
        });
        kept << (old != params_.end() ? *old : Param(name.toUpper()));
    }
    params_ = kept;
}

void Query::declareParam(const QString& name, FieldType type, int maxLength) {
    // Throws unless the text already contains the parameter, so the SQL has to be set first.
    Param& p = paramByName(name);
    p.name_ = name;
    p.declared_ = type;
    p.maxLength_ = maxLength;
}

Param& Query::paramByName(const QString& name) {
    for (Param& p : params_)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0) return p;
    throw Error(QStringLiteral("В запросе «%1» нет параметра «%2».").arg(name_, name));
}

void Query::ensureConnected() const {
    // The keeper gets its turn first, so the test below sees the connection as the keeper left it.
    if (keeper_) keeper_->beforeStatement();
    if (!QSqlDatabase::database(connectionName_, false).isOpen()) throw Error(notConnectedText());
}

void raiseStatementError(const QSqlError& error, ConnectionKeeper* keeper) {
    // The keeper learns of the loss before the exception leaves. Without a keeper a loss is
    // reported like any other error.
    if (keeper && isConnectionLoss(error)) {
        keeper->connectionLost();
        throw Error(connectionLostText(error));
    }
    throw Error(driverMessage(error));
}

void Query::fail(const QSqlError& error) const { raiseStatementError(error, keeper_); }

void Query::open() {
    if (active_) return;
    run(true);
    // Reached only when run did not throw, so a failed open leaves the data set inactive. The
    // signal comes last, when rows and position are ready for its receivers.
    active_ = true;
    current_ = 0;
    Q_EMIT opened();
}

void Query::execSQL() {
    if (active_) close();
    run(false);
}

void Query::run(bool fetchRows) {
    ensureConnected();
    const ParsedStatement parsed = parseStatement(text());
    // The direct road takes no parameters and serves only statements whose rows are wanted.
    if (fetchRows && parsed.names.isEmpty() && runDirect(parsed.text)) return;
    QSqlQuery q(QSqlDatabase::database(connectionName_, false));
    // The rows are copied out once in order, so the driver need not keep them for moving back.
    q.setForwardOnly(true);
    bool ok;
    if (parsed.names.isEmpty()) {
        ok = q.exec(parsed.text);
    } else {
        ok = q.prepare(parsed.text);
        for (const QString& name : parsed.names) {
            if (!ok) break;
            const Param& p = paramByName(name);
            // A bare NULL has no type, so the declared one is given to it: LongLong for Integer,
            // QString for the other declared types.
            if (p.value().isNull() && p.declaredType() != FieldType::Untyped) {
                q.addBindValue(QVariant(QMetaType(p.declaredType() == FieldType::Integer
                                                      ? QMetaType::LongLong
                                                      : QMetaType::QString)));
            } else {
                q.addBindValue(p.value());
            }
        }
        if (ok) ok = q.exec();
    }
    // fail throws, so the rows of an earlier run are dropped only after the new statement has
    // succeeded.
    if (!ok) fail(q.lastError());
    rowsAffected_ = q.numRowsAffected();
    fields_.clear();
    values_.clear();
    rowCount_ = 0;
    if (!fetchRows) return;
    const QSqlRecord record = q.record();
    for (int c = 0; c < record.count(); ++c) fields_ << record.fieldName(c);
    while (q.next()) {
        for (int c = 0; c < record.count(); ++c) values_ << q.value(c);
        ++rowCount_;
    }
}

// False means only that this road is not available and run should go on with QSqlQuery. A
// statement that fails here throws and is not tried a second time.
bool Query::runDirect(const QString& statement) {
    st_mysql* handle = keeper_ && direct_
                           ? DirectAccess::handleOf(QSqlDatabase::database(connectionName_, false))
                           : nullptr;
    if (!handle) return false;
    DirectAccess::Rows rows;
    QSqlError error;
    if (!DirectAccess::fetch(handle, statement, rows, error)) fail(error);
    rowsAffected_ = int(rows.rowsAffected);
    fields_ = std::move(rows.fields);
    values_ = std::move(rows.values);
    // A statement without a result has no fields, and the test avoids dividing by zero. Otherwise
    // 24000 values in 8 fields are 3000 rows.
    rowCount_ = fields_.isEmpty() ? 0 : int(values_.size() / fields_.size());
    return true;
}

void Query::releaseStatements() {
    // The object itself stays and is prepared again by the next write.
    if (update_) update_->release();
}

void Query::close() {
    if (!active_) return;
    // All state is reset before the signal, so its receivers find an empty, closed data set.
    active_ = false;
    values_.clear();
    rowCount_ = 0;
    fields_.clear();
    current_ = 0;
    Q_EMIT closed();
}

void Query::first() {
    current_ = 0;
    Q_EMIT currentChanged(current_);
}

void Query::next() {
    // The position may reach rowCount_, one past the last row, and stops there: three rows give 0,
    // 1, 2, 3. The signal is sent even when nothing moved.
    if (current_ < rowCount_) ++current_;
    Q_EMIT currentChanged(current_);
}

void Query::setRecNo(int recNo) {
    // Record numbers start at 1 and positions at 0. A number below 1 selects the first row, and
    // one beyond the rows selects the place after the last.
    current_ = qBound(0, recNo - 1, rowCount_);
    Q_EMIT currentChanged(current_);
}

int Query::fieldIndex(const QString& name) const {
    for (int c = 0; c < fields_.size(); ++c)
        if (fields_.at(c).compare(name, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

Field Query::fieldByName(const QString& name) const {
    if (!active_)
        throw Error(
            QStringLiteral("Набор данных «%1» закрыт: поле «%2» не прочитать.").arg(name_, name));
    const int c = fieldIndex(name);
    if (c < 0) throw Error(QStringLiteral("В наборе данных «%1» нет поля «%2».").arg(name_, name));
    // Past the last row the field exists but is NULL, so reading it there does not throw; an
    // unknown name does.
    return Field(name, eof() ? QVariant() : value(current_, c));
}

void Query::setUpdateOptions(const QString& table, const QString& keyField,
                             const QStringList& editableFields, const QString& writeCondition) {
    updateTable_ = table;
    keyField_ = keyField;
    editableFields_ = editableFields;
    writeCondition_ = writeCondition;
    // The cached UPDATE depends on the table, key and condition, so forgetting its column forces
    // writeStatement to build it anew.
    writeField_.clear();
}

bool Query::isEditable(int column) const {
    if (updateTable_.isEmpty() || column < 0 || column >= fields_.size()) return false;
    const QString& field = fields_.at(column);
    // The key stays read-only even when it is listed as editable, since writes find their row by
    // it.
    return field.compare(keyField_, Qt::CaseInsensitive) != 0 &&
           editableFields_.contains(field, Qt::CaseInsensitive);
}

namespace {
QString quoted(const QString& identifier) {
    // Each part of a dotted name is quoted by itself: db.table becomes `db`.`table`. A backtick
    // inside a name is doubled.
    QStringList parts = identifier.split(QLatin1Char('.'));
    for (QString& part : parts)
        part = QLatin1Char('`') + QString(part).replace(QStringLiteral("`"), QStringLiteral("``")) +
               QLatin1Char('`');
    return parts.join(QLatin1Char('.'));
}
}  // namespace

const QString& Query::writeStatement(int column) {
    const QString& name = fields_.at(column);
    // The text is reused while the column stays the same, which also lets the prepared statement
    // be reused, as that is matched by its text.
    if (writeField_ == name && !writeText_.isEmpty()) return writeText_;
    const QString field = quoted(name);
    // The parameters are the new value, the key and the value seen, in this order. <=> also finds
    // NULL equal to NULL, which = does not, so an empty cell can be filled. The write condition is
    // added as it stands and may refer to the row as W.
    writeText_ = QStringLiteral("UPDATE %1 W SET W.%2=? WHERE W.%3=? AND W.%2<=>?")
                     .arg(quoted(updateTable_), field, quoted(keyField_));
    if (!writeCondition_.isEmpty()) writeText_ += QStringLiteral(" AND (%1)").arg(writeCondition_);
    writeField_ = name;
    return writeText_;
}

namespace {
// A written value as a new fetch would give it, in the type of the column's fetched values.
QVariant asFetched(const QVariant& written, const QVariant& fetched) {
    // Keeps a column in one type after a write: an integer 8 written over a fetched 7.5 is kept as
    // the double 8. A value that does not convert is kept as written.
    if (written.isNull() || fetched.typeId() == written.typeId()) return written;
    switch (fetched.typeId()) {
        case QMetaType::Double: {
            bool ok = false;
            const double v = written.toDouble(&ok);
            return ok ? QVariant(v) : written;
        }
        case QMetaType::QString:
            return written.toString();
        case QMetaType::Int: {
            bool ok = false;
            const int v = written.toInt(&ok);
            return ok ? QVariant(v) : written;
        }
        case QMetaType::LongLong: {
            bool ok = false;
            const qlonglong v = written.toLongLong(&ok);
            return ok ? QVariant(v) : written;
        }
        default:
            return written;
    }
}
}  // namespace

WriteOutcome Query::updateValue(int row, int column, const QVariant& value) {
    if (updateTable_.isEmpty() || row < 0 || row >= rowCount_ || column < 0 ||
        column >= fields_.size())
        throw Error(QStringLiteral("Набор данных «%1» не допускает правку.").arg(name_));
    if (!isEditable(column))
        throw Error(QStringLiteral("Поле «%1» набора данных «%2» только для чтения.")
                        .arg(fields_.at(column), name_));
    const int key = fieldIndex(keyField_);
    if (key < 0)
        throw Error(QStringLiteral("В наборе данных «%1» нет поля «%2».").arg(name_, keyField_));
    ensureConnected();
    // Only over the value that was fetched: a value someone else wrote meanwhile is never
    // overwritten unseen. The connection counts found rows, so an equal value counts as written.
    const QVariant seen = this->value(row, column);
    // The order must match the question marks of writeStatement.
    const qint64 found = writeValue(writeStatement(column), {value, this->value(row, key), seen});
    if (found > 0) {
        setFetched(row, column, asFetched(value, seen));
        return WriteOutcome::Written;
    }
    // No row matched, or the server refused. The reread tells a deleted row, a changed value and a
    // failed condition apart and puts the stored value in the cell.
    QVariant stored;
    WriteOutcome outcome = reread(row, column, value, &stored);
    // A refusal outranks what the reread found, except that a vanished row is still reported as
    // deleted.
    if (found == kRefusedByServer && outcome != WriteOutcome::Deleted)
        outcome = WriteOutcome::Refused;
    if (outcome != WriteOutcome::Written) Q_EMIT writeRejected(row, column, outcome, stored);
    return outcome;
}

bool writesNothing(const QVariant& stored, const QVariant& typed, bool confirmsEqual) {
    // A stored NULL never counts as equal here, and with confirmsEqual set even an equal value is
    // to be written.
    return !confirmsEqual && !stored.isNull() && stored == typed;
}

void Query::takeStored(int row, int column, const QVariant& value) {
    // Positions outside the fetched rows are ignored silently. Nothing is sent to the database;
    // only the copy in memory changes.
    if (row < 0 || row >= rowCount_ || column < 0 || column >= fields_.size()) return;
    setFetched(row, column, asFetched(value, this->value(row, column)));
}

void Query::setFetched(int row, int column, const QVariant& value) {
    // In a set of 5 fields, row 2 and column 3 are at 2 * 5 + 3 = 13. The cast comes first so that
    // the product is computed in the wide type.
    values_[qsizetype(row) * fields_.size() + column] = value;
    Q_EMIT valueChanged(row, column);
}

WriteOutcome Query::reread(int row, int column, const QVariant& value, QVariant* stored) {
    const int key = fieldIndex(keyField_);
    // Without a condition the second column is a constant 1, so the row counts as allowed.
    const QString condition = writeCondition_.isEmpty() ? QStringLiteral("1") : writeCondition_;
    QSqlQuery q(QSqlDatabase::database(connectionName_, false));
    q.setForwardOnly(true);
    bool ok = q.prepare(
        QStringLiteral("SELECT W.%1, (%2) FROM %3 W WHERE W.%4=?")
            .arg(quoted(fields_.at(column)), condition, quoted(updateTable_), quoted(keyField_)));
    q.addBindValue(this->value(row, key));
    if (ok) ok = q.exec();
    if (!ok) fail(q.lastError());
    // The search is by key alone, so no row means that the row itself is gone.
    if (!q.next()) return WriteOutcome::Deleted;
    *stored = asFetched(q.value(0), this->value(row, column));
    const bool allowed = q.value(1).toLongLong() != 0;
    // The cell takes the stored value whatever the outcome, so the next write is checked against
    // what the table holds now.
    setFetched(row, column, *stored);
    if (!allowed) return WriteOutcome::Refused;
    // Someone stored the very value meanwhile (or an earlier attempt of ours did): done.
    return *stored == asFetched(value, *stored) ? WriteOutcome::Written : WriteOutcome::Changed;
}

// One checked write. On the client handle the statement is prepared once and each write is one
// round trip.
qint64 Query::writeValue(const QString& statement, const QVariantList& values) {
    qint64 found = 0;
    QSqlError error;
    if (sendWrite(statement, values, &found, &error)) return found;
    // Sent once more on a resumed session. If the first attempt did arrive and only its answer was
    // lost, the seen value is no longer there, no row matches, and reread reports the write as
    // done.
    if (keeper_ && isConnectionLoss(error) && keeper_->resumeSession() &&
        sendWrite(statement, values, &found, &error))
        return found;
    // The server undid the whole statement to break a lock cycle (or a cluster's certification
    // failed): the checked write is sent again, as it stands, since it changes only the value
    // that was seen.
    for (int again = 0; again < kDeadlockRetries && isDeadlock(error); ++again)
        if (sendWrite(statement, values, &found, &error)) return found;
    // This judges the error of the latest attempt, which may differ from that of the first.
    if (isServerRefusal(error)) return kRefusedByServer;
    // Throws in every case, so no return value follows.
    fail(error);
}

bool Query::sendWrite(const QString& statement, const QVariantList& values, qint64* found,
                      QSqlError* error) {
    return sendPrepared(connectionName_, update_, keeper_ && direct_, statement, values, found,
                        error);
}

bool sendPrepared(const QString& connectionName, std::unique_ptr<DirectAccess::Statement>& prepared,
                  bool direct, const QString& statement, const QVariantList& values, qint64* found,
                  QSqlError* error) {
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    // Reported through the error and not thrown, so that the caller can decide whether to try
    // again.
    if (!db.isOpen()) {
        *error = QSqlError(notConnectedText(), QString(), QSqlError::ConnectionError);
        return false;
    }
    // A null handle, whether by choice or because the driver has none to give, leads to the
    // QSqlQuery road below.
    st_mysql* handle = direct ? DirectAccess::handleOf(db) : nullptr;
    if (handle) {
        if (!prepared) prepared = std::make_unique<DirectAccess::Statement>();
        // The statement is tied to both handle and text, so a new connection or another column
        // prepares it again, while repeated writes to one column go straight to execute.
        if (!prepared->isPreparedFor(handle, statement) &&
            !prepared->prepare(handle, statement, *error))
            return false;
        if (prepared->execute(values, *error, found)) return true;
        // Prepared afresh next time: a failed statement may have lost its connection.
        prepared->release();
        return false;
    }
    QSqlQuery q(db);
    // On this road the statement is prepared for each call and nothing is kept in prepared.
    bool ok = q.prepare(statement);
    for (const QVariant& v : values) q.addBindValue(v);
    if (ok) ok = q.exec();
    if (!ok) {
        *error = q.lastError();
        return false;
    }
    if (found) *found = q.numRowsAffected();
    return true;
}
