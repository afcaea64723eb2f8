// The subject-area window against the real test database: the boxes of the subjects, the stored
// choice, select all and none, the statement of the save, and a save that fails as a whole.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include "ProfileFixture.h"
#include "ProgramRun.h"
#include "data/ADataEM.h"
#include "platform/Application.h"
#include "profile/UnitSubjectExp.h"

using namespace Qt::StringLiterals;

namespace {

// These texts are compared letter for letter with the recorded message boxes, so a change of
// wording in the program has to be repeated here.
const QString kSaved = u"Данные сохранены"_s;
const QString kNothing = u"Не выбрана предметная область"_s;
const QString kFailed = u"При сохранении возникла ошибка"_s;
const QString kNoPeriod =
    u"Нет активного периода олимпиад: предметные области не сохранены. Обратитесь к "
    "администратору."_s;
// This is SQL text, not a value: the period is looked up when the statement runs. A scalar
// subquery fails if it yields two rows, which is what the "two active periods" case below relies
// on.
const QString kActive = u"(SELECT `id` FROM `vex_periods` WHERE `active`=1)"_s;

// The rows of a user as "subject/period", sorted.
QStringList rowsOf(int user) {
    // GROUP_CONCAT gives NULL for a user without rows; the outer COALESCE and SkipEmptyParts turn
    // that into an empty list. The inner COALESCE keeps a row without a period visible as
    // "7/NULL", since CONCAT with NULL would be NULL and GROUP_CONCAT would drop it.
    QStringList rows = TestDb::scalar(
                           u"SELECT COALESCE(GROUP_CONCAT(CONCAT(educationListID, '/', "
                           "COALESCE(periodsID, 'NULL')) ORDER BY educationListID, periodsID), '') "
                           "FROM vex_userseducation WHERE usersID=%1"_s.arg(user))
                           .toString()
                           .split(u',', Qt::SkipEmptyParts);
    // The query orders by number, this sorts as text, so "12/2" comes before "3/2". Expected lists
    // must be written in text order.
    rows.sort();
    return rows;
}

}  // namespace

class TestSubjectExp : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    // Made anew by init() and destroyed by cleanup(), so no window or message of one test reaches
    // the next.
    std::unique_ptr<ProgramRun> program_;
    ScreenScript& screen() { return program_->screen; }

    // Goes through the main window's own menu handler and takes the last child as the new window.
    // If the number of children did not grow by exactly one, the result is null, which
    // noConnectionOpensNothing() expects and the other tests rule out first.
    TFormSubjectExp* open() {
        const int before = int(program_->children().size());
        runGuarded([this] { program_->main().N27Click(); });
        if (program_->children().size() != before + 1) return nullptr;
        return qobject_cast<TFormSubjectExp*>(program_->children().last()->widget());
    }
    // The names come in the order of the boxes, which is that of the subject names, not of the
    // ids: checkOlymp_7 (Астрономия) stands before checkOlymp_3 (Биология).
    static QStringList checked(TFormSubjectExp* f) {
        QStringList names;
        for (QCheckBox* c : f->subjectBoxes(f->ScrollBox3))
            if (c->isChecked()) names << c->objectName();
        return names;
    }
    // Null for an id without a box. Callers that use the result directly must pass one of the four
    // subjects inserted by initTestCase().
    static QCheckBox* box(TFormSubjectExp* f, int id) {
        return f->findChild<QCheckBox*>(u"checkOlymp_%1"_s.arg(id));
    }

  private Q_SLOTS:
    // Runs once for the whole class, and init() does not restore subjects or olympiads, so tests
    // must leave them alone. The ids deliberately disagree with the alphabet: by name the order is
    // 7, 3, 5, 12, by id 3, 5, 7, 12.
    void initTestCase() {
        TestDb::resetSchema();
        insertExperts();
        TestDb::exec(QStringList{
            u"INSERT INTO vex_periods (id, name, active) VALUES (1, '2024/2025', 0), "
            "(2, '2025/2026', 1)"_s,
            u"INSERT INTO vex_subjects (id, name) VALUES (3, 'Биология'), (12, 'Химия'), "
            "(7, 'Астрономия'), (5, 'Основы безопасности и защиты Родины')"_s,
            // Olympiads of the subjects; the elementary-school one is never offered.
            u"INSERT INTO vex_educationallist (id, nameEdu, ElementarySchool, SubjectsID) VALUES "
            "(101, 'Биология', 0, 3), (102, 'Химия', 0, 12), (103, 'Химия 4 класс', 1, 12), "
            "(104, 'Астрономия', 0, 7), (105, 'ОБЗР', 0, 5)"_s});
    }

    void init() {
        // The comparison (id = 2) yields 1 or 0, so one UPDATE makes period 2 active and all
        // others inactive, whatever the previous test left.
        TestDb::exec(QStringList{
            u"DELETE FROM vex_userseducation"_s, u"UPDATE vex_periods SET active = (id = 2)"_s,
            // Another expert's rows are never touched.
            u"INSERT INTO vex_userseducation (usersID, educationListID, periodsID) VALUES "
            "(11, 3, 1), (11, 12, 2)"_s});
        program_ = std::make_unique<ProgramRun>(dir_);
        program_->signInAs(10);
    }

    // The program is destroyed before the comparison, so a write made during its shutdown would be
    // noticed too. This check of expert 11 runs after every test.
    void cleanup() {
        program_.reset();
        QCOMPARE(rowsOf(11), (QStringList{u"12/2"_s, u"3/1"_s}));
    }

    void controlsAndBoxes() {
        TFormSubjectExp* f = open();
        QVERIFY(f);
        QCOMPARE(FormSubjectExp, f);
        QCOMPARE(program_->children().last()->windowTitle(),
                 u"Выбор предметной области, в которой Вы являетесь экспертом"_s);
        QCOMPARE(f->Label6->text(), u"Предметные области:"_s);
        QCOMPARE(f->SpeedButton7->statusTip(), u"Выделить все"_s);
        QCOMPARE(f->SpeedButton8->statusTip(), u"Снять выделение"_s);
        QCOMPARE(f->BitBtn1->text(), u"&Закрыть"_s);
        QCOMPARE(f->BitBtn1->statusTip(), u"Закрыть окно"_s);
        QCOMPARE(f->BitBtn2->text(), u"Сохранить"_s);
        QCOMPARE(f->BitBtn2->statusTip(), u"Сохранить внесенные изменения"_s);
        // One box per subject, in the order of their names, none checked without stored rows.
        QStringList names, captions;
        for (QCheckBox* c : f->subjectBoxes(f->ScrollBox3)) {
            names << c->objectName();
            captions << c->text();
            QCOMPARE(c->statusTip(), u"Выбрать предметную область: "_s + c->text());
            QCOMPARE(c->cursor().shape(), Qt::PointingHandCursor);
            QCOMPARE(c->parentWidget(), f->ScrollBox3->widget());
        }
        QCOMPARE(names, (QStringList{u"checkOlymp_7"_s, u"checkOlymp_3"_s, u"checkOlymp_5"_s,
                                     u"checkOlymp_12"_s}));
        QCOMPARE(captions, (QStringList{u"Астрономия"_s, u"Биология"_s,
                                        u"Основы безопасности и защиты Родины"_s, u"Химия"_s}));
        QCOMPARE(checked(f), QStringList());
        // The boxes are complete by now and both queries must have been closed again; the window
        // does not keep them open.
        QVERIFY(!DataEM->GETallSubjectsEXP->active());
        QVERIFY(!DataEM->GETSubjectsEXP->active());
        // A long name wraps in a narrow window instead of being cut off.
        QCheckBox* longName = box(f, 5);
        QVERIFY(longName->hasHeightForWidth());
        // At a width of 120 the caption needs more lines than at 2000, so it must ask for more
        // height.
        QVERIFY(longName->heightForWidth(120) > longName->heightForWidth(2000));
        // A click on the caption toggles the box.
        program_->children().last()->resize(300, 400);
        // Five pixels from the right edge lies on the caption, away from the square at the left,
        // so this proves that the text reacts as well.
        QTest::mouseClick(longName, Qt::LeftButton, {}, QPoint(longName->width() - 5, 5));
        QVERIFY(longName->isChecked());
    }

    // One box is set by code and the other clicked; the save must treat both alike and give both
    // rows the active period 2.
    void twoNewRowsForAnExpertWithout() {
        TFormSubjectExp* f = open();
        QVERIFY(f);
        box(f, 3)->setChecked(true);
        box(f, 12)->click();
        f->BitBtn2->click();
        QCOMPARE(screen().texts(), QStringList{kSaved});
        QCOMPARE(screen().boxes().first().kind, Dialogs::Kind::Information);
        QCOMPARE(rowsOf(10), (QStringList{u"12/2"_s, u"3/2"_s}));
        // The score sheet now offers the olympiads of these subjects, not the elementary one.
        Query& edu = *DataEM->GETeduExp;
        // The query is shared through DataEM, so it is closed before the new user is set and
        // closed again after reading.
        edu.close();
        edu.paramByName(u"userID"_s).setAsInteger(10);
        edu.open();
        QStringList offered;
        for (edu.first(); !edu.eof(); edu.next())
            offered << edu.fieldByName(u"nameEdu"_s).asString();
        edu.close();
        // Subjects 3 and 12 have three olympiads, 101, 102 and 103; the last is marked
        // ElementarySchool and must be absent.
        QCOMPARE(offered, (QStringList{u"Биология"_s, u"Химия"_s}));
    }

    void rowsOfAnEarlierPeriodMoveToTheActiveOne() {
        TestDb::exec(
            u"INSERT INTO vex_userseducation (usersID, educationListID, periodsID) VALUES "
            "(10, 7, 1), (10, 3, 1), (10, 3, 2), (10, 99, 1)"_s);  // 99 is no subject any more
        TFormSubjectExp* f = open();
        QVERIFY(f);
        // A stored row checks its box whatever its period, and the two rows of subject 3 still
        // make one checked box.
        QCOMPARE(checked(f), (QStringList{u"checkOlymp_7"_s, u"checkOlymp_3"_s}));
        QVERIFY(!f->findChild<QCheckBox*>(u"checkOlymp_99"_s));
        box(f, 5)->setChecked(true);
        f->BitBtn2->click();
        QCOMPARE(screen().texts(), QStringList{kSaved});
        // The save leaves one row per checked box. 7/1 becomes 7/2, the two rows of subject 3
        // become one, 5 is added, and 99 disappears because no box stands for it.
        QCOMPARE(rowsOf(10), (QStringList{u"3/2"_s, u"5/2"_s, u"7/2"_s}));
    }

    void nothingCheckedKeepsTheRows() {
        TestDb::exec(
            u"INSERT INTO vex_userseducation (usersID, educationListID, periodsID) VALUES "
            "(10, 7, 1)"_s);
        TFormSubjectExp* f = open();
        QVERIFY(f);
        f->SpeedButton8->click();
        QCOMPARE(checked(f), QStringList());
        f->BitBtn2->click();
        QCOMPARE(screen().texts(), QStringList{kNothing});
        QCOMPARE(screen().boxes().first().kind, Dialogs::Kind::Information);
        // The row is neither deleted nor moved to period 2: an empty choice ends with the message
        // before the table is touched.
        QCOMPARE(rowsOf(10), QStringList{u"7/1"_s});
    }

    void selectAllWritesEverySubject() {
        TFormSubjectExp* f = open();
        QVERIFY(f);
        f->SpeedButton7->click();
        QCOMPARE(checked(f).size(), 4);
        f->BitBtn2->click();
        QCOMPARE(screen().texts(), QStringList{kSaved});
        QCOMPARE(rowsOf(10), (QStringList{u"12/2"_s, u"3/2"_s, u"5/2"_s, u"7/2"_s}));
    }

    void statementWalksTheBoxesBackwards() {
        // A user other than the signed-in 10 shows that the statement takes its user from DataEM.
        DataEM->userID = 5;
        TFormSubjectExp* f = open();
        QVERIFY(f);
        box(f, 3)->setChecked(true);   // Биология, made before Химия
        box(f, 12)->setChecked(true);  // Химия
        // Boxes stand in name order, 3 before 12, and the walk starts at the end, so 12 comes
        // first. Nothing is executed here. In the expected text arg() replaces both places marked
        // %1.
        QCOMPARE(f->createSQL(f->ScrollBox3),
                 u"INSERT INTO `vex_userseducation`(`usersID`, `educationListID`, `periodsID`) "
                 "VALUES (5,12,%1),(5,3,%1)"_s.arg(kActive));
    }

    // A failed statement rolls the delete back: the earlier choice stays whole. Without an active
    // period nothing is written either (the rows would be tied to no period), and it says why.
    void failedSaveKeepsTheEarlierRows_data() {
        QTest::addColumn<QString>("breakIt");
        QTest::addColumn<QString>("mendIt");
        QTest::addColumn<QString>("message");
        QTest::newRow("two active periods")
            << u"UPDATE vex_periods SET active=1"_s << u"UPDATE vex_periods SET active = (id = 2)"_s
            << kFailed;
        QTest::newRow("no active period")
            << u"UPDATE vex_periods SET active=0"_s << u"UPDATE vex_periods SET active = (id = 2)"_s
            << kNoPeriod;
        // The trigger rejects the INSERT itself, so the old rows can survive only if their removal
        // is undone.
        QTest::newRow("insert refused")
            << u"CREATE TRIGGER refuse BEFORE INSERT ON vex_userseducation FOR EACH ROW "
               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"_s
            << u"DROP TRIGGER refuse"_s << kFailed;
    }
    void failedSaveKeepsTheEarlierRows() {
        QFETCH(QString, breakIt);
        QFETCH(QString, mendIt);
        QFETCH(QString, message);
        TestDb::exec(
            u"INSERT INTO vex_userseducation (usersID, educationListID, periodsID) VALUES "
            "(10, 7, 1), (10, 3, 2)"_s);
        TFormSubjectExp* f = open();
        QVERIFY(f);
        box(f, 12)->setChecked(true);
        // The fault is introduced only after the window has read its data, so it strikes the save
        // and not the opening.
        TestDb::exec(breakIt);
        f->BitBtn2->click();
        // Repaired before any comparison, because a failed QCOMPARE leaves the function at once; a
        // trigger left behind would make the INSERT of the next init() fail.
        TestDb::exec(mendIt);
        QCOMPARE(screen().texts(), QStringList{message});
        QCOMPARE(screen().boxes().first().kind, Dialogs::Kind::Error);
        QCOMPARE(rowsOf(10), (QStringList{u"3/2"_s, u"7/1"_s}));
        // The window stays open with the boxes as they were, and a second try succeeds.
        QCOMPARE(checked(f),
                 (QStringList{u"checkOlymp_7"_s, u"checkOlymp_3"_s, u"checkOlymp_12"_s}));
        f->BitBtn2->click();
        // The earlier error text is still recorded, so only the last message is compared.
        QCOMPARE(screen().texts().last(), kSaved);
        QCOMPARE(rowsOf(10), (QStringList{u"12/2"_s, u"3/2"_s, u"7/2"_s}));
    }

    void everyChoiceOpensAnotherWindow() {
        TFormSubjectExp* first = open();
        TFormSubjectExp* second = open();
        QVERIFY(first && second && first != second);
        QCOMPARE(FormSubjectExp, second);
        QCOMPARE(program_->children().size(), 2);
        // "Закрыть" closes and frees its own window.
        QPointer<QMdiSubWindow> child = program_->children().last();
        second->BitBtn1->click();
        // Waits with the event loop running, since the window may be deleted only after the click
        // has returned. The QPointer turns null by itself at that moment.
        QTRY_VERIFY(child.isNull());
        // The global pointer followed the second window and does not fall back to the first, which
        // is still open and is reached here by the local pointer.
        QCOMPARE(FormSubjectExp, nullptr);
        QCOMPARE(program_->children().size(), 1);
        QCOMPARE(first->subjectBoxes(first->ScrollBox3).size(), 4);
    }

    void noConnectionOpensNothing() {
        // Takes the connection away after the sign-in, so the menu handler itself has to notice it
        // and report it once.
        DataEM->DataModuleDestroy();
        QCOMPARE(open(), nullptr);
        QCOMPARE(screen().texts(), QStringList{notConnectedText()});
        QCOMPARE(FormSubjectExp, nullptr);
    }
};

QTEST_MAIN(TestSubjectExp)
#include "tst_subjectexp.moc"
