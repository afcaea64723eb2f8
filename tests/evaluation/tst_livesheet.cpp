// The live score sheet: expert A's window follows what expert B stores, against the real test
// database, with the real window offscreen. B writes on a connection of its own, as B's
// workstation would; with a history, B's write leaves its row as the server's guard does.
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

// The history as the server's guard keeps it, and the view the workstation reads it through.
const QString kHistoryTable =
    u"CREATE TABLE vex_score_history (id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, "
    "applicationID INT NOT NULL, oldResult DOUBLE NULL, newResult DOUBLE NULL, "
    "changed DATETIME(6) NOT NULL, expertID INT NULL, dbUser VARCHAR(400) NOT NULL, "
    "connectionID BIGINT UNSIGNED NOT NULL, node VARCHAR(64) NOT NULL)"_s;
const QString kHistoryView =
    u"CREATE VIEW guard_score_history AS SELECT H.id, H.applicationID, H.changed, H.oldResult, "
    "H.newResult, H.expertID, CASE WHEN H.expertID IS NULL THEN NULL ELSE "
    "TRIM(CONCAT_WS(' ', U.surname, U.name, U.patronymic)) END AS expertFio, H.dbUser, "
    "W.educationlListID, W.result FROM vex_score_history H "
    "JOIN vex_application W ON W.id = H.applicationID LEFT JOIN vex_users U ON U.id = H.expertID"_s;

enum class History { None, Table, View };

const QString kByOthers = u"Изменено другим пользователем"_s;

// scripts/mariadb on the test server: stopped, or started again as the tests' fixture started it.
void testServer(const QString& command) {
    Linux::run(TestDb::sourceDir() + u"/scripts/mariadb"_s,
               {command, Linux::path(qEnvironmentVariable("MORVANE_TEST_DB_DIR"))}, 120000);
    // The fixtures' own connection to the server that was stopped connects again.
    if (command == u"start"_s) QSqlDatabase::database(u"test-admin"_s, false).close();
}

}  // namespace

class TestLiveSheet : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<ProgramRun> run_;
    History history_ = History::None;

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

    // B stores `score` for `work`, on a connection of B's own; with a history, the row the guard
    // writes (`expert` NULL: a write of another system).
    void writeAsB(int work, double score, const QVariant& expert = 11) {
        TestDb::exec(u"UPDATE vex_application SET result=? WHERE id=?"_s, {score, work});
        if (history_ != History::None)
            TestDb::exec(
                u"INSERT INTO vex_score_history (applicationID, oldResult, newResult, changed, "
                "expertID, dbUser, connectionID, node) VALUES (?, 0, ?, NOW(6), ?, "
                "'olimp@localhost', 0, '')"_s,
                {work, score, expert});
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

    void setHistory(History history) {
        history_ = history;
        TestDb::exec(u"DROP VIEW IF EXISTS guard_score_history"_s);
        TestDb::exec(u"DROP TABLE IF EXISTS vex_score_history"_s);
        if (history == History::None) return;
        TestDb::exec(kHistoryTable);
        TestDb::execAsRoot(u"GRANT SELECT ON olimp.vex_score_history TO 'olimp'@'%'"_s);
        if (history == History::View) {
            TestDb::exec(kHistoryView);
            TestDb::execAsRoot(u"GRANT SELECT ON olimp.guard_score_history TO 'olimp'@'%'"_s);
        }
    }

  private Q_SLOTS:
    void initTestCase() {
        TestDb::resetSchema();
        TestDb::exec(kFixture);
    }

    void init() {
        // The guarded server keeps its own history, which the other cases replace by their own:
        // they run on the legacy server, and the guard's own case on the guarded one.
        const QByteArray name = QTest::currentTestFunction();
        const bool guardCase =
            name == "guardedHistoryFollows"_ba || name == "othersRecordedZeroCountsAtOnce"_ba ||
            name == "ownScoreStaysPlain"_ba || name == "guardedCountersFollowTheHistory"_ba;
        if (TestDb::guarded() != guardCase)
            QSKIP("this case runs on the other test server (guarded or legacy)");
        TestDb::exec(u"DELETE FROM vex_application"_s);
        TestDb::exec(kWorks);
        if (guardCase) {
            history_ = History::View;
            TestDb::exec(u"DELETE FROM vex_score_history"_s);
        } else {
            setHistory(History::None);
        }
        run_ = std::make_unique<ProgramRun>(
            dir_, QMap<QString, QString>{{u"LiveRefreshSeconds"_s, u"1"_s}});
        QVERIFY(DataEM->connected());
    }

    void cleanup() {
        run_.reset();
        if (!TestDb::guarded()) setHistory(History::None);
    }

    // On a server with the guard installed the sheet reads the guard's own view: a score written
    // by another system (here the server's root) follows within one interval and says so.
    void guardedHistoryFollows() {
        TFormCreateRatingFinal& form = open();
        QCOMPARE(form.live()->history(), HistorySource::View);
        TestDb::exec(u"UPDATE vex_application SET result=? WHERE id=?"_s, {8.0, 2});
        QTRY_COMPARE(shown(form, u"MAT_9"_s), 8.0);
        const QModelIndex changed = cell(form, u"MAT_9"_s);
        QVERIFY(changed.data(Qt::FontRole).value<QFont>().italic());
        QCOMPARE(changed.data(Qt::ToolTipRole).toString(), u"Изменено в другой системе"_s);
        QTRY_COMPARE(form.LabelJury->text(), u"Жюри: 2 из 4"_s);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // A's own score comes back in the guard's history at the next refresh: it stays A's, not
    // someone else's change in italics, and the work stays counted once.
    void ownScoreStaysPlain() {
        TFormCreateRatingFinal& form = open();
        const SheetDriver sheet(form);
        sheet.typeScore(sheet.rowOf(u"MAT_9"_s), u"7"_s);
        QTest::keyClick(sheet.editor(), Qt::Key_Return);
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
        TFormCreateRatingFinal& form = open();
        QCOMPARE(form.LabelJury->text(), u"Жюри: 1 из 4"_s);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 1 из 3"_s);
        TestDb::exec(
            u"INSERT INTO vex_score_history (applicationID, oldResult, newResult, changed, "
            "expertID, dbUser, connectionID, node) VALUES (2, 0, 0, NOW(6), 11, "
            "'mv_0123456789abcdef@localhost', 0, '')"_s);
        QTRY_COMPARE(form.LabelJury->text(), u"Жюри: 2 из 4"_s);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 2 из 3"_s);
        const QModelIndex confirmed = cell(form, u"MAT_9"_s);
        QCOMPARE(form.DBGrid1DrawColumnCell(confirmed.row()), QColor(192, 192, 192));
        const QString tip = confirmed.data(Qt::ToolTipRole).toString();
        QVERIFY(tip.startsWith(u"Изменено: Петров С. А., "_s));
        QCOMPARE(shown(form, u"MAT_9"_s), 0.0);
        QCOMPARE(run_->screen.texts(), QStringList());
        // What the grey and the italics show, a screen reader reads with the cell.
        QCOMPARE(describedCell(form, u"MAT_9"_s), u"Работа проверена. "_s + tip);
        QCOMPARE(describedCell(form, u"MAT_57"_s), u"Работа проверена"_s);
        QCOMPARE(describedCell(form, u"MAT_1000"_s), QString());
    }

    // With the history the looks read only what changed, and both counters move by it as a
    // count afresh would: a work checked, unchecked again and checked back, works of another
    // class (the jury's only), a work of another area (neither's), and A's own score, which this
    // server's history does not record.
    void countersFollowTheHistory_data() {
        QTest::addColumn<int>("history");
        QTest::newRow("history table") << int(History::Table);
        QTest::newRow("history view") << int(History::View);
    }
    void countersFollowTheHistory() {
        QFETCH(int, history);
        setHistory(History(history));
        TFormCreateRatingFinal& form = open();
        QCOMPARE(form.LabelJury->text(), u"Жюри: 1 из 4"_s);
        QSignalSpy asked(form.live(), &LiveRefresh::asked);
        const QList<std::pair<int, double>> steps = {{2, 8}, {4, 3}, {2, 0}, {1, 0},
                                                     {7, 4}, {2, 5}, {4, 0}, {1, 12.5}};
        for (const auto& [work, score] : steps) {
            writeAsB(work, score);
            settle(form);
            QCOMPARE(form.LabelJury->text(), juryAfresh(form));
        }
        QCOMPARE(form.LabelJury->text(), u"Жюри: 2 из 4"_s);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 2 из 3"_s);
        DBGrid& grid = *form.DBGrid1;
        grid.setCurrentIndex(cell(form, u"MAT_1000"_s));
        grid.setFocus();
        QTest::keyClicks(grid.viewport(), u"5"_s);
        QTRY_VERIFY(editor(form));
        QTest::keyClick(editor(form), Qt::Key_Return);
        settle(form);
        QCOMPARE(form.LabelJury->text(), u"Жюри: 3 из 4"_s);
        checkFollowedOnly(asked);
        checkCountersAfresh(form);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // The same on the guarded server, with its own history: a score by another system, a 0
    // another expert confirmed, and a checked work set back to 0 (recorded, it stays checked).
    void guardedCountersFollowTheHistory() {
        TFormCreateRatingFinal& form = open();
        QSignalSpy asked(form.live(), &LiveRefresh::asked);
        const QStringList steps = {
            u"UPDATE vex_application SET result=8 WHERE id=2"_s,
            u"UPDATE vex_application SET result=3 WHERE id=4"_s,
            u"INSERT INTO vex_score_history (applicationID, oldResult, newResult, changed, "
            "expertID, dbUser, connectionID, node) VALUES (3, 0, 0, NOW(6), 11, "
            "'mv_0123456789abcdef@localhost', 0, '')"_s,
            u"UPDATE vex_application SET result=0 WHERE id=2"_s,
            u"UPDATE vex_application SET result=0 WHERE id=1"_s,
            u"UPDATE vex_application SET result=2 WHERE id=7"_s,
        };
        for (const QString& step : steps) {
            TestDb::exec(step);
            settle(form);
            QCOMPARE(form.LabelJury->text(), juryAfresh(form));
        }
        QCOMPARE(form.LabelJury->text(), u"Жюри: 4 из 4"_s);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 3 из 3"_s);
        checkFollowedOnly(asked);
        checkCountersAfresh(form);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // B's score reaches A's row, its colour, A's counter and the jury's counter within one
    // interval, with no action by A and without moving A's cursor; the tooltip says who, as far
    // as the server knows.
    void othersScoresFollow_data() {
        QTest::addColumn<int>("history");
        QTest::addColumn<QVariant>("expert");
        QTest::addColumn<QString>("tip");
        const QString byB = u"Изменено: Петров С. А., "_s;
        QTest::newRow("no history: the fingerprint")
            << int(History::None) << QVariant(11) << kByOthers;
        QTest::newRow("history view, expert B") << int(History::View) << QVariant(11) << byB;
        QTest::newRow("history table, expert B") << int(History::Table) << QVariant(11) << byB;
        QTest::newRow("history, another system")
            << int(History::View) << QVariant(QMetaType(QMetaType::Int))
            << u"Изменено в другой системе"_s;
    }
    void othersScoresFollow() {
        QFETCH(int, history);
        QFETCH(QVariant, expert);
        QFETCH(QString, tip);
        setHistory(History(history));
        TFormCreateRatingFinal& form = open();
        QCOMPARE(form.LabelJury->text(), u"Жюри: 1 из 4"_s);
        QCOMPARE(form.live()->history(), History(history) == History::None ? HistorySource::None
                                         : History(history) == History::View
                                             ? HistorySource::View
                                             : HistorySource::Table);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 1 из 3"_s);
        DBGrid& grid = *form.DBGrid1;
        grid.setCurrentIndex(cell(form, u"MAT_57"_s));
        const QModelIndex current = grid.currentIndex();

        writeAsB(2, 8, expert);  // MAT_9
        writeAsB(4, 3, expert);  // class 5: the jury's only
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
        grid.setCurrentIndex(cell(form, u"MAT_1000"_s));
        grid.setFocus();
        QTest::keyClicks(grid.viewport(), u"5"_s);
        QTRY_VERIFY(editor(form));
        QTest::keyClick(editor(form), Qt::Key_Return);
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
        TFormCreateRatingFinal& form = open();
        DBGrid& grid = *form.DBGrid1;
        grid.setCurrentIndex(cell(form, u"MAT_9"_s));
        grid.setFocus();
        QTest::keyClicks(grid.viewport(), u"6"_s);
        QTRY_VERIFY(editor(form));
        QTest::keyClicks(editor(form), u",5"_s);
        const QModelIndex edited = grid.currentIndex();

        writeAsB(2, 8);  // MAT_9, in edit
        writeAsB(3, 4);  // MAT_1000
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
        writeAsB(2, 8);
        QTRY_COMPARE(shown(form, u"MAT_9"_s), 8.0);
        QCOMPARE(run_->screen.boxes().size(), 1);
    }

    // The server stops while the expert types a score: no box takes the focus from the cell (which
    // would confirm the half-typed score); the loss is told once the edit is over.
    void lossWaitsForTheEditToEnd() {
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
        TFormCreateRatingFinal& form = open();
        list().setRecNo(rowOf(u"MAT_9"_s) + 1);
        run_->screen.answer([&](QDialog& d) {
            writeAsB(2, 8);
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
