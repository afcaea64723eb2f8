#include "evaluation/TaskMarks.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

#include "data/ADataEM.h"
#include "data/DirectAccess.h"
#include "data/NumberFormat.h"
#include "data/QueryCatalogue.h"
#include "error/Error.h"
#include "evaluation/ScoreListStatement.h"

using namespace Qt::StringLiterals;

QList<KitTask> readKit(int group) {
    QList<KitTask> kit;
    TDataEM& dm = dataModule();
    if (!dm.guarded() || group <= 0) return kit;
    const std::unique_ptr<Query> q = dm.ownQuery(u"GETtaskKit"_s);
    q->paramByName(u"groupID"_s).setAsInteger(group);
    q->open();
    for (q->first(); !q->eof(); q->next())
        kit << KitTask{int(q->fieldByName(u"taskNo"_s).asInteger()),
                       q->fieldByName(u"title"_s).asString(),
                       q->fieldByName(u"maxScore"_s).asFloat()};
    return kit;
}

QString taskTip(const KitTask& task) {
    // After «не более» the count stands in the genitive: 1, 21, 7,5 балла; 2, 7, 11 баллов.
    const double m = task.maximum;
    const bool whole = m == std::floor(m);
    const qint64 n = qint64(m);
    const bool one = !whole || (n % 10 == 1 && n % 100 != 11);
    QString tip = u"Задание %1, не более %2 %3"_s.arg(task.number)
                      .arg(NumberFormat::text(m), one ? u"балла"_s : u"баллов"_s);
    if (!task.title.isEmpty()) tip += u"\n"_s + task.title;
    return tip;
}

double marksSum(const Query& list, int row, int tasks) {
    double sum = 0;
    for (int task = 1; task <= tasks; ++task)
        sum += list.value(row, list.fieldIndex(taskField(task))).toDouble();
    return sum;
}

int marksGiven(const Query& list, int row, int tasks) {
    int given = 0;
    for (int task = 1; task <= tasks; ++task)
        given += int(!list.value(row, list.fieldIndex(taskField(task))).isNull());
    return given;
}

// ---- the checked write -------------------------------------------------------------------------

namespace {
// Kits exist on a guarded server only, where a session writes a mark through the server's checked
// write and reads the marks of its district through a view.
const QString kWrite = u"CALL `guard_write_mark`(?, ?, ?, ?)"_s;
// The mark was stored or changed by another hand since it was read.
const QStringList kChangedMeanwhile{u"1062"_s, u"1020"_s};
}  // namespace

MarkWrite::MarkWrite() : statement_(std::make_unique<DirectAccess::Statement>()) {}

MarkWrite::~MarkWrite() = default;

void MarkWrite::release() { statement_->release(); }

bool MarkWrite::send(const QVariantList& values, QSqlError* error) {
    // A statement prepared once, one round trip a mark.
    return sendPrepared(TDataEM::connectionName(), statement_, true, kWrite, values, nullptr,
                        error);
}

MarkWrite::Result MarkWrite::write(int work, int task, const QVariant& seen, double value) {
    TDataEM& dm = dataModule();
    ConnectionKeeper& keeper = dm;
    keeper.beforeStatement();
    const QVariantList values{work, task,
                              seen.isNull() ? QVariant(QMetaType(QMetaType::Double)) : seen, value};
    QSqlError error;
    bool sent = send(values, &error);
    // A session the server dropped: once more on a new one (the write finds either the mark seen
    // or the expert's own mark already stored).
    if (!sent && isConnectionLoss(error) && keeper.resumeSession()) {
        release();
        sent = send(values, &error);
    }
    if (sent) return {};
    if (isServerRefusal(error)) return {WriteOutcome::Refused, seen, error.databaseText()};
    if (!kChangedMeanwhile.contains(error.nativeErrorCode())) raiseStatementError(error, &dm);
    return reread(work, task, value);
}

MarkWrite::Result MarkWrite::reread(int work, int task, double value) {
    QSqlQuery q(QSqlDatabase::database(TDataEM::connectionName(), false));
    q.setForwardOnly(true);
    bool ok = q.prepare(
        u"SELECT (SELECT `mark` FROM `guard_my_marks` WHERE `applicationID`=? AND `taskNo`=?), "
        "(SELECT COUNT(*) FROM `guard_my_works` WHERE `id`=?)"_s);
    q.addBindValue(work);
    q.addBindValue(task);
    q.addBindValue(work);
    if (ok) ok = q.exec() && q.next();
    if (!ok) raiseStatementError(q.lastError(), &dataModule());
    Result out;
    out.stored = q.value(0).isNull() ? QVariant(QMetaType(QMetaType::Double))
                                     : QVariant(q.value(0).toDouble());
    if (q.value(1).toInt() == 0)
        out.outcome = WriteOutcome::Deleted;
    else if (out.stored.isNull() || out.stored.toDouble() != value)
        out.outcome = WriteOutcome::Changed;
    return out;
}

// ---- the list ----------------------------------------------------------------------------------

KitSource::KitSource(Query* list, QObject* parent) : DataSource(list, parent) {
    // Statements prepared on a connection that closed are gone with it.
    if (DataEM) {
        connect(DataEM, &TDataEM::afterConnect, this, [this] { write_.release(); });
        connect(DataEM, &TDataEM::afterDisconnect, this, [this] { write_.release(); });
    }
}

int KitSource::taskOf(int column) const {
    const QStringList& fields = dataSet()->fieldNames();
    for (int task = 1; task <= tasks() && column >= 0 && column < fields.size(); ++task)
        if (fields.at(column).compare(taskField(task), Qt::CaseInsensitive) == 0) return task;
    return 0;
}

Qt::ItemFlags KitSource::flags(const QModelIndex& index) const {
    if (taskOf(index.column()) > 0) return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    return DataSource::flags(index);
}

bool KitSource::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    return writeTyped(index.row(), index.column(), value);
}

double KitSource::maximum(int column) const {
    if (const int task = taskOf(column); task > 0) return kit_.at(task - 1).maximum;
    return column == dataSet()->fieldIndex(u"result"_s) ? kMaxScore : 0;
}

double KitSource::typedValue(int row, const QString& field, const QString& text) const {
    QVariant value;
    QString error;
    if (!parseTyped(row, dataSet()->fieldIndex(field), text, 0, &value, &error)) throw Error(error);
    return value.toDouble();
}

bool KitSource::writeTyped(int row, int column, const QVariant& value) {
    const int task = taskOf(column);
    if (task > 0) return writeMark(row, task, value.toDouble());
    // With a kit the result is the server's sum of the marks. (A list with the history confirms
    // equal scores too, so true there means written.)
    if (tasks() > 0 || !DataSource::writeTyped(row, column, value)) return false;
    noteRecorded(row);
    return true;
}

void KitSource::noteRecorded(int row) {
    // The server recorded the write in the history: the row says so, as a fresh list would, and
    // the live refresh that reads the record back knows the write for this window's own.
    Query& list = *dataSet();
    const int recorded = list.fieldIndex(u"recorded"_s);
    if (recorded >= 0 && list.value(row, recorded).toInt() == 0) list.takeStored(row, recorded, 1);
}

bool KitSource::writeMark(int row, int task, double value) {
    Query& list = *dataSet();
    const int column = list.fieldIndex(taskField(task));
    const QVariant seen = list.value(row, column);
    // A mark confirms nothing of its own: the marks given say whether the work is checked.
    if (writesNothing(seen, value, false)) return true;
    const MarkWrite::Result result =
        write_.write(list.value(row, list.fieldIndex(u"id"_s)).toInt(), task, seen, value);
    if (result.outcome == WriteOutcome::Written) {
        list.takeStored(row, column, value);
        noteRecorded(row);
    } else {
        list.takeStored(row, column, result.stored);
    }
    // The server keeps the result as the sum of the marks it holds.
    list.takeStored(row, list.fieldIndex(u"result"_s), marksSum(list, row, tasks()));
    if (result.outcome != WriteOutcome::Written) Q_EMIT markRejected(row, task, result);
    return result.outcome == WriteOutcome::Written;
}
