// Marking against a real three-node Galera cluster through the program's data layer: the node in
// use is killed in the middle of marking, or cut off from the others; no score may be lost.
#include <QProcess>
#include <QTest>
#include <memory>

#include "ServerDir.h"
#include "TestSupport.h"
#include "data/ADataEM.h"
#include "data/QueryCatalogue.h"
#include "evaluation/LiveRefresh.h"
#include "hashing/Bcrypt.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kWorks = 40;
const QString kPassword = u"Пароль эксперта 1"_s;

ServerDir cluster() { return ServerDir(qEnvironmentVariable("MORVANE_CLUSTER_DIR")); }
QStringList hosts() { return qEnvironmentVariable("MORVANE_CLUSTER_HOSTS").split(u','); }

// scripts/cluster with `arguments` after the command and the cluster's folder.
void clusterScript(const QString& command, const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(TestDb::sourceDir() + u"/scripts/cluster"_s,
            QStringList{command, cluster().dir()} + arguments);
    if (!p.waitForFinished(180000) || p.exitCode() != 0)
        qFatal("scripts/cluster %s failed", qPrintable(command));
}

// The node (1-3) of a "host:port" in use.
int nodeOf(const QString& inUse) { return int(hosts().indexOf(inUse.section(u':', 0, 0))) + 1; }

double scoreOf(int work) { return 1 + work % 9 + (work % 2 ? 0.5 : 0); }

QString expectedScores() {
    QStringList scores;
    for (int i = 0; i < kWorks; ++i) scores << QString::number(scoreOf(i));
    return scores.join(u',');
}

}  // namespace

class TestCluster : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<TDataEM> dm_;
    QList<int> stopped_;
    QList<int> isolated_;

    // A node that runs, for the fixture's statements as root.
    int liveNode() const {
        for (int n = 1; n <= 3; ++n)
            if (!stopped_.contains(n) && !isolated_.contains(n)) return n;
        return 1;
    }

    QString storedScores() const {
        return cluster().exec(u"SELECT GROUP_CONCAT(result ORDER BY id) FROM vex_application"_s,
                              liveNode());
    }

    // The works to mark, written as the score sheet writes them (through updateValue, with the
    // checked write of a score sheet's own list).
    Query& openList(TDataEM& dm) {
        Query& list = *dm.newQuery(u"GETcreateRaitngFinal"_s, &dm);
        setScoreWrite(list, true);
        list.setSql({u"SELECT `id`, `result` FROM `guard_my_works` ORDER BY `id`"_s});
        list.open();
        return list;
    }

    // The server checks the password and binds the connection (a guarded cluster).
    void signIn(TDataEM& dm) {
        ServerSession::Expert expert;
        QCOMPARE(dm.serverSession().signIn(u"expert@test.ru"_s, kPassword, &expert),
                 ServerSession::SignIn::Ok);
    }

  private Q_SLOTS:
    void init() {
        QStringList rows;
        for (int i = 0; i < kWorks; ++i) rows << u"(%1, 12, 1, 1, 2, 5, 0)"_s.arg(1000 + i);
        cluster().exec(
            u"DELETE FROM vex_permission; INSERT INTO vex_permission (educationlListID, "
            u"levelMunicipal) VALUES (1, 1); DELETE FROM vex_application; INSERT INTO "
            u"vex_application (id, userID, educationlListID, periodID, levelolimpID, classStudy, "
            u"result) VALUES "_s +
                rows.join(u','),
            liveNode());
        // The expert who marks, and the participant of the works, of one district; no record.
        static const QString hash = QString::fromLatin1(TBCrypt::HashPassword(kPassword));
        cluster().exec(
            u"DELETE FROM vex_users WHERE id IN (10, 12, 13); INSERT INTO vex_users (id, email, "
            "password, areaID, roleID, isActive) VALUES (10, 'expert@test.ru', '%1', 1, 10, 1), "
            "(12, NULL, NULL, 1, 4, 1), (13, NULL, NULL, 1, 4, 1); DELETE FROM vex_periods; "
            "INSERT INTO vex_periods (id, name, active) VALUES (1, '2026/2027', 1)"_s.arg(hash),
            liveNode());
        // No session of an earlier test, no history.
        clusterScript(u"load"_s, {TestDb::sourceDir() + u"/db/demo-reset.sql"_s});
        cluster().writeSettings(dir_, hosts().join(u','));
        dm_ = std::make_unique<TDataEM>();
    }

    void cleanup() {
        dm_.reset();
        for (int n : std::as_const(isolated_))
            clusterScript(u"isolate"_s, {QString::number(n), u"off"_s});
        for (int n : std::as_const(stopped_)) clusterScript(u"node"_s, {QString::number(n)});
        isolated_.clear();
        stopped_.clear();
    }

    // Halfway through the marking the node in use dies. The write that meets the loss goes out
    // again on another node, with no error and the list kept, and every score is stored.
    void markingSurvivesTheLossOfTheNodeInUse() {
        TDataEM& dm = *dm_;
        dm.DataModuleCreate();
        signIn(dm);
        const QString first = dm.serverInUse();
        QCOMPARE(first, hosts().at(0) + u":17001"_s);
        Query* list = &openList(dm);
        const int result = int(list->fieldNames().indexOf(u"result"_s));
        for (int i = 0; i < kWorks; ++i) {
            if (i == kWorks / 2) {
                stopped_ << nodeOf(dm.serverInUse());
                clusterScript(u"kill"_s, {QString::number(stopped_.last())});
            }
            WriteOutcome outcome = WriteOutcome::Changed;
            const QString text =
                errorOf([&] { outcome = list->updateValue(i, result, scoreOf(i)); });
            QVERIFY2(text.isEmpty(), qPrintable(text));
            QCOMPARE(outcome, WriteOutcome::Written);
            QVERIFY(list->active());
        }
        QVERIFY(dm.connected());
        QVERIFY2(dm.serverInUse() != first, qPrintable(dm.serverInUse()));
        QCOMPARE(storedScores(), expectedScores());
        // The session went on on the next node (as the same account), and every
        // score has one record with the expert, written on the two nodes in turn and read here on
        // the third.
        const int reader = 6 - stopped_.last() - nodeOf(dm.serverInUse());
        QCOMPARE(cluster().exec(u"SET SESSION wsrep_sync_wait=1; "
                                "SELECT COUNT(*), COUNT(DISTINCT applicationID), "
                                "COUNT(DISTINCT node), MIN(expertID), MAX(expertID) "
                                "FROM vex_score_history"_s,
                                reader),
                 u"%1\t%1\t2\t10\t10"_s.arg(kWorks));
    }

    // The score sheet's reader, on a connection of its own to the node in use, goes on to
    // another node when that one dies, as the sheet's own writes do: it tells no loss.
    void sheetReaderFollowsToAnotherNode() {
        TDataEM& dm = *dm_;
        dm.DataModuleCreate();
        signIn(dm);
        LiveRequest request;
        request.profile = dm.linkProfile();
        request.filter.olympiad = 1;
        request.filter.area = 1;
        request.filter.classes = {5};
        request.filter.history = true;
        request.full = true;
        LiveReader reader(u"cluster-sheet-reader"_s);
        LiveAnswer answer = reader.read(request);
        QCOMPARE(answer.lost, QString());
        QVERIFY(answer.counted);
        stopped_ << nodeOf(dm.serverInUse());
        clusterScript(u"kill"_s, {QString::number(stopped_.last())});
        answer = reader.read(request);
        QVERIFY2(answer.lost.isEmpty(), qPrintable(answer.lost));
        QVERIFY(answer.counted);
    }

    // A list read on one node right after a write committed on another shows the write: after a
    // failover the expert sees the scores written on the node that was lost.
    void readsSeeWhatTheClusterCommitted() {
        cluster().writeSettings(dir_, hosts().at(1));
        TDataEM& dm = *dm_;
        dm.DataModuleCreate();
        signIn(dm);
        QStringList rows;
        for (int i = 0; i < 3000; ++i) rows << u"(%1, 13, 1, 1, 2, 5, 0)"_s.arg(5000 + i);
        cluster().exec(
            u"INSERT INTO vex_application (id, userID, educationlListID, periodID, "
            u"levelolimpID, classStudy, result) VALUES "_s +
                rows.join(u','),
            1);
        const std::unique_ptr<Query> spare = dm.ownQuery(Statement{});
        spare->setText(u"SELECT COUNT(*) AS n FROM guard_my_works WHERE userID=13"_s);
        spare->open();
        QCOMPARE(spare->fieldByName(u"n"_s).asInteger(), 3000);
        spare->close();
    }

    // A node cut off from the others still answers, but is not ready to serve: it is skipped.
    void nodeCutOffIsSkipped() {
        isolated_ << 1;
        clusterScript(u"isolate"_s, {u"1"_s, u"on"_s});
        QTRY_COMPARE_WITH_TIMEOUT(
            cluster().exec(u"SHOW GLOBAL STATUS LIKE 'wsrep_ready'"_s, 1).section(u'\t', 1),
            u"OFF"_s, 20000);
        TDataEM& dm = *dm_;
        dm.DataModuleCreate();
        signIn(dm);
        QCOMPARE(dm.serverInUse(), hosts().at(1) + u":17001"_s);
        Query& list = openList(dm);
        const int result = int(list.fieldNames().indexOf(u"result"_s));
        for (int i = 0; i < kWorks; ++i)
            QCOMPARE(list.updateValue(i, result, scoreOf(i)), WriteOutcome::Written);
        QCOMPARE(storedScores(), expectedScores());
    }
};

QTEST_GUILESS_MAIN(TestCluster)
#include "tst_cluster.moc"
