#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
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

// The works the jury counts, as last seen: each work's checked state as checkedState gives it
// (0, 1, or 2 for checked for good).
using JuryWorks = QHash<qint64, qint8>;
JuryCount juryCountOf(const JuryWorks& works);
// The same works one by one: id, checked state, whether the list's filter selects it (classes,
// gender, health choice), its score in thousandths and its score; with `works`, only those of
// them still counted.
QStringList juryWorksStatement(const ScoreListFilter& filter, const QList<qint64>& works = {});
// The works whose checked state may have moved since the last look: those the history names and
// those written here, but for works checked for good.
QList<qint64> worksToAsk(const QList<qint64>& changed, const QSet<qint64>& written,
                         const JuryWorks& jury);
// `asked` as the server answered them: `found` holds those still counted, with their state now.
void applyJury(JuryWorks& jury, const QList<qint64>& asked, const JuryWorks& found);

// Where the scores' history can be read: the guard's view (with the expert's name), or nowhere
// (a server without the guard); not known before the first look.
enum class HistorySource { Unknown, None, View };
// The last row of the history of the expert's district (NULL when there is none): where a sheet
// starts to follow it.
QString historyEndStatement();
// The history rows of the expert's district from the one bound to the parameter on, in order:
// id, work, when, the expert (NULL: another system), the score the work holds now, and whether the
// row is of `olympiad`'s works. Every row moves where the next look starts; only the olympiad's
// are changes to the sheet. The guard's view holds the district's works alone. With `tasks` (a
// sheet with a task kit) each row also names its task and the mark it left; a row of the total
// names none. The rows name no expert: expertNamesStatement does, once per expert.
QString historyStatement(int olympiad, bool tasks = false);
// The expert of each of the history rows `rows`, and the expert's full name.
QString expertNamesStatement(const QList<qint64>& rows);

// A work whose stored score may differ from the one shown, and what is known of who changed it.
struct ScoreChange {
    enum class By { Unknown, Expert, OtherSystem };
    qint64 work = 0;
    QVariant result;
    By by = By::Unknown;
    int expertID = 0;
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

// What one look reads after the history.
enum class Look {
    Compare,  // no history: the jury's count and the list's fingerprint, the list when it differs
    Recount,  // the jury's works one by one, and the list's scores when their fingerprint differs
    Since,    // only the checked state of the works changed since the last look
};
// The look to take: with a history, a full recount the first time, when asked to, when the
// history began again below the last row seen (`end`, its last row now) and when most of the
// jury's works would be asked for anyway.
Look lookFor(HistorySource history, bool full, qint64 lastSeen, qint64 end, qsizetype toAsk,
             qsizetype juryWorks);

struct LiveRequest {
    int generation = 0;  // the list's build the question is about
    DbLink::Profile profile;
    ScoreListFilter filter;
    ScoreFingerprint seen;  // the list's works as last seen
    HistorySource history = HistorySource::Unknown;
    qint64 lastHistory = -1;  // the last history row seen; -1: none yet
    bool full = false;        // count and compare whatever the history says
    JuryWorks jury;           // the jury's works as last seen (with a history)
    QSet<qint64> written;     // works written here since the last look
};

struct LiveAnswer {
    int generation = 0;
    QString lost;  // not empty: the server could not be reached; the message to show
    HistorySource history = HistorySource::Unknown;
    qint64 lastHistory = -1;
    Look look = Look::Compare;
    bool counted = false;   // the jury's count is known
    bool compared = false;  // the fingerprint is known
    JuryCount jury;
    JuryWorks juryWorks;  // with a history: the works behind the count
    ScoreFingerprint fingerprint;
    QHash<qint64, ScoreChange> changes;
    QSet<qint64> written;  // the request's, now asked for
};

// ---- the states of a sheet's refresh
// -------------------------------------------------------------

enum class LiveState {
    NoList,   // nothing to follow
    Recount,  // the next look counts in full
    Follow,   // the next look reads only what the history says changed
    Lost,     // the server did not answer: the sheet waits, each look asks in full
};
enum class LiveEvent {
    ListRead,  // the list was read again
    ListGone,  // the list was closed, or could not be read
    Taken,     // an answer about the list shown was taken whole
    NotTaken,  // an answer about an earlier list, or one a row in edit put off
    LinkLost,  // the server did not answer, and the loss is told
};
LiveState nextState(LiveState state, LiveEvent event);
// Whether a lost link is told now: once, and never while a cell is in edit (a message box would
// take the focus from it, which confirms a half-typed score).
bool tellsLoss(LiveState state, bool editing);
// A full recount is due now and then, for what no history row tells: a kit set for a group, a
// participant taken off, a row of a cluster's other node committed after a later one.
constexpr qint64 kRecountAfterMs = 10 * 60 * 1000;
// Whether the next look counts in full: in any state but Follow, and in Follow once
// kRecountAfterMs have passed since the last full count (`sinceRecount` ms; -1: none yet).
bool fullLookDue(LiveState state, qint64 sinceRecount);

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
    // The history since the last look; its last row now (-1: none read).
    qint64 readHistory(const LiveRequest& request, LiveAnswer& answer);
    // The changes' experts named, from the names known or asked for (`unnamed`: an expert and
    // one of their rows).
    void nameExperts(LiveAnswer& answer, const QHash<int, qint64>& unnamed);
    void count(const LiveRequest& request, LiveAnswer& answer);
    void readList(const LiveRequest& request, LiveAnswer& answer);
    void recount(const LiveRequest& request, LiveAnswer& answer);
    void ask(const LiveRequest& request, const QList<qint64>& works, LiveAnswer& answer);

    QString name_;
    bool created_ = false;
    QHash<int, QString> names_;  // the experts' names met so far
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
    bool paused() const { return state_ == LiveState::Lost; }
    bool busy() const { return busy_; }
    LiveState state() const { return state_; }
    const JuryCount& jury() const { return jury_; }
    HistorySource history() const { return history_; }

  Q_SIGNALS:
    void juryCounted(const JuryCount& count);
    // An answer was taken (tests and the benchmark wait for it).
    void refreshed();
    void asked(const LiveRequest& request);

  private:
    void move(LiveEvent event);
    void takeChanges(const LiveAnswer& answer, bool* deferred);
    void takeJury(const LiveAnswer& answer);
    void writeRejected(int row, int column, WriteOutcome outcome);
    void written(int row);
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
    LiveState state_ = LiveState::NoList;
    int generation_ = 0;
    bool busy_ = false;    // a question is under way
    bool taking_ = false;  // the rows take an answer: their changes are no writes of this sheet
    int held_ = -1;
    ScoreFingerprint seen_;
    HistorySource history_ = HistorySource::Unknown;
    qint64 lastHistory_ = -1;
    QElapsedTimer sinceRecount_;
    JuryCount jury_;
    JuryWorks juryWorks_;
    QSet<qint64> written_;
    // The works someone else changed since the sheet opened.
    QHash<qint64, ScoreChange> marks_;
};

Q_DECLARE_METATYPE(LiveRequest)
Q_DECLARE_METATYPE(LiveAnswer)
