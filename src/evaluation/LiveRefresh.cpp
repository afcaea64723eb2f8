#include "evaluation/LiveRefresh.h"

#include <QDeadlineTimer>
#include <QScopedValueRollback>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <limits>

#include "data/ADataEM.h"
#include "data/Query.h"
#include "data/Settings.h"
#include "dbcontrols/DBGrid.h"
#include "platform/Dialogs.h"

using namespace Qt::StringLiterals;

// ---- fingerprints and counts -------------------------------------------------------------------

namespace {

// One score in thousandths, and the weight of a work: the same terms as the statement's.
qint64 scoreTerm(const QVariant& result) { return std::llround(result.toDouble() * 1000); }
qint64 workWeight(qint64 work) { return work % 9973 + 1; }

const QString kScoreTerm = u"ROUND(A.`result`*1000)"_s;
const QString kWeightTerm = u"(A.`id` MOD 9973 + 1)"_s;

}  // namespace

ScoreFingerprint fingerprintOf(const Query& list) {
    ScoreFingerprint out;
    const int id = list.fieldIndex(u"id"_s);
    const int result = list.fieldIndex(u"result"_s);
    if (!list.active() || id < 0 || result < 0) return out;
    out.count = list.recordCount();
    for (int row = 0; row < list.recordCount(); ++row) {
        const qint64 score = scoreTerm(list.value(row, result));
        out.sum += score;
        out.weighted += score * workWeight(list.value(row, id).toLongLong());
    }
    return out;
}

QString juryText(const JuryCount& count) {
    return u"Жюри: %1 из %2"_s.arg(count.marked).arg(count.total);
}

namespace {

// Ids as a statement lists them: "12,7".
QString numberList(const QList<qint64>& ids) {
    QStringList out;
    out.reserve(ids.size());
    for (const qint64 id : ids) out << QString::number(id);
    return out.join(u',');
}

// The works of the olympiad the list's filter selects by class, gender and health choice.
QString inListCondition(const ScoreListFilter& filter) {
    QString inList = u"A.`classStudy` in (%1)"_s.arg(classListText(filter.classes));
    if (filter.gender) inList += u" and C.`gender`=%1"_s.arg(*filter.gender);
    if (filter.ovz) inList += u" and C.`ovz`=%1"_s.arg(*filter.ovz);
    return inList;
}

}  // namespace

QStringList liveCountStatement(const ScoreListFilter& filter) {
    const QString inList = inListCondition(filter);
    return QStringList{
               u"SELECT COUNT(*), COALESCE(SUM(%1),0),"_s.arg(checkedCondition(filter)),
               u"COALESCE(SUM(%1),0),"_s.arg(inList),
               u"COALESCE(SUM(IF(%1,%2,0)),0),"_s.arg(inList, kScoreTerm),
               u"COALESCE(SUM(IF(%1,%2*%3,0)),0)"_s.arg(inList, kScoreTerm, kWeightTerm),
           } +
           scoreWorksSource(filter, false);
}

JuryCount juryCountOf(const JuryWorks& works) {
    JuryCount out{0, int(works.size())};
    for (const qint8 state : works) out.marked += state > 0;
    return out;
}

QStringList juryWorksStatement(const ScoreListFilter& filter, const QList<qint64>& works) {
    QStringList sql = QStringList{u"SELECT A.`id`, %1, %2, %3, A.`result`"_s.arg(
                          checkedState(filter), inListCondition(filter), kScoreTerm)} +
                      scoreWorksSource(filter, false);
    if (!works.isEmpty()) sql << u"and A.`id` in (%1)"_s.arg(numberList(works));
    return sql;
}

QList<qint64> worksToAsk(const QList<qint64>& changed, const QSet<qint64>& written,
                         const JuryWorks& jury) {
    QSet<qint64> works = written;
    for (const qint64 work : changed) works.insert(work);
    QList<qint64> out;
    for (const qint64 work : std::as_const(works))
        if (jury.value(work, 0) < 2) out << work;
    std::sort(out.begin(), out.end());
    return out;
}

void applyJury(JuryWorks& jury, const QList<qint64>& asked, const JuryWorks& found) {
    for (const qint64 work : asked) {
        const auto now = found.constFind(work);
        if (now == found.cend())
            jury.remove(work);
        else
            jury.insert(work, *now);
    }
}

Look lookFor(HistorySource history, bool full, qint64 lastSeen, qint64 end, qsizetype toAsk,
             qsizetype juryWorks) {
    if (history == HistorySource::None || history == HistorySource::Unknown) return Look::Compare;
    if (full || lastSeen < 0 || end < lastSeen) return Look::Recount;
    // Asking for most works one by one costs more than counting them all.
    return toAsk * 2 > juryWorks ? Look::Recount : Look::Since;
}

LiveState nextState(LiveState state, LiveEvent event) {
    switch (event) {
        case LiveEvent::ListRead:
            return state == LiveState::Lost ? LiveState::Lost : LiveState::Recount;
        case LiveEvent::ListGone:
            return LiveState::NoList;
        case LiveEvent::Taken:
            return state == LiveState::NoList ? LiveState::NoList : LiveState::Follow;
        case LiveEvent::NotTaken:
            return state == LiveState::Lost ? LiveState::Recount : state;
        case LiveEvent::LinkLost:
            return LiveState::Lost;
    }
    return state;
}

bool tellsLoss(LiveState state, bool editing) { return state != LiveState::Lost && !editing; }

bool fullLookDue(LiveState state, qint64 sinceRecount) {
    return state != LiveState::Follow || sinceRecount < 0 || sinceRecount >= kRecountAfterMs;
}

QString historyEndStatement() { return u"SELECT MAX(H.`id`) FROM `guard_score_history` H"_s; }

QString historyStatement(int olympiad, bool tasks) {
    // A task's row gives its mark as it stands after the change; the last row of a task wins.
    const QString task = tasks ? u", H.`taskNo`, H.`newResult`"_s : QString();
    // One pass over the district's rows from the last one seen: every row moves the end, the
    // olympiad's rows are the changes. The view holds the district's works alone, with their
    // olympiad and score, so the rows are read without a join (the experts' names come apart,
    // see expertNamesStatement). A range of the key, where a maximum of the whole history would
    // read it all at every look.
    return u"SELECT H.`id`, H.`applicationID`, H.`changed`, H.`expertID`, H.`result`, "
           "H.`educationlListID`=%1%2\nFROM `guard_score_history` H\nWHERE H.`id`>=?\n"
           "ORDER BY H.`id`"_s.arg(QString::number(olympiad), task);
}

QString expertNamesStatement(const QList<qint64>& rows) {
    return u"SELECT H.`expertID`, H.`expertFio` FROM `guard_score_history` H WHERE H.`id` in (%1)"_s
        .arg(numberList(rows));
}

QString shortName(const QString& fullName) {
    const QStringList parts = fullName.simplified().split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty()) return {};
    QStringList out{parts.first()};
    for (qsizetype i = 1; i < parts.size(); ++i) out << parts.at(i).left(1) + u'.';
    return out.join(u' ');
}

QString changeTip(const ScoreChange& change) {
    if (change.by == ScoreChange::By::OtherSystem) return u"Изменено в другой системе"_s;
    if (change.by == ScoreChange::By::Expert && !change.expert.trimmed().isEmpty())
        return u"Изменено: %1, %2"_s.arg(shortName(change.expert),
                                         change.changed.toString(u"HH:mm"_s));
    return u"Изменено другим пользователем"_s;
}

QList<RowUpdate> rowsToUpdate(const Query& list, const QHash<qint64, ScoreChange>& changes) {
    QList<RowUpdate> out;
    const int id = list.fieldIndex(u"id"_s);
    const int result = list.fieldIndex(u"result"_s);
    const int recorded = list.fieldIndex(u"recorded"_s);
    if (!list.active() || id < 0 || result < 0 || changes.isEmpty()) return out;
    for (int row = 0; row < list.recordCount(); ++row) {
        const auto found = changes.constFind(list.value(row, id).toLongLong());
        if (found == changes.cend()) continue;
        auto same = [](const QVariant& a, const QVariant& b) {
            return a.isNull() == b.isNull() && a.toDouble() == b.toDouble();
        };
        // A row of the history records the score, the same value confirmed included (a 0 typed
        // over the unmarked 0 checks the work).
        bool changed = !same(list.value(row, result), found->result) ||
                       (found->by != ScoreChange::By::Unknown && recorded >= 0 &&
                        list.value(row, recorded).toInt() == 0);
        for (auto mark = found->marks.cbegin(); !changed && mark != found->marks.cend(); ++mark) {
            const int column = list.fieldIndex(taskField(mark.key()));
            changed = column >= 0 && !same(list.value(row, column), mark.value());
        }
        if (changed) out << RowUpdate{row, *found};
    }
    return out;
}

// ---- the reader --------------------------------------------------------------------------------

namespace {

// A statement that met a lost connection.
struct LinkLost {
    QString message;
};

// Runs `text` with `values`; a lost connection raises LinkLost, any other failure gives an
// inactive query.
QSqlQuery run(const QSqlDatabase& db, const QString& text, const QVariantList& values = {}) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = q.prepare(text);
    for (const QVariant& v : values) q.addBindValue(v);
    if (ok) ok = q.exec();
    if (!ok && isConnectionLoss(q.lastError())) throw LinkLost{connectionLostText(q.lastError())};
    return q;
}

}  // namespace

LiveReader::LiveReader(const QString& connectionName) : name_(connectionName) {}

LiveReader::~LiveReader() {
    if (!created_) return;
    QSqlDatabase::database(name_, false).close();
    QSqlDatabase::removeDatabase(name_);
}

void LiveReader::serve(const LiveRequest& request) { Q_EMIT answered(read(request)); }

QString LiveReader::open(const DbLink::Profile& profile) {
    if (!created_) {
        QSqlDatabase::addDatabase(u"QMYSQL"_s, name_);
        created_ = true;
    }
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isOpen()) return {};
    const QString failure = DbLink::openAny(db, profile);
    if (!failure.isEmpty()) return failure;
    // It only ever reads.
    QSqlQuery(db).exec(u"SET SESSION TRANSACTION READ ONLY"_s);
    return {};
}

LiveAnswer LiveReader::read(const LiveRequest& request) {
    LiveAnswer answer;
    answer.generation = request.generation;
    answer.history = request.history;
    answer.lastHistory = request.lastHistory;
    // A session the server dropped is opened again once; only a server that does not answer
    // counts as lost, and a try that went through tells nothing of the one before it.
    QString loss;
    for (int tries = 0; tries < 2; ++tries) {
        const QString failure = open(request.profile);
        if (!failure.isEmpty()) {
            answer.lost = connectionLostText(QSqlError(QString(), failure));
            return answer;
        }
        LiveAnswer tried = answer;
        if (attempt(request, tried, &loss)) return tried;
        QSqlDatabase::database(name_, false).close();
    }
    answer.lost = loss;
    return answer;
}

bool LiveReader::attempt(const LiveRequest& request, LiveAnswer& answer, QString* loss) {
    try {
        const qint64 end = readHistory(request, answer);
        const QList<qint64> toAsk =
            answer.history == HistorySource::None
                ? QList<qint64>()
                : worksToAsk(answer.changes.keys(), request.written, request.jury);
        answer.look = lookFor(answer.history, request.full, request.lastHistory, end, toAsk.size(),
                              request.jury.size());
        answer.written = request.written;
        switch (answer.look) {
            case Look::Compare:
                count(request, answer);
                if (answer.compared && answer.fingerprint != request.seen)
                    readList(request, answer);
                break;
            case Look::Recount:
                recount(request, answer);
                break;
            case Look::Since:
                ask(request, toAsk, answer);
                break;
        }
        return true;
    } catch (const LinkLost& lost) {
        *loss = lost.message;
        return false;
    }
}

qint64 LiveReader::readHistory(const LiveRequest& request, LiveAnswer& answer) {
    if (answer.history == HistorySource::None) return -1;
    const QSqlDatabase db = QSqlDatabase::database(name_, false);
    // The first time: only the last row, where the sheet starts to follow. Then the rows from
    // the last one seen on, which is still there unless the history began again.
    const bool first = request.lastHistory < 0;
    QSqlQuery q = first
                      ? run(db, historyEndStatement())
                      : run(db, historyStatement(request.filter.olympiad, request.filter.tasks > 0),
                            {request.lastHistory});
    // A server without the guard's history, or one that can no longer be read: the fingerprint
    // does the work.
    answer.history = q.isActive() ? HistorySource::View : HistorySource::None;
    if (!q.isActive()) return -1;
    // The last row (0 for none: an empty history, or one begun again below the last row seen):
    // where the next look starts.
    qint64 end = 0;
    QHash<int, qint64> unnamed;  // an expert whose name is not known yet, and a row of theirs
    while (q.next()) {
        end = std::max(end, q.value(0).toLongLong());
        // The row last seen, and the district's rows of other olympiads, change nothing here.
        if (first || q.value(0).toLongLong() <= request.lastHistory || !q.value(5).toBool())
            continue;
        ScoreChange change;
        change.work = q.value(1).toLongLong();
        change.changed = q.value(2).toDateTime();
        change.by = q.value(3).isNull() ? ScoreChange::By::OtherSystem : ScoreChange::By::Expert;
        change.expertID = q.value(3).toInt();
        if (change.by == ScoreChange::By::Expert && !names_.contains(change.expertID))
            unnamed.insert(change.expertID, q.value(0).toLongLong());
        change.result = q.value(4);
        // The last change of a work wins; its marks gather task by task.
        const auto earlier = answer.changes.constFind(change.work);
        if (earlier != answer.changes.cend()) change.marks = earlier->marks;
        if (request.filter.tasks > 0 && !q.value(6).isNull())
            change.marks.insert(q.value(6).toInt(), q.value(7));
        answer.changes.insert(change.work, change);
    }
    answer.lastHistory = end;
    nameExperts(answer, unnamed);
    return end;
}

void LiveReader::nameExperts(LiveAnswer& answer, const QHash<int, qint64>& unnamed) {
    // Each expert's name is asked for once, by one row of theirs, rather than with every row.
    if (!unnamed.isEmpty()) {
        QSqlQuery q =
            run(QSqlDatabase::database(name_, false), expertNamesStatement(unnamed.values()));
        while (q.next()) names_.insert(q.value(0).toInt(), q.value(1).toString());
    }
    for (ScoreChange& change : answer.changes)
        if (change.by == ScoreChange::By::Expert) change.expert = names_.value(change.expertID);
}

void LiveReader::count(const LiveRequest& request, LiveAnswer& answer) {
    QSqlQuery q =
        run(QSqlDatabase::database(name_, false), liveCountStatement(request.filter).join(u'\n'));
    if (!q.isActive() || !q.next()) return;
    answer.counted = answer.compared = true;
    answer.jury = {q.value(1).toInt(), q.value(0).toInt()};
    answer.fingerprint = {q.value(2).toLongLong(), q.value(3).toLongLong(),
                          q.value(4).toLongLong()};
}

void LiveReader::readList(const LiveRequest& request, LiveAnswer& answer) {
    ScoreListFilter every = request.filter;
    every.unmarkedOnly = false;
    QSqlQuery q =
        run(QSqlDatabase::database(name_, false), scoreValuesStatement(every).join(u'\n'));
    if (!q.isActive()) {
        answer.compared = false;  // compare again next time
        return;
    }
    while (q.next()) {
        const qint64 work = q.value(0).toLongLong();
        if (answer.changes.contains(work)) continue;
        ScoreChange change;
        change.work = work;
        change.result = q.value(1);
        answer.changes.insert(work, change);
    }
}

void LiveReader::recount(const LiveRequest& request, LiveAnswer& answer) {
    QSqlQuery q =
        run(QSqlDatabase::database(name_, false), juryWorksStatement(request.filter).join(u'\n'));
    if (!q.isActive()) return;
    JuryWorks works;
    ScoreFingerprint listed{0, 0, 0};
    QList<std::pair<qint64, QVariant>> scores;  // the list's works
    while (q.next()) {
        const qint64 work = q.value(0).toLongLong();
        works.insert(work, qint8(q.value(1).toInt()));
        if (q.value(2).toInt() == 0) continue;
        const qint64 score = q.value(3).toLongLong();
        ++listed.count;
        listed.sum += score;
        listed.weighted += score * workWeight(work);
        scores.append({work, q.value(4)});
    }
    answer.counted = answer.compared = true;
    answer.jury = juryCountOf(works);
    answer.juryWorks = std::move(works);
    answer.fingerprint = listed;
    if (listed == request.seen) return;
    // The rows compare their scores with these; a change the history names tells more.
    for (const auto& [work, result] : std::as_const(scores))
        if (!answer.changes.contains(work)) {
            ScoreChange change;
            change.work = work;
            change.result = result;
            answer.changes.insert(work, change);
        }
}

void LiveReader::ask(const LiveRequest& request, const QList<qint64>& works, LiveAnswer& answer) {
    answer.juryWorks = request.jury;
    if (!works.isEmpty()) {
        QSqlQuery q = run(QSqlDatabase::database(name_, false),
                          juryWorksStatement(request.filter, works).join(u'\n'));
        if (!q.isActive()) {
            // The same changes are read and asked for again next time.
            answer.lastHistory = request.lastHistory;
            answer.written.clear();
            return;
        }
        JuryWorks found;
        while (q.next()) found.insert(q.value(0).toLongLong(), qint8(q.value(1).toInt()));
        applyJury(answer.juryWorks, works, found);
    }
    answer.counted = true;
    answer.jury = juryCountOf(answer.juryWorks);
}

// ---- the window's side -------------------------------------------------------------------------

namespace {
int readers = 0;
}

LiveRefresh::LiveRefresh(Query* list, DBGrid* grid, QObject* parent)
    : QObject(parent), list_(list), grid_(grid), interval_(intervalSetting()) {
    qRegisterMetaType<LiveRequest>();
    qRegisterMetaType<LiveAnswer>();
    thread_ = new QThread;
    thread_->setObjectName(u"LiveRefresh"_s);
    reader_ = new LiveReader(u"LiveRefresh%1"_s.arg(++readers));
    reader_->moveToThread(thread_);
    connect(thread_, &QThread::finished, reader_, &QObject::deleteLater);
    connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    connect(this, &LiveRefresh::asked, reader_, &LiveReader::serve);
    connect(reader_, &LiveReader::answered, this, &LiveRefresh::take);
    thread_->start();
    connect(&timer_, &QTimer::timeout, this, &LiveRefresh::refreshNow);
    // A score written here changes the jury's count too: the next look asks for its work.
    connect(list_, &Query::valueChanged, this, &LiveRefresh::written);
    connect(list_, &Query::writeRejected, this, &LiveRefresh::writeRejected);
    if (interval_ > 0) timer_.start(interval_ * 1000);
    // A command that connected again ends a pause at once.
    if (DataEM)
        connect(DataEM, &TDataEM::afterConnect, this, [this] {
            if (paused()) refreshNow();
        });
}

LiveRefresh::~LiveRefresh() {
    disconnect(reader_, nullptr, this, nullptr);
    thread_->quit();
    // A question under way on a server that does not answer finishes by itself; the window
    // does not wait for it.
    thread_->wait(QDeadlineTimer(2000));
}

int LiveRefresh::intervalSetting() {
    const QString text = Settings::value(u"LiveRefreshSeconds"_s).trimmed();
    if (text.isEmpty()) return 20;
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!ok || seconds < 0 || seconds > 3600) throw Settings::badValue(u"LiveRefreshSeconds"_s);
    return seconds;
}

void LiveRefresh::move(LiveEvent event) { state_ = nextState(state_, event); }

void LiveRefresh::listRebuilt(const ScoreListFilter& filter) {
    filter_ = filter;
    ++generation_;
    // The list as just fetched; a list of unmarked works only never matches the server's
    // fingerprint of all works, and costs one comparison.
    seen_ = fingerprintOf(*list_);
    written_.clear();
    move(list_->active() ? LiveEvent::ListRead : LiveEvent::ListGone);
    // The jury's count follows at once, from the other thread.
    if (state_ != LiveState::NoList) QTimer::singleShot(0, this, &LiveRefresh::refreshNow);
}

void LiveRefresh::refreshNow() {
    if (busy_ || state_ == LiveState::NoList || interval_ == 0 || !DataEM) return;
    const LiveRequest request = question();
    busy_ = true;
    Q_EMIT asked(request);
}

LiveRequest LiveRefresh::question() const {
    LiveRequest request;
    request.generation = generation_;
    if (DataEM) request.profile = DataEM->linkProfile();
    request.filter = filter_;
    request.seen = seen_;
    request.history = history_;
    request.lastHistory = lastHistory_;
    request.full = fullLookDue(state_, sinceRecount_.isValid() ? sinceRecount_.elapsed() : -1);
    request.jury = juryWorks_;
    request.written = written_;
    return request;
}

void LiveRefresh::take(const LiveAnswer& answer) {
    busy_ = false;
    if (!answer.lost.isEmpty()) {
        lose(answer.lost);
        Q_EMIT refreshed();
        return;
    }
    if (paused()) resume();
    history_ = answer.history;
    // An answer about a list since rebuilt is of no use: the next question is about the new one.
    if (answer.generation != generation_ || !list_->active()) {
        move(LiveEvent::NotTaken);
        Q_EMIT refreshed();
        return;
    }
    bool deferred = false;
    takeChanges(answer, &deferred);
    takeJury(answer);
    // A row in edit takes its score once the edit is over: until then the same changes are
    // asked for again. A recount that could not count is taken again too.
    if (deferred || (answer.look != Look::Since && !answer.counted)) {
        move(LiveEvent::NotTaken);
    } else {
        lastHistory_ = answer.lastHistory;
        if (answer.compared) seen_ = answer.fingerprint;
        if (answer.look == Look::Recount) sinceRecount_.start();
        written_.subtract(answer.written);
        move(LiveEvent::Taken);
    }
    Q_EMIT refreshed();
}

void LiveRefresh::takeJury(const LiveAnswer& answer) {
    if (!answer.counted) return;
    // What the server says now: taken even when the rows put a change off (asked again, the
    // same works give the same states).
    juryWorks_ = answer.juryWorks;
    jury_ = answer.jury;
    Q_EMIT juryCounted(jury_);
}

void LiveRefresh::takeChanges(const LiveAnswer& answer, bool* deferred) {
    const int column = list_->fieldIndex(u"result"_s);
    const int recorded = list_->fieldIndex(u"recorded"_s);  // -1: the list has no history
    const int editRow = grid_ ? grid_->editRow() : -1;
    const QScopedValueRollback taking(taking_, true);
    for (const RowUpdate& update : rowsToUpdate(*list_, answer.changes)) {
        if (update.row == editRow || update.row == held_) {
            *deferred = true;
            continue;
        }
        marks_.insert(update.change.work, update.change);
        for (auto mark = update.change.marks.cbegin(); mark != update.change.marks.cend(); ++mark)
            list_->takeStored(update.row, list_->fieldIndex(taskField(mark.key())), mark.value());
        if (update.change.by != ScoreChange::By::Unknown)
            list_->takeStored(update.row, recorded, 1);
        list_->takeStored(update.row, column, update.change.result);
    }
    // A work already shown as changed learns from the history who changed it.
    for (const ScoreChange& change : answer.changes)
        if (change.by != ScoreChange::By::Unknown && marks_.contains(change.work))
            marks_.insert(change.work, change);
}

void LiveRefresh::written(int row) {
    if (taking_) return;
    const qint64 work = workOf(row);
    if (work >= 0) written_.insert(work);
}

void LiveRefresh::writeRejected(int row, int, WriteOutcome outcome) {
    // The checked write found someone else's score, which the row now shows.
    if (outcome != WriteOutcome::Changed) return;
    ScoreChange change;
    change.work = workOf(row);
    marks_.insert(change.work, change);
}

void LiveRefresh::lose(const QString& message) {
    if (!tellsLoss(state_, grid_ && grid_->isEditing())) return;
    move(LiveEvent::LinkLost);
    // One message for the workstation: another sheet, or a command, may have found the loss
    // first and closed the link.
    if (DataEM && DataEM->linkDown()) Dialogs::error(message);
}

void LiveRefresh::resume() {
    if (DataEM) DataEM->linkBack();
}

qint64 LiveRefresh::workOf(int row) const {
    const int id = list_->fieldIndex(u"id"_s);
    if (!list_->active() || id < 0 || row < 0 || row >= list_->recordCount()) return -1;
    return list_->value(row, id).toLongLong();
}

bool LiveRefresh::changedByOthers(int row) const {
    return !marks_.isEmpty() && marks_.contains(workOf(row));
}

QString LiveRefresh::tip(int row) const {
    if (marks_.isEmpty()) return {};
    const auto found = marks_.constFind(workOf(row));
    return found == marks_.cend() ? QString() : changeTip(*found);
}
