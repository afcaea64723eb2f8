#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include "data/DbLink.h"
#include "data/Query.h"
#include "evaluation/ScoreListStatement.h"

class DBGrid;
class Query;
class QThread;

// The live score sheet: what the other experts store appears in the open list by itself. Every
// few seconds (and when the window becomes active) a reader on a connection of its own, in a
// thread of its own, asks the server what changed; the window's thread only compares the answer
// with the rows shown and takes the changed scores in place.

// ---- what is asked and how it is compared (no connection needed) -------------------------------

// A cheap fingerprint of the scores of a list of works: their number, the sum of their scores
// and a sum weighted by the work, so that two scores trading places change it too. Scores count
// in thousandths.
struct ScoreFingerprint {
    qint64 count = -1;  // -1: not known
    qint64 sum = 0;
    qint64 weighted = 0;
    bool operator==(const ScoreFingerprint&) const = default;
};
// The fingerprint of the rows a list fetched (`id` and `result`), as the server computes it.
ScoreFingerprint fingerprintOf(const Query& list);

// The works of the whole olympiad in the expert's district (every group), and the marked ones.
struct JuryCount {
    int marked = 0;
    int total = 0;
    bool operator==(const JuryCount&) const = default;
};
// "Жюри: X из N".
QString juryText(const JuryCount& count);

// The jury's count and the fingerprint of the list's works, in one statement: the olympiad's
// works in the area, and among them those the filter's classes, gender and health choice select,
// whatever their score (a list of unmarked works only still learns of a work marked meanwhile).
QStringList liveCountStatement(const ScoreListFilter& filter);

// Where the scores' history can be read: the guard's view (with the expert's name), its table,
// or nowhere.
enum class HistorySource { Unknown, None, View, Table };
// The last history row of all (the first row, `kind` 0), then the history rows of the olympiad's
// works in the expert's area after the one bound to the single parameter, in order, with the score
// the work holds now. Other districts' marking changes nothing the sheet shows or counts. A
// session of a guarded server reads the works through the view of its district. With `tasks` (a
// sheet with a task kit) each row also names its task and the work's mark of it now; a row of the
// total names none.
QString historyStatement(HistorySource source, int olympiad, int area, bool guarded,
                         bool tasks = false);

// A work whose stored score may differ from the one shown, and what is known of who changed it.
struct ScoreChange {
    enum class By { Unknown, Expert, OtherSystem };
    qint64 work = 0;
    QVariant result;
    By by = By::Unknown;
    QString expert;  // the expert's full name, when the history names one
    QDateTime changed;
    QHash<int, QVariant> marks;  // with a task kit: the marks of the changed tasks, as stored now
};
// The tooltip of a row changed by someone else: «Изменено: Петров С. А., 21:14», «Изменено в
// другой системе» or «Изменено другим пользователем».
QString changeTip(const ScoreChange& change);
// "Петров Сергей Алексеевич" as "Петров С. А.".
QString shortName(const QString& fullName);

// The rows of `list` whose score differs from the change's score for their work, or whose score
// the history now records for the first time (the list's field `recorded`).
struct RowUpdate {
    int row = 0;
    ScoreChange change;
};
QList<RowUpdate> rowsToUpdate(const Query& list, const QHash<qint64, ScoreChange>& changes);

// ---- one refresh: the question and the answer --------------------------------------------------

struct LiveRequest {
    int generation = 0;  // the list's build the question is about
    DbLink::Profile profile;
    ScoreListFilter filter;
    ScoreFingerprint seen;  // the list's works as last seen
    HistorySource history = HistorySource::Unknown;
    qint64 lastHistory = -1;  // the last history row seen; -1: none yet
    bool full = false;        // count and compare whatever the history says
};

struct LiveAnswer {
    int generation = 0;
    QString lost;  // not empty: the server could not be reached; the message to show
    HistorySource history = HistorySource::Unknown;
    qint64 lastHistory = -1;
    bool counted = false;
    JuryCount jury;
    ScoreFingerprint fingerprint;
    QHash<qint64, ScoreChange> changes;
};

// Answers refresh questions on a read-only connection of its own, opened with the link of the
// data module (the same servers, TLS and login). It lives in the thread that uses it.
class LiveReader : public QObject {
    Q_OBJECT
  public:
    explicit LiveReader(const QString& connectionName);
    ~LiveReader() override;
    LiveAnswer read(const LiveRequest& request);
    void serve(const LiveRequest& request);

  Q_SIGNALS:
    void answered(const LiveAnswer& answer);

  private:
    // One try; false when the connection was lost on the way (`loss` says how).
    bool attempt(const LiveRequest& request, LiveAnswer& answer, QString* loss);
    QString open(const DbLink::Profile& profile);
    void readHistory(const LiveRequest& request, LiveAnswer& answer);
    void count(const LiveRequest& request, LiveAnswer& answer);
    void readList(const LiveRequest& request, LiveAnswer& answer);

    QString name_;
    bool created_ = false;
};

// The live view of one score sheet's list.
class LiveRefresh : public QObject {
    Q_OBJECT
  public:
    LiveRefresh(Query* list, DBGrid* grid, QObject* parent);
    ~LiveRefresh() override;

    // The setting LiveRefreshSeconds: 20 when not set, 0 switches refreshing off.
    static int intervalSetting();
    int interval() const { return interval_; }

    // The list was read again for `filter`: what it shows is as stored now.
    void listRebuilt(const ScoreListFilter& filter);
    // Asks at once (the window became active); nothing while a question is under way.
    void refreshNow();
    // A row the window holds in an edit of its own (the result dialog), -1 for none: like the
    // grid's cell in edit, it takes a score stored meanwhile only once the edit is over, so that
    // the checked write still compares with the score the expert saw.
    void hold(int row) { held_ = row; }
    // The question of the next refresh, and the taking of its answer on the window's thread: the
    // two steps refreshNow and the reader's answer run (the benchmark times them alone).
    LiveRequest question() const;
    void take(const LiveAnswer& answer);

    // A row whose score someone else changed since the sheet opened, and its tooltip.
    bool changedByOthers(int row) const;
    QString tip(int row) const;
    bool paused() const { return paused_; }
    bool busy() const { return busy_; }
    const JuryCount& jury() const { return jury_; }
    HistorySource history() const { return history_; }

  Q_SIGNALS:
    void juryCounted(const JuryCount& count);
    // An answer was taken (tests and the benchmark wait for it).
    void refreshed();
    void asked(const LiveRequest& request);

  private:
    void takeChanges(const LiveAnswer& answer, bool* deferred);
    void writeRejected(int row, int column, WriteOutcome outcome);
    void lose(const QString& message);
    void resume();
    qint64 workOf(int row) const;

    Query* list_;
    QPointer<DBGrid> grid_;
    QThread* thread_;
    LiveReader* reader_;
    QTimer timer_;
    int interval_;
    ScoreListFilter filter_;
    bool haveList_ = false;
    int generation_ = 0;
    bool busy_ = false;
    bool paused_ = false;
    bool full_ = true;
    int held_ = -1;
    ScoreFingerprint seen_;
    HistorySource history_ = HistorySource::Unknown;
    qint64 lastHistory_ = -1;
    JuryCount jury_;
    // The works someone else changed since the sheet opened.
    QHash<qint64, ScoreChange> marks_;
};

Q_DECLARE_METATYPE(LiveRequest)
Q_DECLARE_METATYPE(LiveAnswer)
