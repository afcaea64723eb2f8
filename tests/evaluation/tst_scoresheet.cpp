// The score sheet and the result dialog against the real test database, with the real windows
// offscreen, a Russian number format, the dialogs answered and the message boxes recorded.
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "ProgramRun.h"
#include "SheetDriver.h"
#include "app/UnitMainEM.h"
#include "data/ADataEM.h"
#include "data/ServerSession.h"
#include "dbcontrols/DBGrid.h"
#include "dbcontrols/DBLookupComboBox.h"
#include "error/Error.h"
#include "evaluation/RadioGroup.h"
#include "evaluation/ScoreListStatement.h"
#include "evaluation/UnitCreateRatingFinal.h"
#include "evaluation/UnitCreateRatingFinalEdit.h"
#include "evaluation/UnitScoreHistory.h"
#include "platform/Application.h"

using namespace Qt::StringLiterals;

namespace {

const QString kNoClass = u"Не выбран класс обучения"_s;
const QString kClosed =
    u"По этой олимпиаде редактирование закрыто администратором, но Вы можете просматривать и "
    "экспортировать данные"_s;

// Olympiads of the expert (id 10, area 2), in the order of their names: 1 Математика (MAT, open),
// 2 Физика (FIZ, closed), 3 Химия (empty prefix, no active group), 5 Экология (NULL prefix).
// Olympiad 4 is for the 4th grade and never listed. Expert 11 has no subject area.
void insertFixture() {
    TestDb::exec({
        u"INSERT INTO vex_periods (id, name, active) VALUES (1, '2025/2026', 0), "
        "(2, '2026/2027', 1)"_s,
        u"INSERT INTO vex_subjects (id, name) VALUES (1, 'Математика'), (2, 'Физика'), "
        "(3, 'Химия'), (4, 'Экология')"_s,
        u"INSERT INTO vex_userseducation (usersID, educationListID, periodsID) VALUES "
        "(10, 1, 2), (10, 2, 2), (10, 3, 2), (10, 4, 2)"_s,
        // Groups: 1 class 5, 2 class 7, 3 no class, 4 classes 9-11 (the last active of olympiad
        // 1), 5 inactive, 6 of physics, 7 boys with health limitations, 8 inactive of chemistry.
        u"INSERT INTO vex_summingup (id, EduID, isActive, class5, class7, class9, class10, "
        "class11, gender, ovz) VALUES (1, 1, 1, 1, 0, 0, 0, 0, -1, -1), "
        "(2, 1, 1, 0, 1, 0, 0, 0, -1, -1), (3, 1, 1, 0, 0, 0, 0, 0, -1, -1), "
        "(4, 1, 1, 0, 0, 1, 1, 1, -1, -1), (5, 1, 0, 0, 0, 1, 0, 0, -1, -1), "
        "(6, 2, 1, 0, 0, 1, 0, 0, -1, -1), (7, 5, 1, 0, 0, 1, 0, 0, 1, 1), "
        "(8, 3, 0, 0, 0, 1, 0, 0, -1, -1)"_s,
    });
    for (const TestDb::Olympiad& olympiad :
         {TestDb::Olympiad{},
          {.id = 2, .name = u"Физика"_s, .subject = 2, .prefix = u"FIZ"_s, .open = false},
          {.id = 3, .name = u"Химия"_s, .subject = 3, .prefix = u""_s},
          {.id = 4,
          .name = u"Математика (4 класс)"_s,
          .prefix = u"M4"_s,
          .elementary = true,
          .open = std::nullopt},
          {.id = 5, .name = u"Экология"_s, .subject = 4, .prefix = {}}})
        TestDb::insertOlympiad(olympiad);
    TestDb::insertExpert({.password = {}, .patronymic = {}});
    TestDb::insertExpert({.id = 11,
                          .email = u"new@test.ru"_s,
                          .password = {},
                          .surname = u"Петров"_s,
                          .name = u"Пётр"_s,
                          .patronymic = {}});
    // Another district's expert.
    TestDb::insertExpert({.id = 61, .email = u"area3@test.ru"_s, .password = {}, .area = 3});
    // Participants: 58 inactive, 59 of another district.
    for (const TestDb::Participant& participant : {TestDb::Participant{.id = 57},
                                                   {.id = 9, .gender = 1, .ovz = 1},
                                                   {.id = 1000, .gender = 1},
                                                   {.id = 58, .active = false},
                                                   {.id = 59, .area = 3}})
        TestDb::insertParticipant(participant);
    // An expert with a work of its own, which is no participant's.
    TestDb::exec({u"INSERT INTO vex_users (id, areaID, roleID, isActive) VALUES (60, 2, 10, 1)"_s,
                  u"INSERT INTO vex_users4add (usersID, gender, ovz) VALUES (60, 0, 0)"_s});
}

// The works: (id, user, olympiad, period, level, class, result).
const QString kWorks =
    u"INSERT INTO vex_application (id, userID, educationlListID, periodID, levelolimpID, "
    "classStudy, result) VALUES "
    "(1, 57, 1, 2, 2, 9, 12.5), (2, 9, 1, 2, 2, 9, 0), (3, 1000, 1, 2, 2, 9, 0), "
    "(4, 57, 1, 2, 2, 5, 0), (5, 9, 1, 2, 2, 7, 3), "
    "(6, 58, 1, 2, 2, 9, 0), (7, 59, 1, 2, 2, 9, 0), (8, 60, 1, 2, 2, 9, 0), "
    "(9, 1000, 1, 2, 1, 10, 0), (10, 1000, 1, 1, 2, 11, 0), "
    "(11, 57, 2, 2, 2, 9, 0), (12, 9, 5, 2, 2, 9, 0), (13, 1000, 3, 2, 2, 11, 4)"_s;

// The contrast ratio of the darkest and the lightest colour in `image` (1 to 21).
double contrast(const QImage& image) {
    auto luminance = [](QRgb rgb) {
        auto channel = [](int v) {
            const double c = v / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
               0.0722 * channel(qBlue(rgb));
    };
    double darkest = 1, lightest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double l = luminance(image.pixel(x, y));
            darkest = std::min(darkest, l);
            lightest = std::max(lightest, l);
        }
    return (lightest + 0.05) / (darkest + 0.05);
}

// With the server's history (guarded mode) the list also says whether a work's score was ever
// recorded, and the unmarked works are those without a record.
const QString kRecorded =
    u"EXISTS (SELECT 1 FROM `guard_score_history` H WHERE H.`applicationID`=A.`id`)"_s;

QStringList baseStatement(const QString& classes, QStringList filters, int olympiad = 1,
                          int area = 2) {
    const bool history = TestDb::guarded();
    if (history && filters.contains(u"and A.`result`=0"_s)) filters << u"and NOT "_s + kRecorded;
    return QStringList{u"SELECT A.`id`,A.`classStudy`,"_s,
                       u"concat((SELECT `PrefixEncrypt` FROM `vex_educationallist` WHERE `id`=%1),"
                       "\"_\",B.`id`) as fio, A.`result`"_s.arg(olympiad) +
                           (history ? u","_s : QString())} +
           (history ? QStringList{kRecorded + u" as recorded"_s} : QStringList()) +
           QStringList{u"FROM %1 A,`vex_users` B, `vex_users4add` C"_s.arg(
                           history ? u"`guard_my_works`"_s : u"`vex_application`"_s),
                       u"WHERE A.`levelolimpID`=2"_s, u"and B.`roleID`=4"_s,
                       u"and B.`isActive`=1"_s, u"and A.`classStudy` in (%1)"_s.arg(classes)} +
           filters +
           QStringList{u"and C.`usersID`=B.`id`"_s,
                       u"and A.`userID`=B.`id`"_s,
                       u"and A.`educationlListID`=%1"_s.arg(olympiad),
                       u"and A.`periodID`=(SELECT `id` FROM `vex_periods` WHERE `active`=1)"_s,
                       u"and B.`areaID`=%1"_s.arg(area),
                       u"order by A.`classStudy`,fio"_s};
}

}  // namespace

class TestScoreSheet : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    std::unique_ptr<ProgramRun> run_;

    // A score sheet opened from the menu as the expert `userID` of area 2.
    SheetDriver open(int userID = 10) { return SheetDriver::open(*run_, userID); }
    static double stored(int id) { return SheetDriver::stored(id); }

    // A mouse click on the box of a check box or radio button.
    static void clickBox(QWidget* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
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
        TestDb::exec(kWorks);
        if (TestDb::guarded()) TestDb::exec(u"DELETE FROM vex_score_history"_s);
        TestDb::exec(u"DELETE FROM vex_summingup WHERE id > 8"_s);
        TestDb::setMarkingOpen(1, true);
        run_ = std::make_unique<ProgramRun>(dir_);
        QVERIFY(DataEM->connected());
    }

    void cleanup() { run_.reset(); }

    void controlsAtCreation() {
        TFormCreateRatingFinal form;
        QCOMPARE(form.windowTitle(), u"Выставление баллов экпертом школьного этапа"_s);
        QCOMPARE(form.label1->text(), u"Доступные общеобразовательные мероприятия (олимпиады):"_s);
        QCOMPARE(form.label1->buddy(), form.DBLookupComboBox1);
        QCOMPARE(form.DBLookupComboBox1->statusTip(),
                 u"Выбор общеобразовательного мероприятия (олимпиады)"_s);
        QCOMPARE(form.DBLookupComboBox1->listSource(), form.SourceGETeduExp);
        QCOMPARE(form.DBLookupComboBox1->listField(), u"nameEdu"_s);
        QCOMPARE(form.Label2->text(), u"Регламентированные группы:"_s);
        QCOMPARE(form.Label2->buddy(), form.DBLookupListGroup);
        QCOMPARE(form.DBLookupListGroup->statusTip(),
                 u"Выбор регламентированной группы для формирования рейтинга"_s);
        QCOMPARE(form.DBLookupListGroup->listField(), u"groupList"_s);
        QCOMPARE(form.GroupBoxClass->title(), u"Класс обучения:"_s);
        QCOMPARE(form.GroupBoxClass->statusTip(), u"Назначение классов обучения"_s);
        for (int n = 1; n <= 11; ++n) {
            QCOMPARE(form.classBox(n)->objectName(), u"CheckBox%1"_s.arg(n));
            QCOMPARE(form.classBox(n)->text(), QString::number(n));
            QCOMPARE(form.classBox(n)->isChecked(), n == 11);
        }
        QCOMPARE(form.RadioGroupGender->title(), u"Гендерный признак:"_s);
        QCOMPARE(form.RadioGroupGender->statusTip(), u"Назначение гендерного признака"_s);
        QCOMPARE(form.RadioGroupGender->button(1)->text(), u"Ж"_s);
        QCOMPARE(form.RadioGroupGender->itemIndex(), 0);
        QCOMPARE(form.RadioGroupOVZ->title(), u"Наличие ограниченных возможностей здоровья:"_s);
        QCOMPARE(form.RadioGroupOVZ->button(2)->text(), u"Есть ОВЗ"_s);
        QCOMPARE(form.RadioGroupOVZ->itemIndex(), 0);
        QCOMPARE(form.CheckWork->text(),
                 u"Отображать только не проверенные работы (с нулевыми результатами)"_s);
        QCOMPARE(form.CheckWork->statusTip(),
                 u"Если флажок установлен, отображаются только не оцененные работы"_s);
        QVERIFY(!form.CheckWork->isChecked());
        QCOMPARE(form.RadioGroup1->title(), u"Редактировать баллы"_s);
        QCOMPARE(form.RadioGroup1->button(0)->text(), u"В отдельном окне"_s);
        QCOMPARE(form.RadioGroup1->itemIndex(), 1);
        QCOMPARE(form.BitBtn1->text(), u"&Закрыть"_s);
        QCOMPARE(form.BitBtn1->statusTip(), u"Закрыть окно детализированного рейтинга"_s);
        QCOMPARE(form.BitBtn3->text(), u"Редактировать"_s);
        QVERIFY(!form.BitBtn3->isEnabled());
        QCOMPARE(form.BitBtn4->text(), u"Экспорт"_s);
        QCOMPARE(form.BitBtn4->statusTip(), u"Экспорт протокола проверки в MS Excel"_s);
        QVERIFY(form.Lb->font().bold());
        QVERIFY(form.Lb->wordWrap());

        DBGrid& grid = *form.DBGrid1;
        QCOMPARE(grid.dataSource(), form.SourceGETcreateRaitngFinal);
        const QList<DBGridColumn>& columns = grid.columns();
        QCOMPARE(columns.size(), 4);
        QCOMPARE(columns.at(0).fieldName, u"id"_s);
        QVERIFY(!columns.at(0).visible && columns.at(0).readOnly);
        QCOMPARE(columns.at(1).title, u"Код работы участника"_s);
        QCOMPARE(columns.at(1).width, 400);
        QVERIFY(columns.at(1).readOnly);
        QCOMPARE(columns.at(2).title, u"Класс"_s);
        QCOMPARE(columns.at(2).alignment, Qt::Alignment(Qt::AlignCenter));
        QVERIFY(columns.at(2).readOnly);
        QCOMPARE(columns.at(3).title, u"Результат"_s);
        QVERIFY(!columns.at(3).readOnly);
    }

    // The edit modes stay readable in the window as it opens (not maximised) and made narrower.
    void editModesStayReadable_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("as it opens") << 0;
        QTest::newRow("narrow") << 600;
    }
    void editModesStayReadable() {
        QFETCH(int, width);
        FormMainEM->resize(1400, 900);
        FormMainEM->show();
        run_->signInAs(10);
        FormMainEM->N33Click();
        TFormCreateRatingFinal& form = *FormCreateRatingFinal;
        QMdiSubWindow* child = qobject_cast<QMdiSubWindow*>(form.parentWidget());
        if (width > 0) child->resize(width, child->height());
        QTRY_VERIFY(form.RadioGroup1->isVisible());
        QApplication::processEvents();
        // The frame opens around the whole form, and no choice is ever squeezed.
        if (width == 0) QVERIFY(child->contentsRect().contains(form.geometry()));
        for (int i = 0; i < form.RadioGroup1->count(); ++i) {
            const QRadioButton* button = form.RadioGroup1->button(i);
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
    }

    void menuOpensANewWindowEachTime() {
        const SheetDriver firstSheet = open();
        TFormCreateRatingFinal& first = firstSheet.form();
        const SheetDriver secondSheet = open();
        TFormCreateRatingFinal& second = secondSheet.form();
        QVERIFY(&first != &second);
        QCOMPARE(FormMainEM->mdiArea()->subWindowList().size(), 2);
        QCOMPARE(first.Lb->parentWidget(), first.ProgressBar1);
        QVERIFY(first.Lb->isHidden());
        // Each has lists of its own: closing one closes its lookup queries, not the other's.
        QVERIFY(first.GETeduExp != second.GETeduExp);
        QSignalSpy destroyed(&second, &QObject::destroyed);
        second.BitBtn1->click();
        QTRY_COMPARE(destroyed.count(), 1);
        QCOMPARE(FormCreateRatingFinal, nullptr);
        QCOMPARE(FormMainEM->mdiArea()->subWindowList().size(), 1);
        QVERIFY(first.GETeduExp->active());
        QVERIFY(first.GETgroup->active());
        QCOMPARE(first.DBLookupComboBox1->currentText(), u"Математика"_s);
        QCOMPARE(first.DBLookupListGroup->currentText(),
                 u"Классы: 9, 10, 11, Гендер: Все, ОВЗ: Все"_s);
        QVERIFY(first.GETcreateRaitngFinal->active());
    }

    void openingSelectsTheFirstOlympiadAndItsLastGroup() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        QCOMPARE(run_->screen.texts(), QStringList());
        QCOMPARE(form.selectedOlympiad(), 1);
        QCOMPARE(form.DBLookupComboBox1->currentText(), u"Математика"_s);
        QCOMPARE(form.GETeduExp->recordCount(), 4);  // not the 4th-grade olympiad
        QCOMPARE(form.selectedGroup(), 4);
        QCOMPARE(form.DBLookupListGroup->currentText(),
                 u"Классы: 9, 10, 11, Гендер: Все, ОВЗ: Все"_s);
        QCOMPARE(form.classGroup(), u"9,10,11"_s);
        QCOMPARE(sheet.list().sql(), baseStatement(u"9,10,11"_s, {}));
        // Only active participants of the area, of the municipal stage and the active period;
        // the codes sort as text.
        QCOMPARE(sheet.codes(), (QStringList{u"MAT_1000"_s, u"MAT_57"_s, u"MAT_9"_s}));
        QVERIFY(form.BitBtn4->isEnabled());
        QVERIFY(form.DBGrid1->isEnabled());
        QVERIFY(form.RadioGroup1->isEnabled());
        QCOMPARE(form.RadioGroup1->itemIndex(), 1);
        QVERIFY(!form.BitBtn3->isEnabled());
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 1 из 3"_s);
        QCOMPARE(form.DBGrid1->currentIndex().row(), 0);
    }

    void statementOfTheFilters_data() {
        QTest::addColumn<QList<int>>("classes");
        QTest::addColumn<int>("gender");
        QTest::addColumn<int>("ovz");
        QTest::addColumn<bool>("unmarked");
        QTest::addColumn<QString>("classText");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("one class, all")
            << QList<int>{9} << 0 << 0 << false << u"9"_s << QStringList()
            << QStringList{u"MAT_1000"_s, u"MAT_57"_s, u"MAT_9"_s};
        QTest::newRow("girls") << QList<int>{9} << 1 << 0 << false << u"9"_s
                               << QStringList{u"and C.`gender`=0"_s} << QStringList{u"MAT_57"_s};
        QTest::newRow("boys with limitations")
            << QList<int>{9} << 2 << 2 << false << u"9"_s
            << QStringList{u"and C.`gender`=1"_s, u"and C.`ovz`=1"_s} << QStringList{u"MAT_9"_s};
        QTest::newRow("no limitations, unmarked")
            << QList<int>{9} << 0 << 1 << true << u"9"_s
            << QStringList{u"and C.`ovz`=0"_s, u"and A.`result`=0"_s} << QStringList{u"MAT_1000"_s};
        QTest::newRow("all classes, unmarked")
            << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} << 0 << 0 << true
            << u"1,2,3,4,5,6,7,8,9,10,11"_s << QStringList{u"and A.`result`=0"_s}
            << QStringList{u"MAT_57"_s, u"MAT_1000"_s, u"MAT_9"_s};
        QTest::newRow("two classes") << QList<int>{5, 7} << 0 << 0 << false << u"5,7"_s
                                     << QStringList() << QStringList{u"MAT_57"_s, u"MAT_9"_s};
    }
    void statementOfTheFilters() {
        QFETCH(QList<int>, classes);
        QFETCH(int, gender);
        QFETCH(int, ovz);
        QFETCH(bool, unmarked);
        QFETCH(QString, classText);
        QFETCH(QStringList, filters);
        QFETCH(QStringList, codes);
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        for (int n = 1; n <= 11; ++n) form.classBox(n)->setChecked(classes.contains(n));
        form.RadioGroupGender->setItemIndex(gender);
        form.RadioGroupOVZ->setItemIndex(ovz);
        form.CheckWork->setChecked(unmarked);
        QCOMPARE(form.classGroup(), classText);
        runGuarded([&] { form.readData(); });
        QCOMPARE(sheet.list().sql(), baseStatement(classText, filters));
        QCOMPARE(sheet.codes(), codes);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // The list's statement from the filter alone, as the server receives it, and the works it
    // finds there. Gender and health are the stored values (none: both).
    void listStatement_data() {
        QTest::addColumn<int>("olympiad");
        QTest::addColumn<int>("area");
        QTest::addColumn<QList<int>>("classes");
        QTest::addColumn<int>("gender");  // -1: both
        QTest::addColumn<int>("ovz");     // -1: both
        QTest::addColumn<bool>("unmarked");
        QTest::addColumn<QStringList>("statement");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("everyone of three classes")
            << 1 << 2 << QList<int>{9, 10, 11} << -1 << -1 << false
            << baseStatement(u"9,10,11"_s, {})
            << QStringList{u"MAT_1000"_s, u"MAT_57"_s, u"MAT_9"_s};
        QTest::newRow("girls without limitations, unmarked, another area")
            << 1 << 3 << QList<int>{9, 10, 11} << 0 << 0 << true
            << baseStatement(u"9,10,11"_s,
                             {u"and C.`gender`=0"_s, u"and C.`ovz`=0"_s, u"and A.`result`=0"_s}, 1,
                             3)
            << QStringList{u"MAT_59"_s};
        QTest::newRow("boys with limitations, scattered classes")
            << 1 << 2 << QList<int>{1, 3, 5, 7} << 1 << 1 << false
            << baseStatement(u"1,3,5,7"_s, {u"and C.`gender`=1"_s, u"and C.`ovz`=1"_s})
            << QStringList{u"MAT_9"_s};
        QTest::newRow("an olympiad without prefix, every class")
            << 3 << 2 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} << -1 << -1 << false
            << baseStatement(u"1,2,3,4,5,6,7,8,9,10,11"_s, {}, 3, 2) << QStringList{u"_1000"_s};
    }
    void listStatement() {
        QFETCH(int, olympiad);
        QFETCH(int, area);
        QFETCH(QList<int>, classes);
        QFETCH(int, gender);
        QFETCH(int, ovz);
        QFETCH(bool, unmarked);
        QFETCH(QStringList, statement);
        QFETCH(QStringList, codes);
        ScoreListFilter filter;
        filter.olympiad = olympiad;
        filter.area = area;
        filter.classes = classes;
        if (gender >= 0) filter.gender = gender;
        if (ovz >= 0) filter.ovz = ovz;
        filter.unmarkedOnly = unmarked;
        filter.history = TestDb::guarded();
        QCOMPARE(scoreListStatement(filter), statement);

        // A guarded server lists the works of the signed-in expert's district.
        if (TestDb::guarded()) run_->signInAs(area == 3 ? 61 : 10);
        const std::unique_ptr<Query> spare = DataEM->ownQuery(Statement{});
        Query& q = *spare;
        q.close();
        q.setSql(statement);
        q.open();
        QCOMPARE(SheetDriver::codesOf(q), codes);
        q.close();
    }

    void userFilterChangesRebuild() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        // A gender item, a class box and the unmarked flag, each clicked by the user.
        clickBox(form.RadioGroupGender->button(1));
        QCOMPARE(sheet.codes(), QStringList{u"MAT_57"_s});
        clickBox(form.classBox(5));
        QCOMPARE(sheet.codes(), (QStringList{u"MAT_57"_s, u"MAT_57"_s}));
        form.RadioGroupGender->button(0)->click();
        form.CheckWork->click();
        QCOMPARE(sheet.codes(), (QStringList{u"MAT_57"_s, u"MAT_1000"_s, u"MAT_9"_s}));
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    void emptyClassSetIsShownOnce() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        const QStringList before = sheet.codes();
        sheet.chooseGroup(3);  // a group without classes
        for (int n = 1; n <= 11; ++n) QVERIFY(!form.classBox(n)->isChecked());
        QCOMPARE(run_->screen.texts(), QStringList{kNoClass});
        QCOMPARE(sheet.codes(), before);  // the list keeps its rows
        QVERIFY(form.BitBtn4->isEnabled());
        // The unmarked flag is no class; unchecking the last class by hand says the same.
        run_->screen.clear();
        form.CheckWork->click();
        QCOMPARE(run_->screen.texts(), QStringList{kNoClass});
        sheet.chooseGroup(4);
        run_->screen.clear();
        form.classBox(9)->click();
        form.classBox(10)->click();
        QCOMPARE(run_->screen.texts(), QStringList());
        form.classBox(11)->click();
        QCOMPARE(run_->screen.texts(), QStringList{kNoClass});
        QVERIFY(!form.checkClass());
        QCOMPARE(form.classGroup(), QString());
    }

    void groupOfOneClassToAnother() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        sheet.chooseGroup(1);
        QCOMPARE(sheet.codes(), QStringList{u"MAT_57"_s});
        sheet.chooseGroup(2);
        QCOMPARE(sheet.codes(), QStringList{u"MAT_9"_s});
        QCOMPARE(form.classGroup(), u"7"_s);
        QCOMPARE(run_->screen.texts(), QStringList());
        // A group that is not there leaves the controls as they are; the list is still rebuilt.
        form.DBLookupListGroup->setKeyValue(99);
        QSignalSpy rebuilt(&sheet.list(), &Query::opened);
        QVERIFY(!form.initGroup());
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(form.classGroup(), u"7"_s);
    }

    void groupChoiceFromTheList() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        DBLookupComboBox& box = *form.DBLookupListGroup;
        box.showPopup();
        QTRY_VERIFY(box.view()->isVisible());
        box.view()->setCurrentIndex(box.model()->index(0, box.modelColumn()));
        QTest::keyClick(box.view(), Qt::Key_Return);
        QTRY_COMPARE(sheet.codes(), QStringList{u"MAT_57"_s});
        QCOMPARE(form.selectedGroup(), 1);
        QCOMPARE(form.DBLookupListGroup->currentText(), u"Классы: 5, Гендер: Все, ОВЗ: Все"_s);
    }

    void expertWithoutSubjectAreas() {
        const SheetDriver sheet = open(11);
        TFormCreateRatingFinal& form = sheet.form();
        QCOMPARE(form.selectedOlympiad(), 0);
        QCOMPARE(form.GETeduExp->recordCount(), 0);
        QCOMPARE(form.GETgroup->recordCount(), 0);
        QCOMPARE(form.selectedGroup(), 0);
        QVERIFY(sheet.list().active());
        QCOMPARE(sheet.list().recordCount(), 0);
        QVERIFY(!form.BitBtn4->isEnabled());
        QCOMPARE(run_->screen.texts(), QStringList{kClosed});
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 0 из 0"_s);
        // No work to edit: the dialog does not open.
        form.RadioGroup1->button(0)->click();
        form.BitBtn3->click();
        QCOMPARE(run_->screen.dialogs(), QStringList());
    }

    void editingClosedAndOpenedAgain() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        form.RadioGroup1->button(0)->click();
        QVERIFY(form.BitBtn3->isEnabled());
        sheet.stepOlympiad(Qt::Key_Down);
        QCOMPARE(form.selectedOlympiad(), 2);
        QCOMPARE(run_->screen.texts(), QStringList{kClosed});
        QCOMPARE(form.GETeduExp->fieldByName(u"nameEdu"_s).asString(), u"Физика"_s);
        QCOMPARE(form.selectedGroup(), 6);
        QCOMPARE(sheet.codes(), QStringList{u"FIZ_57"_s});
        // Viewing: the grid stays enabled (readable, scrollable) and takes no score.
        QVERIFY(form.DBGrid1->isEnabled());
        QVERIFY(!form.DBGrid1->canEdit());
        QVERIFY(!(sheet.cell(0, u"result"_s).flags() & Qt::ItemIsEditable));
        QVERIFY(!form.RadioGroup1->isEnabled());
        QCOMPARE(form.RadioGroup1->itemIndex(), 1);
        QVERIFY(!form.BitBtn3->isEnabled());
        QVERIFY(form.BitBtn4->isEnabled());  // export stays possible
        run_->screen.clear();
        sheet.stepOlympiad(Qt::Key_Up);
        QCOMPARE(form.selectedOlympiad(), 1);
        QCOMPARE(run_->screen.texts(), QStringList());
        QVERIFY(form.DBGrid1->canEdit());
        QVERIFY(form.RadioGroup1->isEnabled());
    }

    // The sheet tells early whether marking is open (the message, a grid that takes no score);
    // the write itself is decided by the server's guard (guarded) or the checked write's
    // condition (legacy). Both read the olympiad's permission the same way.
    void markingOpenAgreesWithTheServer_data() {
        QTest::addColumn<QString>("permission");
        QTest::addColumn<bool>("open");
        const QString set =
            u"UPDATE vex_permission SET levelMunicipal=%1 WHERE educationlListID=1"_s;
        QTest::newRow("1: open") << set.arg(1) << true;
        QTest::newRow("0: closed") << set.arg(0) << false;
        QTest::newRow("2: closed") << set.arg(2) << false;
        QTest::newRow("no row: closed")
            << u"DELETE FROM vex_permission WHERE educationlListID=1"_s << false;
    }
    void markingOpenAgreesWithTheServer() {
        QFETCH(QString, permission);
        QFETCH(bool, open);
        TestDb::exec(permission);
        const auto restore = qScopeGuard([] {
            TestDb::exec(u"DELETE FROM vex_permission WHERE educationlListID=1"_s);
            TestDb::exec(
                u"INSERT INTO vex_permission (educationlListID, levelMunicipal) "
                "VALUES (1, 1)"_s);
        });
        const SheetDriver sheet = this->open();
        TFormCreateRatingFinal& form = sheet.form();
        QCOMPARE(form.selectedOlympiad(), 1);
        QCOMPARE(form.DBGrid1->canEdit(), open);
        // MAT_9 (work 2), written as the sheet writes it, and on a guarded server also as a
        // session may write it without the workstation's condition.
        const int row = int(sheet.codes().indexOf(u"MAT_9"_s));
        const WriteOutcome outcome =
            sheet.list().updateValue(row, sheet.list().fieldIndex(u"result"_s), QVariant(7.0));
        QVERIFY2((outcome == WriteOutcome::Written) == open,
                 "permissionEdit (src/evaluation/UnitCreateRatingFinal.cpp) and the checked "
                 "write's condition (setScoreWrite, src/data/QueryCatalogue.cpp) disagree");
        if (TestDb::guarded()) {
            bool written = true;
            try {
                dataModule()
                    .ownQuery(
                        Statement{{u"UPDATE `guard_my_works` SET `result`=8 WHERE `id`=2"_s}, {}})
                    ->execSQL();
            } catch (const Error&) {
                written = false;
            }
            QVERIFY2(written == open,
                     "permissionEdit (src/evaluation/UnitCreateRatingFinal.cpp) and the score "
                     "guard (guard_score_check, db/guard.sql) disagree");
        }
    }

    void olympiadsWithoutGroupOrPrefix() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        sheet.chooseGroup(1);
        form.classBox(11)->setChecked(true);
        // Chemistry has no active group: nothing is selected and the filters stay as they are.
        sheet.chooseOlympiad(3);
        QCOMPARE(form.selectedGroup(), 0);
        QCOMPARE(form.DBLookupListGroup->currentIndex(), -1);
        QCOMPARE(form.classGroup(), u"5,11"_s);
        QCOMPARE(sheet.codes(), QStringList{u"_1000"_s});  // an empty prefix
        // Ecology's prefix is NULL: its codes are empty. Its group sets gender and health.
        sheet.chooseOlympiad(5);
        QCOMPARE(form.RadioGroupGender->itemIndex(), 2);
        QCOMPARE(form.RadioGroupOVZ->itemIndex(), 2);
        QCOMPARE(sheet.list().recordCount(), 1);
        QVERIFY(sheet.list().fieldByName(u"fio"_s).isNull());
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    void titleClickSortsUntilTheNextRebuild() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        QHeaderView* header = form.DBGrid1->horizontalHeader();
        auto clickTitle = [&](const QString& field) {
            const int section = form.DBGrid1->columnOf(field);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(section) + 5, 5));
        };
        clickTitle(u"result"_s);
        QCOMPARE(sheet.list().sql().last(), u"ORDER BY result"_s);
        QCOMPARE(sheet.codes().last(), u"MAT_57"_s);
        clickTitle(u"classStudy"_s);
        QCOMPARE(sheet.list().sql().last(), u"ORDER BY classStudy"_s);
        QCOMPARE(sheet.list().sql().size(), baseStatement(u"9,10,11"_s, {}).size());
        // Clicking the items already chosen changes no filter: the order stays.
        QSignalSpy rebuilt(&sheet.list(), &Query::opened);
        clickBox(form.RadioGroupGender->button(0));
        clickBox(form.RadioGroupOVZ->button(0));
        QCOMPARE(rebuilt.count(), 0);
        QCOMPARE(sheet.list().sql().last(), u"ORDER BY classStudy"_s);
        form.CheckWork->click();
        QCOMPARE(sheet.list().sql().last(), u"order by A.`classStudy`,fio"_s);
        // While the list is closed a title click does nothing.
        sheet.list().close();
        clickTitle(u"fio"_s);
        QVERIFY(!sheet.list().active());
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    void rowColourFollowsTheResult() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        QCOMPARE(sheet.codes().at(1), u"MAT_57"_s);
        QCOMPARE(form.DBGrid1DrawColumnCell(1), QColor(192, 192, 192));
        QVERIFY(!form.DBGrid1DrawColumnCell(0).isValid());
        QCOMPARE(sheet.cell(1, u"fio"_s).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(192, 192, 192));
        QVERIFY(!sheet.cell(2, u"result"_s).data(Qt::BackgroundRole).isValid());
    }

    void editModes() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        DBGrid& grid = *form.DBGrid1;
        form.RadioGroup1->button(0)->click();
        QVERIFY(form.BitBtn3->isEnabled());
        QVERIFY(grid.rowSelect());
        QVERIFY(grid.readOnly());
        QVERIFY(!(sheet.cell(0, u"result"_s).flags() & Qt::ItemIsEditable));
        // A double click opens the dialog in this mode only.
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {},
                           grid.visualRect(sheet.cell(0, u"fio"_s)).center());
        QCOMPARE(run_->screen.dialogs(), QStringList{u"FormCreateRatingFinalEdit"_s});
        form.RadioGroup1->button(1)->click();
        QVERIFY(!form.BitBtn3->isEnabled());
        QVERIFY(!grid.rowSelect());
        QVERIFY(grid.canEdit());
        QVERIFY(sheet.cell(0, u"result"_s).flags() & Qt::ItemIsEditable);
        QVERIFY(!(sheet.cell(0, u"classStudy"_s).flags() & Qt::ItemIsEditable));
        run_->screen.clear();
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {},
                           grid.visualRect(sheet.cell(0, u"fio"_s)).center());
        QCOMPARE(run_->screen.dialogs(), QStringList());
    }

    void dialogWritesAndReselects() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        form.RadioGroup1->button(0)->click();
        sheet.list().setRecNo(2);  // MAT_57 with 12,5
        QString shown, shownCode;
        run_->screen.answer([&](QDialog& d) {
            auto& dialog = dynamic_cast<TFormCreateRatingFinalEdit&>(d);
            shown = dialog.EditResult->text();
            shownCode = dialog.LabelFIO->text();
            dialog.EditResult->setText(u"14"_s);
            return int(QDialog::Accepted);
        });
        form.BitBtn3->click();
        QCOMPARE(shown, u"12,5"_s);
        QCOMPARE(shownCode, u"MAT_57"_s);
        QCOMPARE(stored(1), 14.0);
        QCOMPARE(sheet.currentCode(), u"MAT_57"_s);
        QCOMPARE(sheet.list().fieldByName(u"result"_s).asFloat(), 14.0);
        QCOMPARE(form.DBGrid1->currentIndex().row(), 1);
        QCOMPARE(run_->screen.texts(), QStringList());

        // Applied unchanged: the grid's equal-value rule (with the history the server records the
        // confirmation, without it nothing is sent), and the list is rebuilt.
        QSignalSpy rebuilt(&sheet.list(), &Query::opened);
        QSignalSpy written(&sheet.list(), &Query::valueChanged);
        run_->screen.answer([](QDialog&) { return int(QDialog::Accepted); });
        form.BitBtn3->click();
        QCOMPARE(stored(1), 14.0);
        QCOMPARE(written.count(), TestDb::guarded() ? 1 : 0);
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(run_->screen.texts(), QStringList());

        // Cancelled: nothing written, no rebuild, the cursor stays.
        TestDb::exec(u"UPDATE vex_application SET result=20 WHERE id=1"_s);
        run_->screen.answer([](QDialog& d) {
            dynamic_cast<TFormCreateRatingFinalEdit&>(d).EditResult->setText(u"1"_s);
            return int(QDialog::Rejected);
        });
        form.BitBtn3->click();
        QCOMPARE(stored(1), 20.0);
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(sheet.currentCode(), u"MAT_57"_s);
    }

    void dialogRefusesWhatIsNoNumber_data() {
        QTest::addColumn<QString>("text");
        // The refusal's text; empty: the conversion error of a text that is no number.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("point") << u"7.5"_s << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("nan") << u"nan"_s << QString();
        QTest::newRow("infinite") << u"1e999"_s << QString();
        QTest::newRow("above 1000")
            << u"1000,01"_s << u"Балл «1000,01» больше наибольшего допустимого (1000)."_s;
        const QString digits = u"1"_s + QString(308, u'0');
        QTest::newRow("309 digits")
            << digits << u"Балл «%1» больше наибольшего допустимого (1000)."_s.arg(digits);
    }
    void dialogRefusesWhatIsNoNumber() {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        if (refusal.isEmpty()) refusal = u"'%1' is not a valid floating point value"_s.arg(text);
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        form.RadioGroup1->button(0)->click();
        QSignalSpy rebuilt(&sheet.list(), &Query::opened);
        run_->screen.answer([&](QDialog& d) {
            dynamic_cast<TFormCreateRatingFinalEdit&>(d).EditResult->setText(text);
            return int(QDialog::Accepted);
        });
        form.BitBtn3->click();
        QCOMPARE(run_->screen.texts(), QStringList{refusal});
        QCOMPARE(stored(3), 0.0);
        QCOMPARE(rebuilt.count(), 0);
        // The same value with a comma is taken.
        run_->screen.answer([](QDialog& d) {
            dynamic_cast<TFormCreateRatingFinalEdit&>(d).EditResult->setText(u"7,5"_s);
            return int(QDialog::Accepted);
        });
        form.BitBtn3->click();
        QCOMPARE(stored(3), 7.5);
    }

    void dialogRebuildHidesAMarkedWork() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        form.CheckWork->click();
        QCOMPARE(sheet.codes(), (QStringList{u"MAT_1000"_s, u"MAT_9"_s}));
        form.RadioGroup1->button(0)->click();
        sheet.list().setRecNo(2);
        run_->screen.answer([](QDialog& d) {
            dynamic_cast<TFormCreateRatingFinalEdit&>(d).EditResult->setText(u"5"_s);
            return int(QDialog::Accepted);
        });
        form.BitBtn3->click();
        QCOMPARE(sheet.codes(), QStringList{u"MAT_1000"_s});
        QCOMPARE(sheet.list().recNo(), 1);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 0 из 1"_s);
    }

    void gridWritesOnConfirmAndMovesDown() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        sheet.typeScore(0, u"7,5"_s);
        QTest::keyClick(sheet.editor(), Qt::Key_Return);
        QCOMPARE(stored(3), 7.5);
        QCOMPARE(form.DBGrid1->currentIndex(), sheet.cell(1, u"result"_s));
        QCOMPARE(form.DBGrid1DrawColumnCell(0), QColor(192, 192, 192));
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 2 из 3"_s);
        // The next one straight from the keyboard.
        QTest::keyClicks(form.DBGrid1->viewport(), u"8"_s);
        QTRY_VERIFY(sheet.editor());
        QTest::keyClick(sheet.editor(), Qt::Key_Return);
        QCOMPARE(stored(1), 8.0);
        QCOMPARE(form.DBGrid1->currentIndex(), sheet.cell(2, u"result"_s));
        // A point is refused and the cell stays in edit.
        sheet.typeScore(2, u"7.5"_s);
        QTest::keyClick(sheet.editor(), Qt::Key_Return);
        QCOMPARE(run_->screen.texts(), QStringList{u"'7.5' is not a valid floating point value"_s});
        QVERIFY(form.DBGrid1->isEditing());
        QCOMPARE(stored(2), 0.0);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 2 из 3"_s);
        // So is a score above 1000.
        run_->screen.clear();
        sheet.editor()->setText(u"1001"_s);
        QTest::keyClick(sheet.editor(), Qt::Key_Return);
        QCOMPARE(run_->screen.texts(),
                 QStringList{u"Балл «1001» больше наибольшего допустимого (1000)."_s});
        QVERIFY(form.DBGrid1->isEditing());
        QCOMPARE(stored(2), 0.0);
    }

    // A cell in edit left by a click elsewhere, on another row or another control: its text is
    // parsed and written once, one write and (with the history) one record, and the counter
    // follows once. A text that is no number is refused once and stays in edit.
    void cellLeftByAClickIsWrittenOnce_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("otherRow");  // or the edit mode's «В таблице»
        for (const bool row : {true, false}) {
            const char* where = row ? "another row" : "another control";
            QTest::addRow("%s, a score", where) << u"6,5"_s << row;
            QTest::addRow("%s, 0 confirmed", where) << u"0"_s << row;
            QTest::addRow("%s, no number", where) << u"6.5"_s << row;
        }
    }
    void cellLeftByAClickIsWrittenOnce() {
        QFETCH(QString, typed);
        QFETCH(bool, otherRow);
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        const QString history = u"SELECT COUNT(*) FROM vex_score_history WHERE applicationID=3"_s;
        QSignalSpy written(&sheet.list(), &Query::valueChanged);
        sheet.typeScore(0, typed);  // MAT_1000, work 3, 0 not yet confirmed
        QWidget* target = otherRow ? form.DBGrid1->viewport() : form.RadioGroup1->button(1);
        const QPoint at = otherRow ? form.DBGrid1->visualRect(sheet.cell(2, u"fio"_s)).center()
                                   : QPoint(8, target->height() / 2);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        QApplication::processEvents();

        if (typed == u"6.5"_s) {
            // Refused where a confirm was asked for (the click on a row), never twice.
            QCOMPARE(run_->screen.texts(),
                     otherRow ? QStringList{u"'6.5' is not a valid floating point value"_s}
                              : QStringList());
            QVERIFY(form.DBGrid1->isEditing());
            QCOMPARE(written.count(), 0);
            QCOMPARE(stored(3), 0.0);
            return;
        }
        QCOMPARE(run_->screen.texts(), QStringList());
        QVERIFY(!form.DBGrid1->isEditing());
        const bool confirmed = typed == u"0"_s;
        QCOMPARE(stored(3), confirmed ? 0.0 : 6.5);
        // Without the history a 0 typed over 0 changes nothing and is not sent. (With it, the
        // work's record follows the write in the list's `recorded`.)
        const int result = sheet.list().fieldIndex(u"result"_s);
        const auto scores =
            std::count_if(written.cbegin(), written.cend(),
                          [&](const QList<QVariant>& w) { return w.at(1) == result; });
        QCOMPARE(scores, confirmed && !TestDb::guarded() ? 0 : 1);
        if (TestDb::guarded()) QCOMPARE(TestDb::scalar(history).toInt(), 1);
        QCOMPARE(form.LabelChecked->text(),
                 confirmed && !TestDb::guarded() ? u"Проверено: 1 из 3"_s : u"Проверено: 2 из 3"_s);
    }

    void gridKeepsAMarkedRowUntilTheRebuild() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        form.CheckWork->click();
        sheet.typeScore(0, u"4"_s);
        QTest::keyClick(sheet.editor(), Qt::Key_Return);
        QCOMPARE(sheet.codes(), (QStringList{u"MAT_1000"_s, u"MAT_9"_s}));
        QCOMPARE(form.DBGrid1DrawColumnCell(0), QColor(192, 192, 192));
        form.classBox(9)->click();
        form.classBox(9)->click();
        QCOMPARE(sheet.codes(), QStringList{u"MAT_9"_s});
    }

    void pendingScoreIsWrittenBeforeARebuildOrClose() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        // A filter change.
        sheet.typeScore(0, u"1,5"_s);
        form.RadioGroupGender->button(2)->click();
        QCOMPARE(stored(3), 1.5);
        // A title click.
        sheet.typeScore(0, u"2,5"_s);
        QHeaderView* header = form.DBGrid1->horizontalHeader();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(form.DBGrid1->columnOf(u"classStudy"_s)) + 5,
                   5));
        QCOMPARE(sheet.list().sql().last(), u"ORDER BY classStudy"_s);
        // Closing the window.
        sheet.typeScore(0, u"3,5"_s);
        const int id = int(sheet.list().value(0, 0).toInt());
        QSignalSpy destroyed(&form, &QObject::destroyed);
        form.BitBtn1->click();
        QTRY_COMPARE(destroyed.count(), 1);
        QCOMPARE(stored(id), 3.5);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    void refusedTextKeepsTheWindowOpen() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        sheet.typeScore(0, u"abc"_s);
        form.BitBtn1->click();
        QCOMPARE(run_->screen.texts(), QStringList{u"'abc' is not a valid floating point value"_s});
        QCOMPARE(FormCreateRatingFinal, &form);
        QVERIFY(form.DBGrid1->isEditing());
        QTest::keyClick(sheet.editor(), Qt::Key_Escape);
        QVERIFY(!form.DBGrid1->isEditing());
    }

    // Two score sheets, as on the night of marking: each lists, writes, checks and keeps its own
    // olympiad whatever the other does.
    void twoSheetsKeepTheirOwnLists() {
        const SheetDriver aSheet = open();
        TFormCreateRatingFinal& a = aSheet.form();
        const SheetDriver bSheet = open();
        TFormCreateRatingFinal& b = bSheet.form();
        bSheet.stepOlympiad(Qt::Key_Down);  // physics: marking closed
        QCOMPARE(run_->screen.texts(), QStringList{kClosed});
        QCOMPARE(b.GETeduExp->fieldByName(u"nameEdu"_s).asString(), u"Физика"_s);
        QVERIFY(!b.DBGrid1->canEdit());

        QVERIFY(a.DBGrid1->canEdit());
        QCOMPARE(a.GETeduExp->fieldByName(u"nameEdu"_s).asString(), u"Математика"_s);
        QCOMPARE(aSheet.codes(), (QStringList{u"MAT_1000"_s, u"MAT_57"_s, u"MAT_9"_s}));
        aSheet.typeScore(0, u"9"_s);
        QTest::keyClick(aSheet.editor(), Qt::Key_Return);
        QCOMPARE(stored(3), 9.0);   // MAT_1000
        QCOMPARE(stored(11), 0.0);  // the physics work
        QCOMPARE(a.LabelChecked->text(), u"Проверено: 2 из 3"_s);

        // B's rebuild and B's closing leave A as it was.
        runGuarded([&] { b.readData(); });
        QCOMPARE(aSheet.codes(), (QStringList{u"MAT_1000"_s, u"MAT_57"_s, u"MAT_9"_s}));
        QSignalSpy destroyed(&b, &QObject::destroyed);
        b.BitBtn1->click();
        QTRY_COMPARE(destroyed.count(), 1);
        QCOMPARE(a.DBLookupComboBox1->currentText(), u"Математика"_s);
        QCOMPARE(a.selectedGroup(), 4);
        QCOMPARE(a.LabelChecked->text(), u"Проверено: 2 из 3"_s);
        QCOMPARE(run_->screen.texts(), QStringList{kClosed});
    }

    // A score typed and not yet confirmed is not lost when another score sheet opens.
    void typedScoreSurvivesAnotherSheet() {
        const SheetDriver aSheet = open();
        TFormCreateRatingFinal& a = aSheet.form();
        aSheet.typeScore(0, u"6,5"_s);
        open();
        if (a.DBGrid1->isEditing()) QVERIFY(a.DBGrid1->commitEdit());
        QCOMPARE(stored(3), 6.5);
        QCOMPARE(a.GETcreateRaitngFinal->fieldByName(u"result"_s).asFloat(), 6.5);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // A score is written only over the value the expert saw, by either path. Otherwise the
    // expert is told why and the list shows what the database holds.
    void writeOverTheValueSeen_data() {
        QTest::addColumn<bool>("inDialog");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<double>("expected");  // -1: the work is gone
        QTest::addColumn<QString>("message");
        for (const bool dialog : {false, true}) {
            const char* path = dialog ? "dialog" : "grid";
            QTest::addRow("%s, nothing meanwhile", path) << dialog << QString() << 5.0 << QString();
            QTest::addRow("%s, changed by another expert", path)
                << dialog << u"UPDATE vex_application SET result=20 WHERE id=1"_s << 20.0
                << TFormCreateRatingFinal::changedText(u"MAT_57"_s, 20);
            QTest::addRow("%s, the same value meanwhile", path)
                << dialog << u"UPDATE vex_application SET result=5 WHERE id=1"_s << 5.0
                << QString();
            QTest::addRow("%s, deleted", path)
                << dialog << u"DELETE FROM vex_application WHERE id=1"_s << -1.0
                << TFormCreateRatingFinal::deletedText(u"MAT_57"_s);
            QTest::addRow("%s, marking closed", path)
                << dialog
                << u"UPDATE vex_permission SET levelMunicipal=0 WHERE educationlListID=1"_s << 12.5
                << kClosed;
        }
    }
    void writeOverTheValueSeen() {
        QFETCH(bool, inDialog);
        QFETCH(QString, meanwhile);
        QFETCH(double, expected);
        QFETCH(QString, message);
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        const int row = int(sheet.codes().indexOf(u"MAT_57"_s));  // work 1, 12,5 shown
        if (!meanwhile.isEmpty()) TestDb::exec(meanwhile);
        if (inDialog) {
            form.RadioGroup1->button(0)->click();
            sheet.list().setRecNo(row + 1);
            run_->screen.answer([](QDialog& d) {
                dynamic_cast<TFormCreateRatingFinalEdit&>(d).EditResult->setText(u"5"_s);
                return int(QDialog::Accepted);
            });
            form.BitBtn3->click();
        } else {
            sheet.typeScore(row, u"5"_s);
            // A message box takes the focus from the cell's editor, as a real one does: that
            // must not send the typed score a second time.
            run_->screen.onBox = [&](const ScreenScript::Box&) { form.CheckWork->setFocus(); };
            QTest::keyClick(sheet.editor(), Qt::Key_Return);
            QVERIFY(!form.DBGrid1->isEditing());
        }
        QCOMPARE(run_->screen.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (expected < 0) {
            QCOMPARE(TestDb::scalar(u"SELECT count(*) FROM vex_application WHERE id=1"_s).toInt(),
                     0);
        } else {
            QCOMPARE(stored(1), expected);
            const int shown = int(sheet.codes().indexOf(u"MAT_57"_s));
            QCOMPARE(sheet.cell(shown, u"result"_s).data().toDouble(), expected);
        }
        // Marking closed meanwhile: the sheet switches to viewing.
        const bool closed = message == kClosed;
        QCOMPARE(form.DBGrid1->canEdit(), !closed && !inDialog);
        QCOMPARE(form.RadioGroup1->isEnabled(), !closed);
        QCOMPARE(form.BitBtn3->isEnabled(), inDialog && !closed);
    }

    // A stored choice outside the items (gender 2, health 3) chooses no item and filters nothing.
    void groupValuesOutsideTheItems() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        TestDb::exec(
            u"INSERT INTO vex_summingup (id, EduID, isActive, class9, gender, ovz) "
            "VALUES (9, 1, 1, 1, 2, 3)"_s);
        sheet.chooseGroup(9);
        QCOMPARE(form.RadioGroupGender->itemIndex(), -1);
        QCOMPARE(form.RadioGroupOVZ->itemIndex(), -1);
        QCOMPARE(sheet.list().sql(), baseStatement(u"9"_s, {}));
        QCOMPARE(sheet.codes(), (QStringList{u"MAT_1000"_s, u"MAT_57"_s, u"MAT_9"_s}));
    }

    // Applying a group sets several filters and rebuilds the list once, for the final state.
    void groupChoiceRebuildsOnce() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        QSignalSpy rebuilt(&sheet.list(), &Query::opened);
        sheet.chooseOlympiad(5);  // its group sets gender, health and a class
        QCOMPARE(form.RadioGroupGender->itemIndex(), 2);
        QCOMPARE(form.RadioGroupOVZ->itemIndex(), 2);
        QCOMPARE(rebuilt.count(), 1);
    }

    // A key the olympiad box did not get pressed (the Enter that closed a message, the Tab that
    // brought the focus) chooses nothing; a choice with Enter in the open list is one rebuild.
    void keyboardChoiceRebuildsOnce() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        DBLookupComboBox& box = *form.DBLookupComboBox1;
        clickBox(form.classBox(5));  // a filter set by hand
        QSignalSpy rebuilt(&sheet.list(), &Query::opened);
        box.setFocus();
        QTest::keyRelease(&box, Qt::Key_Return);
        QTest::keyRelease(&box, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(rebuilt.count(), 0);
        QVERIFY(form.classBox(5)->isChecked());

        box.showPopup();
        QTRY_VERIFY(box.view()->isVisible());
        box.view()->setCurrentIndex(box.model()->index(1, box.modelColumn()));  // physics
        QTest::keyPress(box.view(), Qt::Key_Return);
        QTRY_COMPARE(form.selectedOlympiad(), 2);
        QTest::keyRelease(&box, Qt::Key_Return);
        QTest::qWait(20);
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(run_->screen.texts(), QStringList{kClosed});
    }

    // With marking open the cursor stands on the first work's score and a digit starts its edit.
    void typingAScoreStartsAtOnce() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        QCOMPARE(form.DBGrid1->currentIndex(), sheet.cell(0, u"result"_s));
        QTRY_COMPARE(QApplication::focusWidget(), form.DBGrid1);
        QTest::keyClicks(QApplication::focusWidget(), u"9"_s);
        QTRY_VERIFY(sheet.editor());
        QCOMPARE(sheet.editor()->text(), u"9"_s);
        QTest::keyClick(sheet.editor(), Qt::Key_Return);
        QCOMPARE(stored(3), 9.0);
        // Back from the dialog mode, the cursor goes to the score again.
        form.RadioGroup1->button(0)->click();
        form.DBGrid1->setCurrentIndex(sheet.cell(2, u"fio"_s));
        form.RadioGroup1->button(1)->click();
        QCOMPARE(form.DBGrid1->currentIndex(), sheet.cell(2, u"result"_s));
    }

    // With marking closed the list can be read to its end: marked rows keep a readable text and
    // the keyboard scrolls; nothing can be typed.
    void viewingKeepsTheListReadable() {
        QStringList works;
        for (int k = 0; k < 60; ++k) works << u"(%1, 57, 2, 2, 2, 9, 0)"_s.arg(100 + k);
        works << u"(200, 9, 2, 2, 2, 9, 5)"_s;  // FIZ_9, marked, sorts last
        TestDb::exec(
            u"INSERT INTO vex_application (id, userID, educationlListID, periodID, "
            "levelolimpID, classStudy, result) VALUES "_s +
            works.join(u", "_s));
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        sheet.stepOlympiad(Qt::Key_Down);
        QCOMPARE(run_->screen.texts(), QStringList{kClosed});
        DBGrid& grid = *form.DBGrid1;
        QVERIFY(grid.isEnabled());
        const QModelIndex marked = sheet.cell(sheet.list().recordCount() - 1, u"fio"_s);
        QCOMPARE(marked.data().toString(), u"FIZ_9"_s);
        grid.scrollTo(marked);
        const QImage image = grid.viewport()->grab(grid.visualRect(marked)).toImage();
        QVERIFY2(contrast(image) >= 4.5, qPrintable(QString::number(contrast(image))));

        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid.currentIndex().row(), sheet.list().recordCount() - 1);
        QVERIFY(grid.verticalScrollBar()->value() > 0);
        QTest::keyClicks(&grid, u"9"_s);
        QVERIFY(!grid.isEditing());
        QCOMPARE(stored(200), 5.0);
    }

    // The result dialog as the expert meets it: its texts, and the focus in the score with the
    // shown value selected, so that typing replaces it.
    void resultDialogAsShown() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        form.RadioGroup1->button(0)->click();
        sheet.list().setRecNo(2);  // MAT_57 with 12,5
        QString typed;
        run_->screen.answer([&](QDialog& d) {
            auto& dialog = dynamic_cast<TFormCreateRatingFinalEdit&>(d);
            [&] {
                QCOMPARE(dialog.windowTitle(),
                         u"Редактирование (изменение) результата и статуса"_s);
                QCOMPARE(dialog.BitBtn1->text(), u"Применить"_s);
                QCOMPARE(dialog.BitBtn1->statusTip(), u"Записать в БД изменения"_s);
                QCOMPARE(dialog.BitBtn2->text(), u"Отмена"_s);
                QCOMPARE(dialog.BitBtn2->statusTip(),
                         u"Отмена всех внеченных изменений и закрытие окна"_s);
                QCOMPARE(dialog.Label2->text(), u"Результат:"_s);
                QCOMPARE(dialog.Label2->buddy(), dialog.EditResult);
                QCOMPARE(dialog.EditResult->statusTip(), u"Ввод значения результата"_s);
                QCOMPARE(dialog.LabelFIO->text(), u"MAT_57"_s);
                QCOMPARE(dialog.LabelEdu->text(), QString());
                // A fixed border, wide enough for the whole caption.
                dialog.show();
                QApplication::setActiveWindow(&dialog);
                QVERIFY(QTest::qWaitForWindowActive(&dialog));
                QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
                QVERIFY(dialog.width() >
                        dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()));
                QTRY_COMPARE(QApplication::focusWidget(), dialog.EditResult);
            }();
            QTest::keyClicks(dialog.EditResult, u"14"_s);
            typed = dialog.EditResult->text();
            QTest::keyClick(dialog.EditResult, Qt::Key_Return);
            return dialog.result();
        });
        form.BitBtn3->click();
        QCOMPARE(typed, u"14"_s);
        QCOMPARE(stored(1), 14.0);
        QCOMPARE(sheet.currentCode(), u"MAT_57"_s);
    }

    // The closed-marking message of the opening appears over the window it speaks of.
    void openingMessageOverTheShownWindow() {
        bool shown = false;
        run_->screen.onBox = [&](const ScreenScript::Box&) {
            shown = FormCreateRatingFinal && FormCreateRatingFinal->isVisible();
        };
        open(11);
        QCOMPARE(run_->screen.texts(), QStringList{kClosed});
        QVERIFY(shown);
    }

    // A session the server dropped (killed, or closed after its idle time-out) costs nothing: the
    // score goes out again on a new session, with no message, and the lists stay.
    void droppedSessionCostsNothing_data() {
        QTest::addColumn<bool>("killed");
        QTest::newRow("killed") << true;
        QTest::newRow("idle time-out") << false;
    }
    void droppedSessionCostsNothing() {
        QFETCH(bool, killed);
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        if (killed) {
            TestDb::killSession(TDataEM::connectionName());
        } else {
            QSqlQuery session(QSqlDatabase::database(TDataEM::connectionName()));
            QVERIFY(session.exec(u"SET SESSION wait_timeout=1"_s));
            QTest::qWait(2500);
        }
        sheet.typeScore(1, u"9"_s);
        QTest::keyClick(sheet.editor(), Qt::Key_Return);
        QCOMPARE(run_->screen.texts(), QStringList());
        QCOMPARE(stored(1), 9.0);
        QVERIFY(sheet.list().active());
        QCOMPARE(sheet.codes(), (QStringList{u"MAT_1000"_s, u"MAT_57"_s, u"MAT_9"_s}));
        QCOMPARE(form.DBGrid1->currentIndex(), sheet.cell(2, u"result"_s));
        QVERIFY(DataEM->connected());
        // The next score goes out on the new session as usual.
        sheet.typeScore(2, u"4"_s);
        QTest::keyClick(sheet.editor(), Qt::Key_Return);
        QCOMPARE(stored(2), 4.0);
    }

    // When no server takes the second attempt, the expert sees the loss, the lists close, and
    // no row shows the score as saved.
    void lostConnectionShowsTheStoredValue() {
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        // The account the program connects as: the session's on a guarded server.
        const QString account = TestDb::guarded()
                                    ? u"'%1'@'%'"_s.arg(DataEM->serverSession().account())
                                    : u"'olimp'@'%'"_s;
        TestDb::execAsRoot(u"ALTER USER %1 ACCOUNT LOCK"_s.arg(account));
        const auto unlock = qScopeGuard(
            [&account] { TestDb::execAsRoot(u"ALTER USER %1 ACCOUNT UNLOCK"_s.arg(account)); });
        TestDb::killSession(TDataEM::connectionName());
        sheet.typeScore(1, u"9"_s);
        QTest::keyClick(sheet.editor(), Qt::Key_Return);
        QCOMPARE(run_->screen.boxes().size(), 1);
        QCOMPARE(run_->screen.boxes().at(0).kind, Dialogs::Kind::Error);
        QVERIFY(!form.DBGrid1->isEditing());
        QCOMPARE(stored(1), 12.5);
        // The loss closes the lists: no row shows a score as saved. Rebuilt on the new
        // connection, the work shows what is stored.
        QVERIFY(!sheet.list().active());
        QCOMPARE(form.DBGrid1->model()->rowCount(), 0);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 0 из 0"_s);
        TestDb::execAsRoot(u"ALTER USER %1 ACCOUNT UNLOCK"_s.arg(account));
        run_->screen.clear();
        form.CheckWork->click();
        form.CheckWork->click();
        QCOMPARE(run_->screen.texts(), QStringList());
        QCOMPARE(sheet.codes().at(1), u"MAT_57"_s);
        QCOMPARE(sheet.cell(1, u"result"_s).data().toDouble(), 12.5);
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 1 из 3"_s);
    }

    // A session the server ended meanwhile (a new password set elsewhere, its time out): the
    // score is not sent again as the shared login, whose refusal would only puzzle; the expert
    // is told the session ended.
    void endedSessionScoreIsNotResent() {
        if (!TestDb::guarded()) QSKIP("the sessions are the server's");
        const SheetDriver sheet = open();
        TestDb::endSessions();
        sheet.typeScore(1, u"9"_s);
        QTest::keyClick(sheet.editor(), Qt::Key_Return);
        QCOMPARE(stored(1), 12.5);
        QTRY_VERIFY(run_->screen.texts().contains(ServerSession::endedText()));
        for (const QString& text : run_->screen.texts())
            QVERIFY2(!text.contains(u"1142"_s), qPrintable(text));
    }

    // With the server's history a 0 confirmed over the unmarked 0 is a checked work, typed in
    // the grid or in the result dialog; a work nobody touched stays unchecked.
    void recordedZeroCountsAsChecked() {
        if (!TestDb::guarded()) QSKIP("the history is the server's");
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        QCOMPARE(sheet.codes(), (QStringList{u"MAT_1000"_s, u"MAT_57"_s, u"MAT_9"_s}));
        sheet.typeScore(0, u"0"_s);
        QTest::keyClick(sheet.editor(), Qt::Key_Return);
        QCOMPARE(run_->screen.texts(), QStringList());
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 2 из 3"_s);
        QCOMPARE(form.DBGrid1DrawColumnCell(0), QColor(192, 192, 192));
        QCOMPARE(form.DBGrid1DrawColumnCell(2), QColor());
        form.RadioGroup1->button(0)->click();
        sheet.list().setRecNo(3);
        run_->screen.answer([](QDialog& d) {
            dynamic_cast<TFormCreateRatingFinalEdit&>(d).EditResult->setText(u"0"_s);
            return int(QDialog::Accepted);
        });
        form.BitBtn3->click();
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 3 из 3"_s);
        QCOMPARE(
            TestDb::scalar(u"SELECT COUNT(*) FROM vex_score_history WHERE newResult=0"_s).toInt(),
            2);
        // Rebuilt, the list knows it from the server; only unchecked works leaves them out.
        form.CheckWork->click();
        QCOMPARE(sheet.codes(), QStringList());
        form.CheckWork->click();
        QCOMPARE(form.LabelChecked->text(), u"Проверено: 3 из 3"_s);
    }

    // «История» and the grid's «История оценки…» show the current work's record, newest first,
    // with closed marking too.
    void historyOfTheCurrentWork() {
        if (!TestDb::guarded()) QSKIP("the history is the server's");
        {
            const SheetDriver sheet = open();
            TFormCreateRatingFinal& form = sheet.form();
            QVERIFY(form.BitBtnHistory->isVisible());
            QCOMPARE(form.BitBtnHistory->text(), u"История"_s);
            QCOMPARE(form.NHistory->text(), u"История оценки…"_s);
            QVERIFY(form.DBGrid1->actions().contains(form.NHistory));
            sheet.typeScore(1, u"14,5"_s);  // MAT_57, work 1
            QTest::keyClick(sheet.editor(), Qt::Key_Return);
            QCOMPARE(stored(1), 14.5);
            form.close();
        }
        TestDb::exec(u"UPDATE vex_application SET result=15 WHERE id=1"_s);
        TestDb::setMarkingOpen(1, false);
        run_->screen.clear();
        const SheetDriver sheet = open();
        TFormCreateRatingFinal& form = sheet.form();
        run_->screen.clear();
        sheet.list().setRecNo(2);
        QList<QStringList> shown;
        QString caption;
        auto readHistory = [&](QDialog& d) {
            auto& history = dynamic_cast<TFormScoreHistory&>(d);
            caption = history.windowTitle();
            const QAbstractItemModel& m = *history.DBGrid1->model();
            for (int c = 0; c < m.columnCount(); ++c)
                shown << QStringList{m.headerData(c, Qt::Horizontal).toString()};
            for (int r = 0; r < m.rowCount(); ++r)
                for (int c = 0; c < m.columnCount(); ++c)
                    shown[c] << m.index(r, c).data(Qt::DisplayRole).toString();
            return int(QDialog::Accepted);
        };
        run_->screen.answer(readHistory);
        form.BitBtnHistory->click();
        QCOMPARE(caption, u"История оценки работы MAT_57"_s);
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown.at(0).first(), u"Когда"_s);
        QCOMPARE(shown.at(1),
                 (QStringList{u"Кто"_s, u"другая система (root)"_s, u"Иванова Елена"_s}));
        QCOMPARE(shown.at(2), (QStringList{u"Было"_s, u"14.5"_s, u"12.5"_s}));
        QCOMPARE(shown.at(3), (QStringList{u"Стало"_s, u"15"_s, u"14.5"_s}));
        QVERIFY(QDateTime::fromString(shown.at(0).at(1), u"dd.MM.yyyy HH:mm:ss"_s).isValid());
        // The context menu's item opens the same window.
        shown.clear();
        run_->screen.answer(readHistory);
        form.NHistory->trigger();
        QCOMPARE(caption, u"История оценки работы MAT_57"_s);
        QCOMPARE(run_->screen.texts(), QStringList());
    }
};

QTEST_MAIN(TestScoreSheet)
#include "tst_scoresheet.moc"
