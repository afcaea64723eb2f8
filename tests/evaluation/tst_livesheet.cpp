// The live score sheet: expert A's window follows what expert B stores, against the real test
// database, with the real window offscreen. B writes on a connection of its own, as B's
// workstation would. The history is the guarded server's own (db/guard.sql as it stands): its
// rows come from B's session writing through the works' view, and from another system's login
// writing the works' table, both recorded by the guard's triggers. A legacy server keeps no
// history: there the sheet compares fingerprints.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTest>

#include "LiveCheck.h"
#include "ProgramRun.h"
#include "SheetDriver.h"
#include "app/UnitMainEM.h"
#include "data/ADataEM.h"
#include "dbcontrols/DBGrid.h"
#include "evaluation/LiveRefresh.h"
#include "evaluation/UnitCreateRatingFinal.h"
#include "evaluation/UnitCreateRatingFinalEdit.h"
#include "platform/Application.h"

using namespace Qt::StringLiterals;

namespace {

// Expert A (10) and expert B (11) of area 2 mark olympiad 1 (MAT). The sheet lists the works of
// classes 9-11: MAT_1000 (work 3, 0), MAT_57 (work 1, 12,5), MAT_9 (work 2, 0). Work 4 (class 5)
// counts for the jury only; work 7 is of another area.
const QStringList kFixture = {
    u"INSERT INTO vex_periods (id, name, active) VALUES (2, '2026/2027', 1)"_s,
    u"INSERT INTO vex_subjects (id, name) VALUES (1, 'Математика')"_s,
    u"INSERT INTO vex_educationallist (id, nameEdu, ElementarySchool, SubjectsID, PrefixEncrypt) "
    "VALUES (1, 'Математика', 0, 1, 'MAT')"_s,
    u"INSERT INTO vex_userseducation (usersID, educationListID, periodsID) VALUES (10, 1, 2), "
    "(11, 1, 2)"_s,
    u"INSERT INTO vex_permission (educationlListID, levelMunicipal) VALUES (1, 1)"_s,
    u"INSERT INTO vex_summingup (id, EduID, isActive, class5, class9, class10, class11, gender, "
    "ovz) VALUES (1, 1, 1, 1, 0, 0, 0, -1, -1), (4, 1, 1, 0, 1, 1, 1, -1, -1)"_s,
    u"INSERT INTO vex_users (id, email, surname, name, patronymic, areaID, roleID, isActive) "
    "VALUES (10, 'a@test.ru', 'Иванова', 'Елена', 'Павловна', 2, 10, 1), "
    "(11, 'b@test.ru', 'Петров', 'Сергей', 'Алексеевич', 2, 10, 1), "
    "(57, 'p57@test.ru', 'А', 'А', NULL, 2, 4, 1), (9, 'p9@test.ru', 'Б', 'Б', NULL, 2, 4, 1), "
    "(1000, 'p1000@test.ru', 'В', 'В', NULL, 2, 4, 1), "
    "(59, 'p59@test.ru', 'Д', 'Д', NULL, 3, 4, 1)"_s,
    u"INSERT INTO vex_users4add (usersID, gender, ovz) VALUES (57, 0, 0), (9, 1, 1), "
    "(1000, 1, 0), (59, 0, 0)"_s,
};
const QString kWorks =
    u"INSERT INTO vex_application (id, userID, educationlListID, periodID, levelolimpID, "
    "classStudy, result) VALUES (1, 57, 1, 2, 2, 9, 12.5), (2, 9, 1, 2, 2, 9, 0), "
    "(3, 1000, 1, 2, 2, 9, 0), (4, 57, 1, 2, 2, 5, 0), (7, 59, 1, 2, 2, 9, 0)"_s;

// Who stores a score elsewhere: expert B at B's workstation, or another system (the server's
// root, which writes the works' table itself: the history names no expert).
enum class By { ExpertB, OtherSystem };
struct Write {
    int work = 0;
    double score = 0;
    By by = By::ExpertB;
};

const QString kByOthers = u"Изменено другим пользователем"_s;
const QString kByB = u"Изменено: Петров С. А., "_s;
const QString kByOtherSystem = u"Изменено в другой системе"_s;
const char* const kOtherServer = "this case runs on the other test server (guarded or legacy)";

// Whether a case runs on this test server: a case with a history on the guarded one, whose
// history is the guard's own; a case without on the legacy one.
bool onItsServer(bool history) { return TestDb::guarded() == history; }

// scripts/mariadb on the test server: stopped, or started again as the tests' fixture started it.
void testServer(const QString& command) {
    Linux::run(TestDb::sourceDir() + u"/scripts/mariadb"_s,
               {command, Linux::path(qEnvironmentVariable("MORVANE_TEST_DB_DIR"))}, 120000);
    // The fixtures' own connection to the server that was stopped connects again.
    if (command == u"start"_s) QSqlDatabase::database(u"test-admin"_s, false).close();
}

}  // namespace

Q_DECLARE_METATYPE(QList<Write>)

class TestLiveSheet : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<ProgramRun> run_;
    std::unique_ptr<OtherExpert> expertB_;  // B's session on the guarded server, once B writes

    Query& list() { return SheetDriver(*FormCreateRatingFinal).list(); }
    int rowOf(const QString& code) { return SheetDriver(*FormCreateRatingFinal).rowOf(code); }
    // The result cell of a work, and the score it shows.
    QModelIndex cell(TFormCreateRatingFinal& form, const QString& code) {
        const SheetDriver sheet(form);
        return sheet.cell(sheet.rowOf(code), u"result"_s);
    }
    double shown(TFormCreateRatingFinal& form, const QString& code) {
        return cell(form, code).data().toDouble();
    }
    // The accessible description of a work's result cell, as the accessibility tree gives it.
    QString describedCell(TFormCreateRatingFinal& form, const QString& code) {
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(form.DBGrid1);
        if (!grid || !grid->tableInterface()) return u"(no accessible table)"_s;
        QAccessibleInterface* cell =
            grid->tableInterface()->cellAt(rowOf(code), form.DBGrid1->columnOf(u"result"_s));
        return cell ? cell->text(QAccessible::Description) : u"(no accessible cell)"_s;
    }
    QLineEdit* editor(TFormCreateRatingFinal& form) { return SheetDriver(form).editor(); }

    // A's score sheet, once its first refresh has answered (from then on it follows).
    TFormCreateRatingFinal& open() {
        TFormCreateRatingFinal& form = SheetDriver::open(*run_).form();
        if (!QTest::qWaitFor([&] { return !form.LabelJury->text().isEmpty(); }))
            qWarning("the sheet's first refresh did not answer");
        return form;
    }

    // Stores `score` for `work` elsewhere. On the guarded server B's session writes through the
    // works' view, so the guard records B's write; another system's is recorded with no expert.
    // On a legacy server both write the works' table, as a workstation there does.
    void write(int work, double score, By by = By::ExpertB) {
        if (TestDb::guarded() && by == By::ExpertB) {
            if (!expertB_) expertB_ = std::make_unique<OtherExpert>(11);
            expertB_->storeScore(work, score);
            return;
        }
        TestDb::exec(u"UPDATE vex_application SET result=? WHERE id=?"_s, {score, work});
    }
    // A stores `text` as the score of the work `code` from the grid, as A types it.
    void storeOwn(TFormCreateRatingFinal& form, const QString& code, const QString& text) {
        const SheetDriver sheet(form);
        sheet.typeScore(sheet.rowOf(code), text);
        QTest::keyClick(sheet.editor(), Qt::Key_Return);
    }

    // Two refreshes begun and answered: whatever was stored before is taken.
    void settle(TFormCreateRatingFinal& form) {
        QSignalSpy refreshed(form.live(), &LiveRefresh::refreshed);
        QTRY_VERIFY(refreshed.count() >= 2);
    }
    // Both counters stay as a count afresh gives them: the jury's against juryAfresh, the
    // sheet's against the list read again.
    void checkCountersAfresh(TFormCreateRatingFinal& form) {
        QCOMPARE(form.LabelJury->text(), juryAfresh(form));
        const QString checked = form.LabelChecked->text();
        runGuarded([&] { form.readData(); });
        QCOMPARE(form.LabelChecked->text(), checked);
    }
    // Every look after the first read only the history since the last (none counted in full).
    static void checkFollowedOnly(const QSignalSpy& asked) {
        QVERIFY(asked.count() >= 2);
        for (qsizetype i = 0; i < asked.count(); ++i)
            QVERIFY2(!asked.at(i).at(0).value<LiveRequest>().full,
                     qPrintable(u"look %1 counted in full"_s.arg(i)));
    }

  private Q_SLOTS:
    void initTestCase() {
        TestDb::resetSchema();
        TestDb::exec(kFixture);
    }

    void init() {
        TestDb::exec(u"DELETE FROM vex_application"_s);
        TestDb::exec(kWorks);
        if (TestDb::guarded()) TestDb::exec(u"DELETE FROM vex_score_history"_s);
        run_ = std::make_unique<ProgramRun>(
            dir_, QMap<QString, QString>{{u"LiveRefreshSeconds"_s, u"1"_s}});
        QVERIFY(DataEM->connected());
    }

    void cleanup() {
        expertB_.reset();
        run_.reset();
    }

    // On a server with the guard installed the sheet reads the guard's own view: a score written
    // by another system (here the server's root) follows within one interval and says so.
    void guardedHistoryFollows() {
        if (!onItsServer(true)) QSKIP(kOtherServer);
        TFormCreateRatingFinal& form = open();
        QCOMPARE(form.live()->history(), HistorySource::View);
        write(2, 8, By::OtherSystem);
        QTRY_COMPARE(shown(form, u"MAT_9"_s), 8.0);
        const QModelIndex changed = cell(form, u"MAT_9"_s);
        QVERIFY(changed.data(Qt::FontRole).value<QFont>().italic());
        QCOMPARE(changed.data(Qt::ToolTipRole).toString(), kByOtherSystem);
        QTRY_COMPARE(form.LabelJury->text(), u"Жюри: 2 из 4"_s);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // A's own score comes back in the guard's history at the next refresh: it stays A's, not
    // someone else's change in italics, and the work stays counted once.
    void ownScoreStaysPlain() {
        if (!onItsServer(true)) QSKIP(kOtherServer);
        TFormCreateRatingFinal& form = open();
        storeOwn(form, u"MAT_9"_s, u"7"_s);
        QCOMPARE(shown(form, u"MAT_9"_s), 7.0);
        QSignalSpy refreshed(form.live(), &LiveRefresh::refreshed);
        QTRY_VERIFY(refreshed.count() >= 2);
        const QModelIndex own = cell(form, u"MAT_9"_s);
        QVERIFY(!own.data(Qt::FontRole).value<QFont>().italic());
        QCOMPARE(own.data(Qt::ToolTipRole).toString(), QString());
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 2 из 3"_s);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // B confirms 0 over the unmarked 0 of MAT_9: the guard records it, so the work is checked.
    // The row turns grey and both counters count it in the same refresh, before any rebuild.
    void othersRecordedZeroCountsAtOnce() {
        if (!onItsServer(true)) QSKIP(kOtherServer);
        TFormCreateRatingFinal& form = open();
        QCOMPARE(form.LabelJury->text(), u"Жюри: 1 из 4"_s);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 1 из 3"_s);
        write(2, 0);
        QTRY_COMPARE(form.LabelJury->text(), u"Жюри: 2 из 4"_s);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 2 из 3"_s);
        const QModelIndex confirmed = cell(form, u"MAT_9"_s);
        QCOMPARE(form.DBGrid1DrawColumnCell(confirmed.row()), QColor(192, 192, 192));
        const QString tip = confirmed.data(Qt::ToolTipRole).toString();
        QVERIFY(tip.startsWith(kByB));
        QCOMPARE(shown(form, u"MAT_9"_s), 0.0);
        QCOMPARE(run_->screen.texts(), QStringList());
        // What the grey and the italics show, a screen reader reads with the cell.
        QCOMPARE(describedCell(form, u"MAT_9"_s), u"Работа проверена. "_s + tip);
        QCOMPARE(describedCell(form, u"MAT_57"_s), u"Работа проверена"_s);
        QCOMPARE(describedCell(form, u"MAT_1000"_s), QString());
    }

    // With the history the looks read only what changed, and both counters move by it as a
    // count afresh would: works of another class (the jury's only), a work of another area
    // (neither's), a 0 another expert confirmed, checked works set back to 0 (recorded, they stay
    // checked), and at last A's own score, which the history records too.
    void countersFollowTheHistory_data() {
        QTest::addColumn<QList<Write>>("writes");
        QTest::addColumn<QString>("jury");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("juryWithOwn");
        const By system = By::OtherSystem;
        QTest::newRow("another expert")
            << QList<Write>{{2, 8},         {4, 3}, {2, 0}, {1, 0},
                            {7, 4, system}, {2, 5}, {4, 0}, {1, 12.5}}
            << u"Жюри: 3 из 4"_s << u"Проверено: 2 из 3"_s << u"Жюри: 4 из 4"_s;
        QTest::newRow("another system, a 0 confirmed")
            << QList<Write>{{2, 8, system}, {4, 3, system}, {3, 0},
                            {2, 0, system}, {1, 0, system}, {7, 2, system}}
            << u"Жюри: 4 из 4"_s << u"Проверено: 3 из 3"_s << u"Жюри: 4 из 4"_s;
    }
    void countersFollowTheHistory() {
        QFETCH(QList<Write>, writes);
        QFETCH(QString, jury);
        QFETCH(QString, checked);
        QFETCH(QString, juryWithOwn);
        if (!onItsServer(true)) QSKIP(kOtherServer);
        TFormCreateRatingFinal& form = open();
        QCOMPARE(form.LabelJury->text(), u"Жюри: 1 из 4"_s);
        QSignalSpy asked(form.live(), &LiveRefresh::asked);
        for (const Write& w : std::as_const(writes)) {
            write(w.work, w.score, w.by);
            settle(form);
            QCOMPARE(form.LabelJury->text(), juryAfresh(form));
        }
        QCOMPARE(form.LabelJury->text(), jury);
        QCOMPARE(form.LabelChecked->text(), checked);
        storeOwn(form, u"MAT_1000"_s, u"5"_s);
        settle(form);
        QCOMPARE(form.LabelJury->text(), juryWithOwn);
        checkFollowedOnly(asked);
        checkCountersAfresh(form);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // B's score reaches A's row, its colour, A's counter and the jury's counter within one
    // interval, with no action by A and without moving A's cursor; the tooltip says who, as far
    // as the server knows.
    void othersScoresFollow_data() {
        QTest::addColumn<bool>("history");
        QTest::addColumn<int>("by");
        QTest::addColumn<QString>("tip");
        QTest::newRow("no history: the fingerprint") << false << int(By::ExpertB) << kByOthers;
        QTest::newRow("history, expert B") << true << int(By::ExpertB) << kByB;
        QTest::newRow("history, another system") << true << int(By::OtherSystem) << kByOtherSystem;
    }
    void othersScoresFollow() {
        QFETCH(bool, history);
        QFETCH(int, by);
        QFETCH(QString, tip);
        if (!onItsServer(history)) QSKIP(kOtherServer);
        TFormCreateRatingFinal& form = open();
        QCOMPARE(form.LabelJury->text(), u"Жюри: 1 из 4"_s);
        QCOMPARE(form.live()->history(), history ? HistorySource::View : HistorySource::None);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 1 из 3"_s);
        DBGrid& grid = *form.DBGrid1;
        grid.setCurrentIndex(cell(form, u"MAT_57"_s));
        const QModelIndex current = grid.currentIndex();

        write(2, 8, By(by));  // MAT_9
        write(4, 3, By(by));  // class 5: the jury's only
        QTRY_COMPARE(shown(form, u"MAT_9"_s), 8.0);
        QTRY_COMPARE(form.LabelJury->text(), u"Жюри: 3 из 4"_s);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 2 из 3"_s);
        const QModelIndex changed = cell(form, u"MAT_9"_s);
        QCOMPARE(form.DBGrid1DrawColumnCell(changed.row()), QColor(192, 192, 192));
        QVERIFY(changed.data(Qt::FontRole).value<QFont>().italic());
        QVERIFY(changed.data(Qt::ToolTipRole).toString().startsWith(tip));
        if (tip.endsWith(u", "_s))
            QCOMPARE(changed.data(Qt::ToolTipRole).toString().size(), tip.size() + 5);  // HH:mm
        // Rows nobody else changed stay as they were; A's cursor stays where it was.
        QVERIFY(!cell(form, u"MAT_57"_s).data(Qt::FontRole).value<QFont>().italic());
        QVERIFY(cell(form, u"MAT_57"_s).data(Qt::ToolTipRole).isNull());
        QCOMPARE(grid.currentIndex(), current);
        QCOMPARE(run_->screen.texts(), QStringList());

        // A's own score is no one else's change.
        storeOwn(form, u"MAT_1000"_s, u"5"_s);
        QTRY_COMPARE(form.LabelJury->text(), u"Жюри: 4 из 4"_s);
        QVERIFY(!cell(form, u"MAT_1000"_s).data(Qt::FontRole).value<QFont>().italic());
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // A cell A is typing into is never touched: other rows follow, and the edited one takes B's
    // score once the edit ends, or the checked write tells A when A confirms over it.
    void openEditStaysAsTyped_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("edit cancelled") << false;
        QTest::newRow("edit confirmed") << true;
    }
    void openEditStaysAsTyped() {
        QFETCH(bool, confirm);
        if (!onItsServer(false)) QSKIP(kOtherServer);
        TFormCreateRatingFinal& form = open();
        DBGrid& grid = *form.DBGrid1;
        grid.setCurrentIndex(cell(form, u"MAT_9"_s));
        grid.setFocus();
        QTest::keyClicks(grid.viewport(), u"6"_s);
        QTRY_VERIFY(editor(form));
        QTest::keyClicks(editor(form), u",5"_s);
        const QModelIndex edited = grid.currentIndex();

        write(2, 8);  // MAT_9, in edit
        write(3, 4);  // MAT_1000
        QTRY_COMPARE(shown(form, u"MAT_1000"_s), 4.0);
        QSignalSpy refreshed(form.live(), &LiveRefresh::refreshed);
        QTRY_VERIFY(refreshed.count() >= 2);
        QVERIFY(grid.isEditing());
        QCOMPARE(editor(form)->text(), u"6,5"_s);
        QCOMPARE(grid.currentIndex(), edited);
        QCOMPARE(shown(form, u"MAT_9"_s), 0.0);

        if (confirm) {
            QTest::keyClick(editor(form), Qt::Key_Return);
            QCOMPARE(run_->screen.texts(),
                     QStringList{TFormCreateRatingFinal::changedText(u"MAT_9"_s, 8)});
            QCOMPARE(TestDb::scalar(u"SELECT result FROM vex_application WHERE id=2"_s).toDouble(),
                     8.0);
        } else {
            QTest::keyClick(editor(form), Qt::Key_Escape);
            QCOMPARE(run_->screen.texts(), QStringList());
        }
        QTRY_COMPARE(shown(form, u"MAT_9"_s), 8.0);
        QTRY_VERIFY(cell(form, u"MAT_9"_s).data(Qt::FontRole).value<QFont>().italic());
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 3 из 3"_s);
    }

    // The server stopped: the lamp turns red and the loss is told once, not at every interval
    // nor by every open sheet; the lists stay readable. Started again, the sheets follow by
    // themselves.
    void stoppedServerIsToldOnce() {
        if (!onItsServer(false)) QSKIP(kOtherServer);
        TFormCreateRatingFinal& second = open();
        TFormCreateRatingFinal& form = open();
        QVERIFY(&second != &form);
        QCOMPARE(FormMainEM->lampState(), 1);
        testServer(u"stop"_s);
        auto restart = qScopeGuard([] { testServer(u"start"_s); });
        QTRY_COMPARE_WITH_TIMEOUT(run_->screen.boxes().size(), 1, 15000);
        QCOMPARE(run_->screen.boxes().at(0).kind, Dialogs::Kind::Error);
        QVERIFY(run_->screen.texts().at(0).startsWith(u"Связь с сервером базы данных потеряна"_s));
        QCOMPARE(FormMainEM->lampState(), 0);
        QVERIFY(form.live()->paused());
        QTRY_VERIFY_WITH_TIMEOUT(second.live()->paused(), 15000);
        QSignalSpy refreshed(form.live(), &LiveRefresh::refreshed);
        QTRY_VERIFY_WITH_TIMEOUT(refreshed.count() >= 3, 15000);
        QCOMPARE(run_->screen.boxes().size(), 1);
        QCOMPARE(list().recordCount(), 3);

        restart.dismiss();
        testServer(u"start"_s);
        QTRY_COMPARE_WITH_TIMEOUT(FormMainEM->lampState(), 1, 15000);
        QTRY_VERIFY(!form.live()->paused());
        write(2, 8);
        QTRY_COMPARE(shown(form, u"MAT_9"_s), 8.0);
        QCOMPARE(run_->screen.boxes().size(), 1);
    }

    // The server stops while the expert types a score: no box takes the focus from the cell (which
    // would confirm the half-typed score); the loss is told once the edit is over.
    void lossWaitsForTheEditToEnd() {
        if (!onItsServer(false)) QSKIP(kOtherServer);
        TFormCreateRatingFinal& form = open();
        DBGrid& grid = *form.DBGrid1;
        grid.setCurrentIndex(cell(form, u"MAT_9"_s));
        grid.setFocus();
        QTest::keyClicks(grid.viewport(), u"1"_s);
        QTRY_VERIFY(editor(form));
        testServer(u"stop"_s);
        auto restart = qScopeGuard([] { testServer(u"start"_s); });
        QSignalSpy refreshed(form.live(), &LiveRefresh::refreshed);
        QTRY_VERIFY_WITH_TIMEOUT(refreshed.count() >= 3, 15000);
        QCOMPARE(run_->screen.boxes().size(), 0);
        QVERIFY(grid.isEditing());
        QCOMPARE(editor(form)->text(), u"1"_s);

        QTest::keyClick(editor(form), Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(run_->screen.boxes().size(), 1, 15000);
        QVERIFY(run_->screen.texts().at(0).startsWith(u"Связь с сервером базы данных потеряна"_s));
        QCOMPARE(FormMainEM->lampState(), 0);
    }

    // Another expert stores a score while the result dialog is open on that work: the row keeps
    // the score the dialog showed, so the checked write finds the other score and says so.
    void resultDialogKeepsTheScoreItShowed() {
        if (!onItsServer(false)) QSKIP(kOtherServer);
        TFormCreateRatingFinal& form = open();
        list().setRecNo(rowOf(u"MAT_9"_s) + 1);
        run_->screen.answer([&](QDialog& d) {
            write(2, 8);
            QSignalSpy refreshed(form.live(), &LiveRefresh::refreshed);
            if (!QTest::qWaitFor([&] { return refreshed.count() >= 2; }, 15000))
                qWarning("the sheet did not refresh while the dialog was open");
            dynamic_cast<TFormCreateRatingFinalEdit&>(d).EditResult->setText(u"6,5"_s);
            return int(QDialog::Accepted);
        });
        runGuarded([&] { form.BitBtn3Click(); });
        QCOMPARE(run_->screen.texts(),
                 QStringList{TFormCreateRatingFinal::changedText(u"MAT_9"_s, 8)});
        QCOMPARE(TestDb::scalar(u"SELECT result FROM vex_application WHERE id=2"_s).toDouble(),
                 8.0);
    }
};

QTEST_MAIN(TestLiveSheet)
#include "tst_livesheet.moc"
