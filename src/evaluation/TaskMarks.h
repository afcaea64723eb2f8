#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

#include "data/DataSource.h"
#include "data/Query.h"

namespace DirectAccess {
class Statement;
}

// Marks per task, where the region set a task kit for a regulated group (db/guard.sql): the
// expert writes a mark per task, the server keeps the work's result as their sum.

// One task of a kit.
struct KitTask {
    int number = 0;
    QString title;  // may be empty
    double maximum = 0;
};

// The kit of the regulated group `group`; empty when it has none, and always on a legacy server.
QList<KitTask> readKit(int group);
// The header's tooltip of a task's column: «Задание 3, не более 7 баллов».
QString taskTip(const KitTask& task);
// The sum of the marks of a list's row (fields `t1` … `tN`); unmarked tasks count 0.
double marksSum(const Query& list, int row, int tasks);
// How many tasks of the row have a mark.
int marksGiven(const Query& list, int row, int tasks);

// The checked write of one mark, as a score's: only over the mark the expert saw (none, or the
// value fetched), one round trip through a statement prepared once; the server's rules decide
// the rest. A mark stored meanwhile by someone else is not overwritten.
class MarkWrite {
  public:
    MarkWrite();
    ~MarkWrite();
    MarkWrite(const MarkWrite&) = delete;
    MarkWrite& operator=(const MarkWrite&) = delete;

    struct Result {
        WriteOutcome outcome = WriteOutcome::Written;
        QVariant stored;  // the mark the database holds now (NULL: none) when not written
        QString refusal;  // the server's text when it refused the mark
    };
    // Writes `value` as the mark of task `task` of work `work` over `seen` (NULL: no mark yet).
    Result write(int work, int task, const QVariant& seen, double value);
    // Frees what was prepared on a connection that is gone.
    void release();

  private:
    bool send(const QVariantList& values, QSqlError* error);
    Result reread(int work, int task, double value);

    std::unique_ptr<DirectAccess::Statement> statement_;
};

// The score sheet's list, and the one way a score or a mark the expert typed reaches the
// database, from the grid's cell and from the result dialog alike: one parse (parseTyped, with
// the field's maximum from here), one equal-value rule and one checked write (writeTyped), after
// which the list's row holds what is stored and the window's counters follow it (Query's
// valueChanged). With a kit the task columns take marks (through MarkWrite), the result follows
// their sum and is never written itself; without one the result takes the score.
class KitSource : public DataSource {
    Q_OBJECT
  public:
    KitSource(Query* list, QObject* parent);
    // The group's kit (empty: none).
    void setKit(const QList<KitTask>& kit) { kit_ = kit; }
    int tasks() const { return int(kit_.size()); }
    // The task of a list column (1 … tasks), or 0.
    int taskOf(int column) const;

    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A task's maximum for its column, kMaxScore for the result.
    double maximum(int column) const override;
    // A mark for a task's column, a score for the result.
    bool writeTyped(int row, int column, const QVariant& value) override;

    // The value of a text typed for `field` of `row`; raises the conversion error when it is none.
    double typedValue(int row, const QString& field, const QString& text) const;

  Q_SIGNALS:
    void markRejected(int row, int task, const MarkWrite::Result& result);

  private:
    // Writes `value` as the mark of `task` in `row`; false when it was not written (then the row
    // shows what is stored and `markRejected` told why).
    bool writeMark(int row, int task, double value);
    // With the history: marks the row's work as recorded by the server after a write of ours.
    void noteRecorded(int row);

    MarkWrite write_;
    QList<KitTask> kit_;
};
