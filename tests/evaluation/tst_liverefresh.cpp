// The live refresh's own rules, without a server: the moves between its states, when a loss is
// told, what a look reads, which works it asks for, and how their answers move the jury's count.
// The sheet against a real server is tst_livesheet's (and tst_kitsheet's for task kits).
#include <QRandomGenerator>
#include <QTest>

#include "evaluation/LiveRefresh.h"

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(LiveState)
Q_DECLARE_METATYPE(LiveEvent)
Q_DECLARE_METATYPE(Look)
Q_DECLARE_METATYPE(HistorySource)

class TestLiveRefresh : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void moves_data() {
        QTest::addColumn<LiveState>("state");
        QTest::addColumn<LiveEvent>("event");
        QTest::addColumn<LiveState>("next");
        using S = LiveState;
        using E = LiveEvent;
        QTest::newRow("a list read: the first look counts")
            << S::NoList << E::ListRead << S::Recount;
        QTest::newRow("a list read again while following")
            << S::Follow << E::ListRead << S::Recount;
        // The loss ends with the first answer, not with a list read by the window's own link.
        QTest::newRow("a list read while the server is lost") << S::Lost << E::ListRead << S::Lost;
        QTest::newRow("the list closed") << S::Follow << E::ListGone << S::NoList;
        QTest::newRow("the list closed while lost") << S::Lost << E::ListGone << S::NoList;
        QTest::newRow("a recount taken: follow") << S::Recount << E::Taken << S::Follow;
        QTest::newRow("a look taken: follow on") << S::Follow << E::Taken << S::Follow;
        // Lost, the sheet asked in full: that answer taken, it follows again.
        QTest::newRow("the server back, the answer taken") << S::Lost << E::Taken << S::Follow;
        QTest::newRow("no list: an answer changes nothing") << S::NoList << E::Taken << S::NoList;
        QTest::newRow("a recount put off stays due") << S::Recount << E::NotTaken << S::Recount;
        QTest::newRow("a look put off: the same rows again")
            << S::Follow << E::NotTaken << S::Follow;
        QTest::newRow("the server back, the answer put off")
            << S::Lost << E::NotTaken << S::Recount;
        QTest::newRow("lost while following") << S::Follow << E::LinkLost << S::Lost;
        QTest::newRow("lost before the first count") << S::Recount << E::LinkLost << S::Lost;
    }
    void moves() {
        QFETCH(LiveState, state);
        QFETCH(LiveEvent, event);
        QFETCH(LiveState, next);
        QCOMPARE(nextState(state, event), next);
    }

    // A loss is told once, and never into a cell in edit; the next look after it counts in full.
    void lossIsToldOnceAndOutsideAnEdit() {
        QVERIFY(tellsLoss(LiveState::Follow, false));
        QVERIFY(tellsLoss(LiveState::Recount, false));
        QVERIFY(!tellsLoss(LiveState::Follow, true));
        QVERIFY(!tellsLoss(LiveState::Lost, false));
        QVERIFY(::fullLookDue(LiveState::Lost, 0));
    }

    void fullLookDue_data() {
        QTest::addColumn<LiveState>("state");
        QTest::addColumn<qint64>("sinceRecount");
        QTest::addColumn<bool>("full");
        QTest::newRow("following, just counted") << LiveState::Follow << qint64(1000) << false;
        QTest::newRow("following, never counted") << LiveState::Follow << qint64(-1) << true;
        QTest::newRow("following, the recount's time come")
            << LiveState::Follow << kRecountAfterMs << true;
        QTest::newRow("following, just before it")
            << LiveState::Follow << kRecountAfterMs - 1 << false;
        QTest::newRow("a list read") << LiveState::Recount << qint64(1000) << true;
    }
    void fullLookDue() {
        QFETCH(LiveState, state);
        QFETCH(qint64, sinceRecount);
        QFETCH(bool, full);
        QCOMPARE(::fullLookDue(state, sinceRecount), full);
    }

    void lookFor_data() {
        QTest::addColumn<HistorySource>("history");
        QTest::addColumn<bool>("full");
        QTest::addColumn<qint64>("lastSeen");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<int>("toAsk");
        QTest::addColumn<int>("juryWorks");
        QTest::addColumn<Look>("look");
        using H = HistorySource;
        QTest::newRow("no history: compare, even asked in full")
            << H::None << true << qint64(-1) << qint64(-1) << 0 << 0 << Look::Compare;
        QTest::newRow("no history, nothing changed: compare")
            << H::None << false << qint64(-1) << qint64(-1) << 0 << 100 << Look::Compare;
        QTest::newRow("history, the first look")
            << H::View << false << qint64(-1) << qint64(40) << 0 << 0 << Look::Recount;
        QTest::newRow("history, asked in full")
            << H::View << true << qint64(40) << qint64(45) << 1 << 100 << Look::Recount;
        QTest::newRow("history, a few changes")
            << H::View << false << qint64(40) << qint64(45) << 5 << 100 << Look::Since;
        QTest::newRow("history, nothing changed")
            << H::View << false << qint64(40) << qint64(40) << 0 << 100 << Look::Since;
        QTest::newRow("history, half the works: still asked")
            << H::View << false << qint64(40) << qint64(90) << 50 << 100 << Look::Since;
        QTest::newRow("history, most works: cheaper counted")
            << H::View << false << qint64(40) << qint64(95) << 51 << 100 << Look::Recount;
        // The table emptied and begun again: its rows since the last look are not all there.
        QTest::newRow("history begun again below the last row seen")
            << H::View << false << qint64(40) << qint64(3) << 0 << 100 << Look::Recount;
        QTest::newRow("history emptied")
            << H::View << false << qint64(40) << qint64(0) << 0 << 100 << Look::Recount;
        QTest::newRow("no works counted yet, one to ask")
            << H::View << false << qint64(40) << qint64(41) << 1 << 0 << Look::Recount;
    }
    void lookFor() {
        QFETCH(HistorySource, history);
        QFETCH(bool, full);
        QFETCH(qint64, lastSeen);
        QFETCH(qint64, end);
        QFETCH(int, toAsk);
        QFETCH(int, juryWorks);
        QFETCH(Look, look);
        QCOMPARE(::lookFor(history, full, lastSeen, end, toAsk, juryWorks), look);
    }

    // The history's works and the sheet's own writes are asked for once each; a work checked
    // for good is not asked again, whatever changes its score; a work not counted yet is.
    void worksToAsk() {
        const JuryWorks jury{{1, 0}, {2, 1}, {3, 2}, {4, 2}};
        QCOMPARE(::worksToAsk({3, 1, 2, 9}, {1, 4, 5}, jury), (QList<qint64>{1, 2, 5, 9}));
        QCOMPARE(::worksToAsk({3, 4}, {}, jury), QList<qint64>());
        QCOMPARE(::worksToAsk({}, {}, jury), QList<qint64>());
    }

    // The jury's count after any number of looks that asked for some works equals a count of
    // every work afresh: works checked, unchecked again and checked back, works that left the
    // count (a participant taken off) and works that came into it.
    void juryFollowsAsACountAfresh() {
        JuryWorks server;  // what a recount would find
        for (qint64 work = 1; work <= 60; ++work) server.insert(work, qint8(work % 3));
        JuryWorks sheet = server;
        QRandomGenerator random(37);
        for (int look = 0; look < 200; ++look) {
            QList<qint64> asked;
            for (int n = random.bounded(6); n > 0; --n) {
                const qint64 work = random.bounded(1, 80);
                switch (random.bounded(4)) {
                    case 0:  // gone from the count
                        server.remove(work);
                        break;
                    default:  // counted, in any state
                        server.insert(work, qint8(random.bounded(3)));
                }
                asked << work;
            }
            JuryWorks found;
            for (const qint64 work : std::as_const(asked))
                if (server.contains(work)) found.insert(work, server.value(work));
            applyJury(sheet, asked, found);
            QCOMPARE(::juryCountOf(sheet), ::juryCountOf(server));
        }
        QCOMPARE(sheet, server);
    }

    void juryCountOf() {
        QCOMPARE(::juryCountOf({}), (JuryCount{0, 0}));
        QCOMPARE(::juryCountOf({{1, 0}, {2, 1}, {3, 2}, {4, 0}}), (JuryCount{2, 4}));
        QCOMPARE(juryText(::juryCountOf({{1, 0}, {2, 1}})), u"Жюри: 1 из 2"_s);
    }

    // The works asked for enter the statement as numbers, after the works' own conditions.
    void juryWorksStatementAsksByNumber() {
        ScoreListFilter filter;
        filter.olympiad = 3;
        filter.area = 2;
        filter.classes = {9, 10};
        const QStringList all = juryWorksStatement(filter);
        const QStringList some = juryWorksStatement(filter, {12, 7});
        QCOMPARE(some.size(), all.size() + 1);
        QCOMPARE(some.mid(0, all.size()), all);
        QCOMPARE(some.last(), u"and A.`id` in (12,7)"_s);
    }
};

QTEST_MAIN(TestLiveRefresh)
#include "tst_liverefresh.moc"
