#pragma once

#include <QDate>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

class QSqlError;
namespace DirectAccess {
class Statement;
}

// The kinds of values a parameter or field carries.
enum class FieldType { Untyped, Text, Integer, Date, Float };

// One named parameter of a statement. Its declared type and maximum length come from the
// statement's declaration; the value set last decides how it is bound.
class Param {
  public:
    Param(const QString& name, FieldType type = FieldType::Untyped, int maxLength = 0);

    const QString& name() const { return name_; }
    FieldType declaredType() const { return declared_; }
    int maxLength() const { return maxLength_; }
    const QVariant& value() const { return value_; }

    // A text longer than the declared maximum is refused before anything is sent.
    void setAsString(const QString& value);
    void setAsInteger(qint64 value);
    void setAsDate(const QDate& value);
    void setAsFloat(double value);
    void clear();

  private:
    friend class Query;
    QString name_;
    FieldType declared_;
    int maxLength_;
    QVariant value_;
};

// A read-only view of one value of the current row, with the program's readings of NULL:
// 0 for numbers, an empty text, an invalid date.
class Field {
  public:
    Field(const QString& name, const QVariant& value) : name_(name), value_(value) {}
    bool isNull() const { return value_.isNull(); }
    qint64 asInteger() const;
    QString asString() const;
    double asFloat() const;
    QDate asDate() const;
    const QVariant& value() const { return value_; }

  private:
    QString name_;
    QVariant value_;
};

// A statement made ready for the driver: every `:name` outside quotes, backticks and comments
// replaced by `?`, with the names in order of appearance.
struct ParsedStatement {
    QString text;
    QStringList names;
};
ParsedStatement parseStatement(const QString& text);

// What a checked write of an edited value found.
enum class WriteOutcome {
    Written,  // the row now holds the value (also when it held it already)
    Changed,  // someone else changed the value since it was fetched; nothing written
    Deleted,  // the row is gone; nothing written
    Refused,  // the row's write condition does not hold (for example marking closed)
};

// What a query needs of the owner of its connection. A statement that meets a lost connection
// reports it, so that the owner closes the connection; the next statement asks the owner to
// connect again before it runs.
class ConnectionKeeper {
  public:
    virtual ~ConnectionKeeper() = default;
    // Called before every statement; may raise the connection error.
    virtual void beforeStatement() = 0;
    // Called when a statement failed because the server went away.
    virtual void connectionLost() = 0;
    // Called when a single-row write met a session the server dropped: connects again (starting
    // with the next server) and keeps every fetched list. False when no server answers (the
    // connection is then closed as after a loss) or when the expert's session ended meanwhile.
    virtual bool resumeSession() = 0;
};

// The program's dataset: a statement as a list of lines, its named parameters (matched without
// regard to letter case), and the fetched rows with a current row.
class Query : public QObject {
    Q_OBJECT
  public:
    explicit Query(const QString& name, QObject* parent = nullptr);
    ~Query() override;

    const QString& name() const { return name_; }
    // The QSqlDatabase connection that runs the statements.
    void setConnectionName(const QString& connectionName) { connectionName_ = connectionName; }
    // A query with a keeper runs on the client library's handle where it can (lists without
    // parameters, in-grid writes); the values are the same either way.
    void setKeeper(ConnectionKeeper* keeper) { keeper_ = keeper; }
    // Frees what the query prepared on the connection; the keeper calls it before closing.
    void releaseStatements();
    // Off: every statement goes through the Qt driver (to compare the two roads).
    void setDirectAccess(bool on) { direct_ = on; }

    // Statement text. Changing it closes nothing by itself; parameters of the same name keep their
    // declaration and value.
    const QStringList& sql() const { return sql_; }
    QString text() const { return sql_.join(QLatin1Char('\n')); }
    void setSql(const QStringList& lines);
    void setText(const QString& text);
    void clearSql();
    void addLine(const QString& line);
    void removeLastLine();

    void declareParam(const QString& name, FieldType type, int maxLength = 0);
    Param& paramByName(const QString& name);
    const QVector<Param>& params() const { return params_; }

    // Runs a statement that returns rows and fetches them all; does nothing when already open.
    void open();
    // Runs a statement that returns no rows.
    void execSQL();
    void close();
    bool active() const { return active_; }
    int rowsAffected() const { return rowsAffected_; }

    void first();
    void next();
    bool eof() const { return current_ >= rowCount_; }
    int recordCount() const { return rowCount_; }
    // The current row, 1-based; 0 when there is none.
    int recNo() const { return eof() ? 0 : current_ + 1; }
    void setRecNo(int recNo);
    Field fieldByName(const QString& name) const;
    // The column of a field, or -1; field names are matched regardless of letter case, as the
    // server matches them.
    int fieldIndex(const QString& name) const;
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

    const QStringList& fieldNames() const { return fields_; }
    const QVariant& value(int row, int column) const {
        return values_.at(qsizetype(row) * fields_.size() + column);
    }

    // In-grid editing: the table and key field that an edited value is written to, and the only
    // fields that may be written. Every other field is read-only. `writeCondition`, when given,
    // is SQL that must hold for the written row, referred to as `W` (a text of the program's own,
    // never typed input).
    void setUpdateOptions(const QString& table, const QString& keyField,
                          const QStringList& editableFields, const QString& writeCondition = {});
    bool isEditable(int column) const;
    // Whether a value typed equal to the fetched one is written all the same (the server then
    // records it: a 0 confirmed is a work checked). Off by default: an equal value is no write.
    void setWritesEqualValues(bool on) { writesEqualValues_ = on; }
    bool writesEqualValues() const { return writesEqualValues_; }
    // Writes `value` into column `column` of row `row`, only over the value this query fetched
    // and only while the write condition holds: one statement, the key, the fetched value and the
    // new one bound as parameters. When no row matches, the row is read again: the fetched row
    // takes the stored value, `writeRejected` tells why, and the outcome says the same. A column
    // that was not declared editable is refused before anything is sent. Driver errors raise.
    WriteOutcome updateValue(int row, int column, const QVariant& value);
    // Takes `value`, which the database holds now, into column `column` of the fetched row `row`
    // without writing anything; views follow as after a write.
    void takeStored(int row, int column, const QVariant& value);

  Q_SIGNALS:
    void opened();
    void closed();
    void currentChanged(int row);
    void valueChanged(int row, int column);
    // A checked write found the row changed, deleted or closed to writes; `stored` is the value
    // the database holds now (null when the row is gone).
    void writeRejected(int row, int column, WriteOutcome outcome, const QVariant& stored);

  private:
    void reparseParams();
    void run(bool fetchRows);
    bool runDirect(const QString& statement);
    // Runs the checked write; the number of rows it found. A session lost on the way is resumed
    // and the write sent once more: it is safe to repeat, since it finds either the value the
    // expert saw or the expert's own value already stored.
    // The number of rows found, or kRefusedByServer when the server's own rules refused it.
    qint64 writeValue(const QString& statement, const QVariantList& values);
    static constexpr qint64 kRefusedByServer = -1;
    // How often a write the server undid for a deadlock is sent again.
    static constexpr int kDeadlockRetries = 3;
    // One attempt of it; false with `error` when the statement failed.
    bool sendWrite(const QString& statement, const QVariantList& values, qint64* found,
                   QSqlError* error);
    // After a write that found no row: the stored value and whether the condition holds.
    WriteOutcome reread(int row, int column, const QVariant& value, QVariant* stored);
    void setFetched(int row, int column, const QVariant& value);
    void ensureConnected() const;
    [[noreturn]] void fail(const QSqlError& error) const;

    QString name_;
    QString connectionName_;
    ConnectionKeeper* keeper_ = nullptr;
    bool direct_ = true;
    QStringList sql_;
    QVector<Param> params_;
    bool active_ = false;
    QStringList fields_;
    // The fetched rows, one after the other in one block.
    QVector<QVariant> values_;
    int rowCount_ = 0;
    std::unique_ptr<DirectAccess::Statement> update_;
    int current_ = 0;
    int rowsAffected_ = 0;
    QString updateTable_;
    QString keyField_;
    QStringList editableFields_;
    QString writeCondition_;
    bool writesEqualValues_ = false;
    // The checked write's statement for the field `writeField_`, built once rather than per
    // score: typing scores is the program's hottest path.
    const QString& writeStatement(int column);
    QString writeField_;
    QString writeText_;
};

// The error raised for any statement while no connection is open.
QString notConnectedText();

// The server's message of a driver error, with its error number.
QString driverMessage(const QSqlError& error);
// Whether a statement failed because the connection to the server was lost.
bool isConnectionLoss(const QSqlError& error);
// Whether the server's own rules refused a statement (a trigger's SIGNAL SQLSTATE '45000',
// error 1644: db/guard.sql refuses a score outside open marking or the expert's district).
bool isServerRefusal(const QSqlError& error);
// Whether the server rolled the statement back to break a deadlock (InnoDB), or a cluster refused
// it on certification; such a statement may simply be sent again.
bool isDeadlock(const QSqlError& error);
// The message of a lost connection, naming the server's text.
QString connectionLostText(const QSqlError& error);
// One execution of `statement` with `values` on the connection `connectionName`: with `direct`,
// on the client library's handle through `prepared` (prepared once and kept, one round trip an
// execution), otherwise through the driver. `found` takes the rows the statement found. False
// with `error` when it failed or no connection is open. The checked writes of scores and of task
// marks go this way.
bool sendPrepared(const QString& connectionName, std::unique_ptr<DirectAccess::Statement>& prepared,
                  bool direct, const QString& statement, const QVariantList& values, qint64* found,
                  QSqlError* error);

// The equal-value rule of the checked writes (scores and task marks alike): a typed value equal
// to the one stored is not written, unless `confirmsEqual` (the server then records the value as
// confirmed: a 0 confirmed over the unmarked 0 is a work checked). A stored NULL equals no typed
// value: a 0 typed over an empty score is written.
bool writesNothing(const QVariant& stored, const QVariant& typed, bool confirmsEqual);

// Raises the error of a failed statement; a lost connection is first reported to `keeper`.
[[noreturn]] void raiseStatementError(const QSqlError& error, ConnectionKeeper* keeper);
