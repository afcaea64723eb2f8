// The score sheet of a regulated group with a task kit, against the real test database with the
// real window offscreen and a Russian number format: a mark per task, typed from the keyboard and
// checked against its maximum, the total the server keeps, the checked works, the result dialog
// and the history. On a legacy server (DbGuard=off) there are no kits: the sheet is as ever.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "LiveCheck.h"
#include "ProgramRun.h"
#include "SheetDriver.h"
#include "app/UnitMainEM.h"
#include "data/ADataEM.h"
#include "data/NumberFormat.h"
#include "data/QueryCatalogue.h"
#include "dbcontrols/DBGrid.h"
#include "dbcontrols/DBLookupComboBox.h"
#include "evaluation/LiveRefresh.h"
#include "evaluation/RadioGroup.h"
#include "evaluation/ScoreListStatement.h"
#include "evaluation/UnitCreateRatingFinal.h"
#include "evaluation/UnitCreateRatingFinalEdit.h"
#include "evaluation/UnitScoreHistory.h"
#include "platform/Application.h"

using namespace Qt::StringLiterals;

namespace {

// Expert 10 of area 2 marks mathematics (olympiad 1): group 1 (class 9) has a kit of five tasks
// of 7 points, group 2 (class 10) has none. Expert 11 is a second expert of the district.
void insertFixture() {
    TestDb::exec({
        u"INSERT INTO vex_periods (id, name, active) VALUES (2, '2026/2027', 1)"_s,
        u"INSERT INTO vex_subjects (id, name) VALUES (1, 'Математика')"_s,
        u"INSERT INTO vex_userseducation (usersID, educationListID, periodsID) VALUES (10, 1, 2), "
        "(11, 1, 2)"_s,
        u"INSERT INTO vex_summingup (id, EduID, isActive, class9, class10) VALUES (2, 1, 1, 0, 1), "
        "(1, 1, 1, 1, 0)"_s,
    });
    TestDb::insertOlympiad();
    TestDb::insertExpert({.password = {}});
    TestDb::insertExpert(TestDb::secondExpert(11, 2));
    for (const TestDb::Participant& participant : {TestDb::Participant{.id = 51},
                                                   {.id = 52, .gender = 1},
                                                   {.id = 53},
                                                   {.id = 54, .gender = 1}})
        TestDb::insertParticipant(participant);
}

// MAT_51, MAT_52, MAT_53 of class 9 (the kit), MAT_54 of class 10 (no kit).
void insertWorks() {
    for (const TestDb::Work& work : {TestDb::Work{.id = 1, .participant = 51},
                                     {.id = 2, .participant = 52},
                                     {.id = 3, .participant = 53},
                                     {.id = 4, .participant = 54, .classStudy = 10, .result = 6}})
        TestDb::insertWork(work);
}

}  // namespace

class TestKitSheet : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    std::unique_ptr<ProgramRun> run_;

    static double stored(int work) { return SheetDriver::stored(work); }
    static QString marks(int work) {
        return TestDb::scalar(
                   u"SELECT GROUP_CONCAT(CONCAT(taskNo, ':', mark) ORDER BY taskNo) "
                   "FROM vex_task_mark WHERE applicationID=%1"_s.arg(work))
            .toString();
    }

    // A score sheet opened from the menu as expert `userID`, on group `group` of mathematics.
    SheetDriver open(int group = 1, int userID = 10) {
        const SheetDriver sheet = SheetDriver::open(*run_, userID);
        if (sheet.form().selectedGroup() != group) sheet.chooseGroup(group);
        return sheet;
    }

    // The same, on a workstation whose sheets look for others' changes every second.
    SheetDriver openFollowing() {
        run_.reset();
        run_ = std::make_unique<ProgramRun>(
            dir_, QMap<QString, QString>{{u"LiveRefreshSeconds"_s, u"1"_s}});
        return open();
    }

  private Q_SLOTS:
    void initTestCase() {
        if (QLocale::system().decimalPoint() != u","_s)
            QFAIL("these tests need a Russian system locale (LC_ALL=ru_RU.UTF-8)");
        TestDb::resetSchema();
        insertFixture();
    }

    void init() {
        TestDb::exec(u"DELETE FROM vex_application"_s);
        insertWorks();
        if (TestDb::guarded())
            TestDb::exec({u"TRUNCATE TABLE vex_task_mark"_s, u"TRUNCATE TABLE vex_task_kit"_s,
                          u"DELETE FROM vex_score_history"_s,
                          u"CALL guard_set_kit(1, '7,7,7,7,7', 'Алгебра|Геометрия')"_s});
        run_ = std::make_unique<ProgramRun>(dir_);
    }

    void cleanup() { run_.reset(); }

    // A column per task after the code and the class, headed by its number with its maximum in
    // the tooltip, then the total, read-only; only the group's works. Without a kit (another
    // group, or a legacy server) code, class and result as ever.
    void columnsOfTheKit() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        const QAbstractItemModel& model = *form.DBGrid1->model();
        QStringList titles, tips;
        for (int c = 0; c < model.columnCount(); ++c) {
            titles << model.headerData(c, Qt::Horizontal).toString();
            tips << model.headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString();
        }
        if (!TestDb::guarded()) {
            QCOMPARE(titles, (QStringList{u"Код работы участника"_s, u"Класс"_s, u"Результат"_s}));
            QVERIFY(form.kit().isEmpty());
            return;
        }
        QCOMPARE(titles, (QStringList{u"Код работы участника"_s, u"Класс"_s, u"1"_s, u"2"_s, u"3"_s,
                                      u"4"_s, u"5"_s, u"Результат"_s}));
        QCOMPARE(tips.at(2), u"Задание 1, не более 7 баллов\nАлгебра"_s);
        QCOMPARE(tips.at(4), u"Задание 3, не более 7 баллов"_s);
        QCOMPARE(sheet.list().recordCount(), 3);
        QVERIFY(model.flags(sheet.cell(0, u"t3"_s)) & Qt::ItemIsEditable);
        QVERIFY(!(model.flags(sheet.cell(0, u"result"_s)) & Qt::ItemIsEditable));
        // The cursor waits on the first task of the first work.
        QCOMPARE(form.DBGrid1->currentIndex(), sheet.cell(0, u"t1"_s));

        sheet.chooseGroup(2);
        QCOMPARE(form.DBGrid1->model()->columnCount(), 3);
        QCOMPARE(sheet.list().recordCount(), 1);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // Five marks from the keyboard alone: Enter and Tab go on to the next task and, after the
    // last, to the first task of the next work; the total follows at once and the server keeps it.
    void marksFromTheKeyboard() {
        if (!TestDb::guarded()) QSKIP("no kits on a legacy server");
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        sheet.type(u"5"_s, Qt::Key_Return);
        QCOMPARE(form.DBGrid1->currentIndex(), sheet.cell(0, u"t2"_s));
        sheet.type(u"6,5"_s, Qt::Key_Tab);
        QCOMPARE(form.DBGrid1->currentIndex(), sheet.cell(0, u"t3"_s));
        QCOMPARE(sheet.shown(0, u"result"_s), u"11,5"_s);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 0 из 3"_s);
        sheet.type(u"0"_s, Qt::Key_Return);
        sheet.type(u"7"_s, Qt::Key_Return);
        sheet.type(u"2"_s, Qt::Key_Return);
        QCOMPARE(form.DBGrid1->currentIndex(), sheet.cell(1, u"t1"_s));
        QCOMPARE(marks(1), u"1:5,2:6.5,3:0,4:7,5:2"_s);
        QCOMPARE(stored(1), 20.5);
        QCOMPARE(sheet.shown(0, u"result"_s), u"20,5"_s);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 1 из 3"_s);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // Above its task's maximum a mark is refused with a message naming the maximum; the cell
    // stays in edit and nothing is written.
    void markAboveTheMaximum() {
        if (!TestDb::guarded()) QSKIP("no kits on a legacy server");
        const SheetDriver sheet = open();
        sheet.type(u"8"_s, Qt::Key_Return);
        QCOMPARE(run_->screen.texts(),
                 QStringList{u"Балл «8» больше наибольшего допустимого (7)."_s});
        QVERIFY(sheet.editor());
        QCOMPARE(marks(1), QString());
        sheet.editor()->setText(u"7"_s);
        QTest::keyClick(sheet.editor(), Qt::Key_Return);
        QCOMPARE(marks(1), u"1:7"_s);
    }

    // A work counts as checked when every task has a mark, 0 included; one with a task missing
    // does not, and the «unchecked only» filter lists it.
    void checkedOnlyWithEveryTask() {
        if (!TestDb::guarded()) QSKIP("no kits on a legacy server");
        TestDb::exec(
            u"INSERT INTO vex_task_mark (applicationID, taskNo, mark) VALUES "
            "(1, 1, 0), (1, 2, 0), (1, 3, 0), (1, 4, 0), (1, 5, 0), "
            "(2, 1, 7), (2, 2, 7), (2, 3, 7), (2, 5, 7)"_s);
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 1 из 3"_s);
        QVERIFY(form.DBGrid1DrawColumnCell(0).isValid());   // grey
        QVERIFY(!form.DBGrid1DrawColumnCell(1).isValid());  // 28 points, a task missing
        QCOMPARE(sheet.shown(1, u"result"_s), u"28"_s);
        // The jury counts by the same rule: MAT_51 and MAT_54 (no kit, 6 points), not MAT_52.
        QTRY_COMPARE(form.LabelJury->text(), u"Жюри: 2 из 4"_s);
        form.CheckWork->setChecked(true);
        runGuarded([&] { form.CheckWorkClick(); });
        QCOMPARE(sheet.list().recordCount(), 2);
        QCOMPARE(sheet.list().fieldByName(u"fio"_s).asString(), u"MAT_52"_s);
    }

    // The sheet decides row by row whether a work is checked (its grey and «Проверено»), the
    // server counts by its own condition (the jury): the two agree on every kind of work.
    void checkedRuleAgreesWithTheServer() {
        if (!TestDb::guarded()) QSKIP("the history and kits are on a guarded server");
        // MAT_51: every task 0; MAT_52: a task missing; MAT_53: no mark; MAT_54 (no kit): 0,
        // recorded as a change by another system.
        TestDb::exec(
            {u"INSERT INTO vex_task_mark (applicationID, taskNo, mark) VALUES "
             "(1, 1, 0), (1, 2, 0), (1, 3, 0), (1, 4, 0), (1, 5, 0), "
             "(2, 1, 7), (2, 2, 7), (2, 3, 7), (2, 5, 7)"_s,
             u"UPDATE vex_application SET result=0 WHERE id=4"_s});
        QMap<qint64, bool> grey;
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        for (int group : {1, 2}) {
            sheet.chooseGroup(group);
            const Query& list = sheet.list();
            for (int row = 0; row < list.recordCount(); ++row)
                grey.insert(list.value(row, list.fieldIndex(u"id"_s)).toLongLong(),
                            form.DBGrid1DrawColumnCell(row).isValid());
        }
        QCOMPARE(grey, (QMap<qint64, bool>{{1, true}, {2, false}, {3, false}, {4, true}}));
        ScoreListFilter filter = form.listFilter();
        const std::unique_ptr<Query> server = dataModule().ownQuery(Statement{
            QStringList{u"SELECT A.`id`, "_s + checkedCondition(filter) + u" AS checked"_s} +
                scoreWorksSource(filter, false),
            {}});
        server->open();
        QCOMPARE(server->recordCount(), 4);
        for (server->first(); !server->eof(); server->next()) {
            const qint64 work = server->fieldByName(u"id"_s).asInteger();
            if (grey.value(work) != (server->fieldByName(u"checked"_s).asInteger() == 1))
                QFAIL(
                    qPrintable(u"work %1: the sheet's rule (isChecked) and the server's count "
                               "(checkedCondition) disagree; change both together in "
                               "src/evaluation/ScoreListStatement.cpp"_s.arg(work)));
        }
    }

    // Marks stored and taken back elsewhere move the jury's count look by look as a count afresh
    // would: a work of the kit checked with its last mark, unchecked when one is deleted and
    // checked again; one with a task missing; a work without a kit set back to 0 (recorded, it
    // stays checked). The sheet's own counter equals the list read again.
    void countersFollowTheMarks() {
        if (!TestDb::guarded()) QSKIP("no kits on a legacy server");
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        QTRY_COMPARE(form.LabelJury->text(), u"Жюри: 1 из 4"_s);
        const QStringList steps = {
            u"INSERT INTO vex_task_mark (applicationID, taskNo, mark) VALUES "
            "(1, 1, 1), (1, 2, 0), (1, 3, 2), (1, 4, 7), (1, 5, 7)"_s,
            u"DELETE FROM vex_task_mark WHERE applicationID=1 AND taskNo=3"_s,
            u"INSERT INTO vex_task_mark (applicationID, taskNo, mark) VALUES (1, 3, 4)"_s,
            u"INSERT INTO vex_task_mark (applicationID, taskNo, mark) VALUES "
            "(2, 1, 7), (2, 2, 7), (2, 3, 7), (2, 4, 7)"_s,
            u"UPDATE vex_application SET result=0 WHERE id=4"_s,
        };
        const QStringList jury = {u"Жюри: 2 из 4"_s, u"Жюри: 1 из 4"_s, u"Жюри: 2 из 4"_s,
                                  u"Жюри: 2 из 4"_s, u"Жюри: 2 из 4"_s};
        const QStringList checked = {u"Проверено: 1 из 3"_s, u"Проверено: 0 из 3"_s,
                                     u"Проверено: 1 из 3"_s, u"Проверено: 1 из 3"_s,
                                     u"Проверено: 1 из 3"_s};
        for (qsizetype i = 0; i < steps.size(); ++i) {
            TestDb::exec(steps.at(i));
            QTRY_VERIFY(!form.live()->busy());
            QSignalSpy refreshed(form.live(), &LiveRefresh::refreshed);
            form.live()->refreshNow();
            QTRY_COMPARE(refreshed.count(), 1);
            QCOMPARE(form.live()->state(), LiveState::Follow);
            QCOMPARE(form.LabelJury->text(), jury.at(i));
            QCOMPARE(form.LabelJury->text(), juryAfresh(form));
            QCOMPARE(form.LabelChecked->text(), checked.at(i));
        }
        QCOMPARE(sheet.shown(0, u"t3"_s), u"4"_s);
        QCOMPARE(sheet.shown(0, u"result"_s), u"19"_s);
        runGuarded([&] { form.readData(); });
        QCOMPARE(form.LabelChecked->text(), checked.last());
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // Another expert's mark stored meanwhile is told, not overwritten; the cell shows it.
    void markChangedByAnotherExpert() {
        if (!TestDb::guarded()) QSKIP("no kits on a legacy server");
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        TestDb::exec(u"INSERT INTO vex_task_mark (applicationID, taskNo, mark) VALUES (1, 1, 3)"_s);
        sheet.type(u"5"_s, Qt::Key_Return);
        QCOMPARE(run_->screen.texts(),
                 QStringList{TFormCreateRatingFinal::markChangedText(u"MAT_51"_s, 1, 3.0)});
        QCOMPARE(marks(1), u"1:3"_s);
        QCOMPARE(sheet.shown(0, u"t1"_s), u"3"_s);
        QCOMPARE(sheet.shown(0, u"result"_s), u"3"_s);
        // Typed again over what it now shows, the mark is written.
        run_->screen.clear();
        form.DBGrid1->setCurrentIndex(sheet.cell(0, u"t1"_s));
        sheet.type(u"5"_s, Qt::Key_Return);
        QCOMPARE(marks(1), u"1:5"_s);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // Marking closed by the administrator under the open sheet: the server refuses the mark with
    // the administrator's text, and the sheet turns to viewing.
    void markingClosedMeanwhile() {
        if (!TestDb::guarded()) QSKIP("no kits on a legacy server");
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        TestDb::setMarkingOpen(1, false);
        sheet.type(u"5"_s, Qt::Key_Return);
        TestDb::setMarkingOpen(1, true);
        QCOMPARE(run_->screen.texts(), QStringList{TFormCreateRatingFinal::closedText()});
        QCOMPARE(marks(1), QString());
        QCOMPARE(sheet.shown(0, u"t1"_s), QString());
        QVERIFY(!(form.DBGrid1->model()->flags(sheet.cell(0, u"t2"_s)) & Qt::ItemIsEditable));
    }

    // «В отдельном окне»: a box per task with its maximum and the sum; OK writes the changed
    // marks, and a box above its maximum writes none of them.
    void resultDialogTakesMarks() {
        if (!TestDb::guarded()) QSKIP("no kits on a legacy server");
        TestDb::exec(u"INSERT INTO vex_task_mark (applicationID, taskNo, mark) VALUES (1, 2, 4)"_s);
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        form.RadioGroup1->setItemIndex(0);
        runGuarded([&] { form.RadioGroup1Click(); });
        QString sum;
        run_->screen.answer([&](QDialog& d) {
            auto& dialog = dynamic_cast<TFormCreateRatingFinalEdit&>(d);
            if (dialog.EditTasks.size() != 5 || dialog.EditResult->isVisibleTo(&dialog)) return 0;
            dialog.EditTasks.at(0)->setText(u"3,5"_s);
            dialog.EditTasks.at(1)->setText(u"6"_s);
            sum = dialog.LabelSum->text();
            return int(QDialog::Accepted);
        });
        form.BitBtn3->click();
        QCOMPARE(sum, u"Сумма: 9,5"_s);
        QCOMPARE(marks(1), u"1:3.5,2:6"_s);
        QCOMPARE(stored(1), 9.5);
        QCOMPARE(sheet.list().fieldByName(u"fio"_s).asString(), u"MAT_51"_s);

        run_->screen.answer([&](QDialog& d) {
            auto& dialog = dynamic_cast<TFormCreateRatingFinalEdit&>(d);
            dialog.EditTasks.at(2)->setText(u"1"_s);
            dialog.EditTasks.at(3)->setText(u"9"_s);
            return int(QDialog::Accepted);
        });
        form.BitBtn3->click();
        QCOMPARE(run_->screen.texts(),
                 QStringList{u"Балл «9» больше наибольшего допустимого (7)."_s});
        QCOMPARE(marks(1), u"1:3.5,2:6"_s);
    }

    // Another's mark appears in its cell by itself, with the total, the row in italics.
    void othersMarksArriveLive() {
        if (!TestDb::guarded()) QSKIP("no kits on a legacy server");
        const SheetDriver sheet = openFollowing();
        TFormCreateRatingFinal& form = sheet.form();
        QSignalSpy refreshed(form.live(), &LiveRefresh::refreshed);
        QTRY_VERIFY(refreshed.count() >= 1);
        TestDb::exec(
            u"INSERT INTO vex_task_mark (applicationID, taskNo, mark) VALUES (2, 3, 6), "
            "(2, 4, 1.5)"_s);
        QTRY_COMPARE(sheet.shown(1, u"t3"_s), u"6"_s);
        QCOMPARE(sheet.shown(1, u"t4"_s), u"1,5"_s);
        QCOMPARE(sheet.shown(1, u"result"_s), u"7,5"_s);
        QVERIFY(sheet.cell(1, u"t3"_s).data(Qt::FontRole).value<QFont>().italic());
        QCOMPARE(sheet.cell(1, u"t3"_s).data(Qt::ToolTipRole).toString(),
                 u"Изменено в другой системе"_s);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // The expert's own mark comes back in the history at the next refresh: it stays the
    // expert's, not someone else's change in italics.
    void ownMarkStaysPlain() {
        if (!TestDb::guarded()) QSKIP("no kits on a legacy server");
        const SheetDriver sheet = openFollowing();
        TFormCreateRatingFinal& form = sheet.form();
        sheet.type(u"4"_s, Qt::Key_Return);
        QCOMPARE(sheet.shown(0, u"t1"_s), u"4"_s);
        QSignalSpy refreshed(form.live(), &LiveRefresh::refreshed);
        QTRY_VERIFY(refreshed.count() >= 2);
        QVERIFY(!sheet.cell(0, u"t1"_s).data(Qt::FontRole).value<QFont>().italic());
        QCOMPARE(sheet.cell(0, u"t1"_s).data(Qt::ToolTipRole).toString(), QString());
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // «История оценки» names the task of each change, and the totals.
    void historyNamesTheTasks() {
        if (!TestDb::guarded()) QSKIP("no kits on a legacy server");
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        sheet.type(u"4"_s, Qt::Key_Return);
        form.DBGrid1->setCurrentIndex(sheet.cell(0, u"t1"_s));
        sheet.type(u"6"_s, Qt::Key_Return);
        QStringList rows;
        run_->screen.answer([&](QDialog& d) {
            auto& dialog = dynamic_cast<TFormScoreHistory&>(d);
            const QAbstractItemModel& model = *dialog.DBGrid1->model();
            for (int r = 0; r < model.rowCount(); ++r)
                rows << u"%1: %2 → %3"_s.arg(model.index(r, 2).data().toString(),
                                             NumberFormat::shown(model.index(r, 3).data()),
                                             NumberFormat::shown(model.index(r, 4).data()));
            return int(QDialog::Accepted);
        });
        form.BitBtnHistory->click();
        QCOMPARE(rows, (QStringList{u"Результат: 4 → 6"_s, u"Задание 1: 4 → 6"_s,
                                    u"Результат: 0 → 4"_s, u"Задание 1:  → 4"_s}));
    }
};

QTEST_MAIN(TestKitSheet)
#include "tst_kitsheet.moc"
