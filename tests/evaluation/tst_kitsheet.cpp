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
const QStringList kFixture = {
    u"INSERT INTO vex_periods (id, name, active) VALUES (2, '2026/2027', 1)"_s,
    u"INSERT INTO vex_subjects (id, name) VALUES (1, 'Математика')"_s,
    u"INSERT INTO vex_educationallist (id, nameEdu, ElementarySchool, SubjectsID, PrefixEncrypt) "
    "VALUES (1, 'Математика', 0, 1, 'MAT')"_s,
    u"INSERT INTO vex_userseducation (usersID, educationListID, periodsID) VALUES (10, 1, 2), "
    "(11, 1, 2)"_s,
    u"INSERT INTO vex_permission (educationlListID, levelMunicipal) VALUES (1, 1)"_s,
    u"INSERT INTO vex_summingup (id, EduID, isActive, class9, class10) VALUES (2, 1, 1, 0, 1), "
    "(1, 1, 1, 1, 0)"_s,
    u"INSERT INTO vex_users (id, email, surname, name, patronymic, areaID, roleID, isActive) "
    "VALUES (10, 'expert@test.ru', 'Иванова', 'Елена', 'Викторовна', 2, 10, 1), "
    "(11, 'second@test.ru', 'Петров', 'Сергей', 'Алексеевич', 2, 10, 1), "
    "(51, NULL, 'А', 'А', 'А', 2, 4, 1), (52, NULL, 'Б', 'Б', 'Б', 2, 4, 1), "
    "(53, NULL, 'В', 'В', 'В', 2, 4, 1), (54, NULL, 'Г', 'Г', 'Г', 2, 4, 1)"_s,
    u"INSERT INTO vex_users4add (usersID, gender, ovz) VALUES (51, 0, 0), (52, 1, 0), (53, 0, 0), "
    "(54, 1, 0)"_s,
};
// MAT_51, MAT_52, MAT_53 of class 9 (the kit), MAT_54 of class 10 (no kit).
const QString kWorks =
    u"INSERT INTO vex_application (id, userID, educationlListID, periodID, levelolimpID, "
    "classStudy, result) VALUES (1, 51, 1, 2, 2, 9, 0), (2, 52, 1, 2, 2, 9, 0), "
    "(3, 53, 1, 2, 2, 9, 0), (4, 54, 1, 2, 2, 10, 6)"_s;

}  // namespace

class TestKitSheet : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    std::unique_ptr<ProgramRun> run_;

    Query& list() { return *FormCreateRatingFinal->GETcreateRaitngFinal; }

    static double stored(int work) {
        return TestDb::scalar(u"SELECT result FROM vex_application WHERE id=%1"_s.arg(work))
            .toDouble();
    }
    static QString marks(int work) {
        return TestDb::scalar(
                   u"SELECT GROUP_CONCAT(CONCAT(taskNo, ':', mark) ORDER BY taskNo) "
                   "FROM vex_task_mark WHERE applicationID=%1"_s.arg(work))
            .toString();
    }

    // A score sheet opened from the menu as expert `userID`, on group `group` of mathematics.
    TFormCreateRatingFinal& open(int group = 1, int userID = 10) {
        run_->signInAs(userID);
        FormMainEM->N33Click();
        TFormCreateRatingFinal& form = *FormCreateRatingFinal;
        form.parentWidget()->showMaximized();
        QApplication::setActiveWindow(FormMainEM);
        if (form.selectedGroup() != group) {
            form.DBLookupListGroup->setKeyValue(group);
            runGuarded([&] { form.DBLookupListGroupCloseUp(); });
        }
        return form;
    }

    static QModelIndex cell(TFormCreateRatingFinal& form, int row, const QString& field) {
        return form.DBGrid1->model()->index(row, form.DBGrid1->columnOf(field));
    }
    static QLineEdit* editor(TFormCreateRatingFinal& form) {
        return qobject_cast<QLineEdit*>(form.DBGrid1->indexWidget(form.DBGrid1->currentIndex()));
    }
    // Types `text` into the current cell, as a person does, and confirms it with `key`. After
    // Tab the next cell is already in edit.
    static void type(TFormCreateRatingFinal& form, const QString& text, Qt::Key key) {
        DBGrid& grid = *form.DBGrid1;
        if (!editor(form)) {
            grid.setFocus();
            QTest::keyClicks(grid.viewport(), text.left(1));
        }
        QTRY_VERIFY(editor(form));
        editor(form)->setText(text);
        QTest::keyClick(editor(form), key);
    }
    QString shown(TFormCreateRatingFinal& form, int row, const QString& field) {
        return NumberFormat::shown(cell(form, row, field).data(Qt::DisplayRole));
    }

  private Q_SLOTS:
    void initTestCase() {
        if (QLocale::system().decimalPoint() != u","_s)
            QFAIL("these tests need a Russian system locale (LC_ALL=ru_RU.UTF-8)");
        TestDb::resetSchema();
        TestDb::exec(kFixture);
    }

    void init() {
        TestDb::exec(u"DELETE FROM vex_application"_s);
        TestDb::exec(kWorks);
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
        TFormCreateRatingFinal& form = open();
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
        QCOMPARE(list().recordCount(), 3);
        QVERIFY(model.flags(cell(form, 0, u"t3"_s)) & Qt::ItemIsEditable);
        QVERIFY(!(model.flags(cell(form, 0, u"result"_s)) & Qt::ItemIsEditable));
        // The cursor waits on the first task of the first work.
        QCOMPARE(form.DBGrid1->currentIndex(), cell(form, 0, u"t1"_s));

        form.DBLookupListGroup->setKeyValue(2);
        runGuarded([&] { form.DBLookupListGroupCloseUp(); });
        QCOMPARE(form.DBGrid1->model()->columnCount(), 3);
        QCOMPARE(list().recordCount(), 1);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // Five marks from the keyboard alone: Enter and Tab go on to the next task and, after the
    // last, to the first task of the next work; the total follows at once and the server keeps it.
    void marksFromTheKeyboard() {
        if (!TestDb::guarded()) QSKIP("no kits on a legacy server");
        TFormCreateRatingFinal& form = open();
        type(form, u"5"_s, Qt::Key_Return);
        QCOMPARE(form.DBGrid1->currentIndex(), cell(form, 0, u"t2"_s));
        type(form, u"6,5"_s, Qt::Key_Tab);
        QCOMPARE(form.DBGrid1->currentIndex(), cell(form, 0, u"t3"_s));
        QCOMPARE(shown(form, 0, u"result"_s), u"11,5"_s);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 0 из 3"_s);
        type(form, u"0"_s, Qt::Key_Return);
        type(form, u"7"_s, Qt::Key_Return);
        type(form, u"2"_s, Qt::Key_Return);
        QCOMPARE(form.DBGrid1->currentIndex(), cell(form, 1, u"t1"_s));
        QCOMPARE(marks(1), u"1:5,2:6.5,3:0,4:7,5:2"_s);
        QCOMPARE(stored(1), 20.5);
        QCOMPARE(shown(form, 0, u"result"_s), u"20,5"_s);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 1 из 3"_s);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // Above its task's maximum a mark is refused with a message naming the maximum; the cell
    // stays in edit and nothing is written.
    void markAboveTheMaximum() {
        if (!TestDb::guarded()) QSKIP("no kits on a legacy server");
        TFormCreateRatingFinal& form = open();
        type(form, u"8"_s, Qt::Key_Return);
        QCOMPARE(run_->screen.texts(),
                 QStringList{u"Балл «8» больше наибольшего допустимого (7)."_s});
        QVERIFY(editor(form));
        QCOMPARE(marks(1), QString());
        editor(form)->setText(u"7"_s);
        QTest::keyClick(editor(form), Qt::Key_Return);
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
        TFormCreateRatingFinal& form = open();
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 1 из 3"_s);
        QVERIFY(form.DBGrid1DrawColumnCell(0).isValid());   // grey
        QVERIFY(!form.DBGrid1DrawColumnCell(1).isValid());  // 28 points, a task missing
        QCOMPARE(shown(form, 1, u"result"_s), u"28"_s);
        // The jury counts by the same rule: MAT_51 and MAT_54 (no kit, 6 points), not MAT_52.
        QTRY_COMPARE(form.LabelJury->text(), u"Жюри: 2 из 4"_s);
        form.CheckWork->setChecked(true);
        runGuarded([&] { form.CheckWorkClick(); });
        QCOMPARE(list().recordCount(), 2);
        QCOMPARE(list().fieldByName(u"fio"_s).asString(), u"MAT_52"_s);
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
        QMap<qint64, bool> sheet;
        TFormCreateRatingFinal& form = open();
        for (int group : {1, 2}) {
            form.DBLookupListGroup->setKeyValue(group);
            runGuarded([&] { form.DBLookupListGroupCloseUp(); });
            for (int row = 0; row < list().recordCount(); ++row)
                sheet.insert(list().value(row, list().fieldIndex(u"id"_s)).toLongLong(),
                             form.DBGrid1DrawColumnCell(row).isValid());
        }
        QCOMPARE(sheet, (QMap<qint64, bool>{{1, true}, {2, false}, {3, false}, {4, true}}));
        ScoreListFilter filter = form.listFilter();
        const std::unique_ptr<Query> server = dataModule().ownQuery(Statement{
            QStringList{u"SELECT A.`id`, "_s + checkedCondition(filter) + u" AS checked"_s} +
                scoreWorksSource(filter, false),
            {}});
        server->open();
        QCOMPARE(server->recordCount(), 4);
        for (server->first(); !server->eof(); server->next()) {
            const qint64 work = server->fieldByName(u"id"_s).asInteger();
            if (sheet.value(work) != (server->fieldByName(u"checked"_s).asInteger() == 1))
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
        TFormCreateRatingFinal& form = open();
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
        QCOMPARE(shown(form, 0, u"t3"_s), u"4"_s);
        QCOMPARE(shown(form, 0, u"result"_s), u"19"_s);
        runGuarded([&] { form.readData(); });
        QCOMPARE(form.LabelChecked->text(), checked.last());
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // Another expert's mark stored meanwhile is told, not overwritten; the cell shows it.
    void markChangedByAnotherExpert() {
        if (!TestDb::guarded()) QSKIP("no kits on a legacy server");
        TFormCreateRatingFinal& form = open();
        TestDb::exec(u"INSERT INTO vex_task_mark (applicationID, taskNo, mark) VALUES (1, 1, 3)"_s);
        type(form, u"5"_s, Qt::Key_Return);
        QCOMPARE(run_->screen.texts(),
                 QStringList{TFormCreateRatingFinal::markChangedText(u"MAT_51"_s, 1, 3.0)});
        QCOMPARE(marks(1), u"1:3"_s);
        QCOMPARE(shown(form, 0, u"t1"_s), u"3"_s);
        QCOMPARE(shown(form, 0, u"result"_s), u"3"_s);
        // Typed again over what it now shows, the mark is written.
        run_->screen.clear();
        form.DBGrid1->setCurrentIndex(cell(form, 0, u"t1"_s));
        type(form, u"5"_s, Qt::Key_Return);
        QCOMPARE(marks(1), u"1:5"_s);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // Marking closed by the administrator under the open sheet: the server refuses the mark with
    // the administrator's text, and the sheet turns to viewing.
    void markingClosedMeanwhile() {
        if (!TestDb::guarded()) QSKIP("no kits on a legacy server");
        TFormCreateRatingFinal& form = open();
        TestDb::exec(u"UPDATE vex_permission SET levelMunicipal=0"_s);
        type(form, u"5"_s, Qt::Key_Return);
        TestDb::exec(u"UPDATE vex_permission SET levelMunicipal=1"_s);
        QCOMPARE(run_->screen.texts(), QStringList{TFormCreateRatingFinal::closedText()});
        QCOMPARE(marks(1), QString());
        QCOMPARE(shown(form, 0, u"t1"_s), QString());
        QVERIFY(!(form.DBGrid1->model()->flags(cell(form, 0, u"t2"_s)) & Qt::ItemIsEditable));
    }

    // «В отдельном окне»: a box per task with its maximum and the sum; OK writes the changed
    // marks, and a box above its maximum writes none of them.
    void resultDialogTakesMarks() {
        if (!TestDb::guarded()) QSKIP("no kits on a legacy server");
        TestDb::exec(u"INSERT INTO vex_task_mark (applicationID, taskNo, mark) VALUES (1, 2, 4)"_s);
        TFormCreateRatingFinal& form = open();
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
        QCOMPARE(list().fieldByName(u"fio"_s).asString(), u"MAT_51"_s);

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
        run_.reset();
        run_ = std::make_unique<ProgramRun>(
            dir_, QMap<QString, QString>{{u"LiveRefreshSeconds"_s, u"1"_s}});
        TFormCreateRatingFinal& form = open();
        QSignalSpy refreshed(form.live(), &LiveRefresh::refreshed);
        QTRY_VERIFY(refreshed.count() >= 1);
        TestDb::exec(
            u"INSERT INTO vex_task_mark (applicationID, taskNo, mark) VALUES (2, 3, 6), "
            "(2, 4, 1.5)"_s);
        QTRY_COMPARE(shown(form, 1, u"t3"_s), u"6"_s);
        QCOMPARE(shown(form, 1, u"t4"_s), u"1,5"_s);
        QCOMPARE(shown(form, 1, u"result"_s), u"7,5"_s);
        QVERIFY(cell(form, 1, u"t3"_s).data(Qt::FontRole).value<QFont>().italic());
        QCOMPARE(cell(form, 1, u"t3"_s).data(Qt::ToolTipRole).toString(),
                 u"Изменено в другой системе"_s);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // «История оценки» names the task of each change, and the totals.
    void historyNamesTheTasks() {
        if (!TestDb::guarded()) QSKIP("no kits on a legacy server");
        TFormCreateRatingFinal& form = open();
        type(form, u"4"_s, Qt::Key_Return);
        form.DBGrid1->setCurrentIndex(cell(form, 0, u"t1"_s));
        type(form, u"6"_s, Qt::Key_Return);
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
