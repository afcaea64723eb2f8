// The additional personal data window against the real test database: the row made on the first
// opening, the opening steps, the mirroring of the residence address, and the four saves that
// each write their own columns only.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "ProfileFixture.h"
#include "ProgramRun.h"
#include "data/ADataEM.h"
#include "dbcontrols/DBLookupComboBox.h"
#include "platform/Application.h"
#include "profile/UnitGeneralDataAppend.h"

using namespace Qt::StringLiterals;

namespace {

// Drives the window as a user would, through the main window's menu handler, its boxes, lists and
// buttons, then reads the table back over SQL and compares it with what was shown or typed. Before
// every test the table is rebuilt and a new program run signs in as expert 10; after it, expert
// 11's row must still be as it was inserted. Row snapshots are flat string lists in one fixed
// column order, so a test copies the list, replaces the entries it expects to change and compares
// the rest for free.
const QString kSaved = u"Изменения сохранены"_s;

// The columns of each tab, in the order of their boxes.
const QStringList kAddress{u"areasID"_s, u"cyti"_s,     u"street"_s,  u"home"_s,
                           u"office"_s,  u"areasReg"_s, u"cityReg"_s, u"streetReg"_s,
                           u"homeReg"_s, u"officeReg"_s};
// The order also has to match the bank entry of changed[] in eachTabSavesItsOwnColumns(), which
// pairs values with columns by position.
const QStringList kBank{u"nameOfBank"_s, u"recipientsAccount"_s, u"KORscore"_s, u"BIK"_s, u"KPP"_s,
                        u"INNbank"_s};
// The date comes last here although it is not last in the INSERT of kFullRow; lookups go by column
// name, so only the order within this list matters.
const QStringList kDocument{u"snils"_s,         u"inn"_s,       u"document"_s,
                            u"seriesDoc"_s,     u"numberDoc"_s, u"IssuedByWhomDoc"_s,
                            u"dateOfIssueDoc"_s};
// academicDegreeID holds the key of the degree, so expected values for it are numbers as text, not
// names.
const QStringList kWork{u"placeOfWork"_s, u"postOfWork"_s, u"academicDegreeID"_s};

// The stored values of some columns of an expert's row, NULL as "NULL".
QStringList storedValues(int user, const QStringList& columns) {
    // CONCAT_WS leaves out NULL arguments, which would shift every later value one place to the
    // left. COALESCE turns NULL into the word NULL and keeps the positions; an empty string stays
    // an empty entry.
    QStringList parts;
    // The split at the tab relies on the stored values having no tab of their own. A column that
    // really held the text NULL would look the same as an empty one.
    for (const QString& c : columns) parts << u"COALESCE(`%1`, 'NULL')"_s.arg(c);
    return TestDb::scalar(u"SELECT CONCAT_WS('\\t', %1) FROM vex_users5add WHERE users_id=%2"_s
                              .arg(parts.join(u", "_s))
                              .arg(user))
        .toString()
        .split(u'\t');
}
// The four lists joined give 26 entries: address 0 to 9, bank 10 to 15, document 16 to 22,
// workplace 23 to 25. Tests find a position with indexOf(), but firstOpeningMakesTheRow() also
// counts on areasID being at 0.
QStringList allColumns() { return kAddress + kBank + kDocument + kWork; }

// A row for expert 10 with every column filled; %1 is the registration town, the value that
// decides whether the window opens with its check box set. The registration values differ from the
// residence ones, so a box filled from the wrong column is noticed.
const QString kFullRow =
    u"INSERT INTO vex_users5add (users_id, areasID, cyti, street, home, office, areasReg, "
    "cityReg, streetReg, homeReg, officeReg, recipientsAccount, nameOfBank, KORscore, BIK, KPP, "
    "INNbank, snils, inn, document, seriesDoc, numberDoc, dateOfIssueDoc, IssuedByWhomDoc, "
    "placeOfWork, postOfWork, academicDegreeID) VALUES (10, 3, 'Новый Город', 'Лесная', '5', "
    "'12', 'Центральный район', '%1', 'Садовая', '7а', '3', '40817 810 5 7500 1234567', "
    "'ПАО Банк', '30101 810 0 0000 0000609', '049706609', '213001001', '7707083893', "
    "'123-456-789 01', '212345678901', 'Паспорт', '97 05', '123456', '2015-06-30', "
    "'Отделом УФМС', 'Школа № 1', 'Учитель', 2)"_s;

}  // namespace

// Test slots are independent program runs over one schema: initTestCase() fills the lookup tables
// once, while init() and cleanup() surround every slot and every data row.
class TestGeneralDataAppend : public QObject {
    Q_OBJECT

  private:
    // Declared before program_ and so destroyed after it: the directory outlives the run that was
    // given it.
    QTemporaryDir dir_;
    // Replaced in init() and released in cleanup(); screen() and open() dereference it, so they
    // can be used only between the two.
    std::unique_ptr<ProgramRun> program_;
    ScreenScript& screen() { return program_->screen; }

    // Opens the window through the menu handler and returns it, or nullptr when the number of
    // child windows did not grow by exactly one. The cast also gives nullptr if the newest child
    // holds another kind of form, so callers check the result before using it.
    TFormGeneralDataAppend* open() {
        const int before = int(program_->children().size());
        runGuarded([this] { program_->main().N11Click(); });
        if (program_->children().size() != before + 1) return nullptr;
        return qobject_cast<TFormGeneralDataAppend*>(program_->children().last()->widget());
    }

    // The nine text boxes in the order of kAddress without its first column. The residence area is
    // a lookup box and has no place here, so callers put its key in front themselves.
    static QList<QLineEdit*> addressBoxes(TFormGeneralDataAppend* f) {
        return {f->Editcyti,    f->Editstreet,    f->Edithome,    f->Editoffice,   f->EditareasReg,
                f->EditcityReg, f->EditStreetReg, f->EdithomeReg, f->EditofficeReg};
    }
    // The registration half of the address. Its area is free text, not a key, which is why
    // mirroring has to copy the name of the chosen area.
    static QList<QLineEdit*> registration(TFormGeneralDataAppend* f) {
        return {f->EditareasReg, f->EditcityReg, f->EditStreetReg, f->EdithomeReg,
                f->EditofficeReg};
    }
    static QStringList texts(const QList<QLineEdit*>& boxes) {
        QStringList out;
        for (const QLineEdit* b : boxes) out << b->text();
        return out;
    }
    // Chooses the row of `name` in a lookup box the way a person does: opens the list, picks.
    static void choose(DBLookupComboBox* box, const QString& name) {
        // The list has to be open, because the Return key is sent to its view. Moving the current
        // index there only highlights a row; Return is what makes it the choice.
        box->showPopup();
        const int row = box->findText(name);
        // A failed check here leaves only this helper: the test is marked as failed, but the
        // calling slot runs on with the old choice.
        QVERIFY(row >= 0);
        box->view()->setCurrentIndex(box->model()->index(row, box->modelColumn()));
        QTest::keyClick(box->view(), Qt::Key_Return);
        QTRY_VERIFY(!box->view()->isVisible());
    }

  private Q_SLOTS:
    // Runs once. The area keys differ from the places in the sorted list: key 3 is shown at
    // position 0, key 1 at position 1 and key 2 at position 2. A test on area 3 can therefore tell
    // a key from a list index.
    void initTestCase() {
        TestDb::resetSchema();
        insertExperts();
        TestDb::exec(QStringList{
            u"INSERT INTO vex_areas (id, name) VALUES (1, 'Новый Город'), "
            "(2, 'Центральный район'), (3, 'Заречный район')"_s,
            u"INSERT INTO vex_academicdegree (id, fullName) VALUES (1, 'Кандидат наук'), "
            "(2, 'Доктор наук')"_s});
    }

    // Expert 10 starts without a row, so a test either inserts kFullRow or lets the window make
    // one. The row of expert 11 is the bystander that cleanup() checks. Only vex_users5add is
    // rebuilt here; changes to other tables carry over to later tests.
    void init() {
        TestDb::exec(
            QStringList{u"DELETE FROM vex_users5add"_s,
                        u"INSERT INTO vex_users5add (users_id, areasID, cyti, nameOfBank) VALUES "
                        "(11, 3, 'Чужой', 'Чужой банк')"_s});
        program_ = std::make_unique<ProgramRun>(dir_);
        program_->signInAs(10);
    }

    // The program is shut down first, so that anything written while it closes is covered by the
    // check too. An update without the right users_id condition would show up here as a changed
    // row of expert 11.
    void cleanup() {
        program_.reset();
        QCOMPARE(storedValues(11, {u"areasID"_s, u"cyti"_s, u"nameOfBank"_s, u"snils"_s}),
                 (QStringList{u"3"_s, u"Чужой"_s, u"Чужой банк"_s, u"NULL"_s}));
    }

    void controls() {
        TFormGeneralDataAppend* f = open();
        QVERIFY(f);
        QCOMPARE(program_->children().last()->windowTitle(),
                 u"Дополнительные личные данные эксперта"_s);
        const QTabWidget* tabs = f->PageControl1;
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->tabText(0), u"Адрес"_s);
        QCOMPARE(tabs->tabText(1), u"Реквизиты счета"_s);
        QCOMPARE(tabs->tabText(2), u"Паспортные данные"_s);
        QCOMPARE(tabs->tabText(3), u"Место работы"_s);
        QCOMPARE(f->TabSheet1->statusTip(),
                 u"Адрес проживания, регистрации эксперта. Просмотр и редактирование"_s);
        QCOMPARE(f->Label1->text(), u"Адрес проживания:"_s);
        QCOMPARE(f->Label2->text(), u"Адрес регистрации:"_s);
        QCOMPARE(f->Label3->text(),
                 u"Просмотр и редактирование реквизитов банковского счета эксперта"_s);
        QCOMPARE(f->Label4->text(), u"СНИЛС, ИНН, паспортные данные эксперта"_s);
        QCOMPARE(f->Label5->text(), u"Место работы, должность, ученая степень эксперта"_s);

        // Every box: its label (as buddy) and its limit.
        const struct {
            QWidget* box;
            QString label;
            int limit;
        } boxes[] = {
            {f->DBComboArea, u"Муниципальное образование:"_s, 0},
            {f->Editcyti, u"Город (населенный пункт):"_s, 32},
            {f->Editstreet, u"Улица:"_s, 64},
            {f->Edithome, u"Дом:"_s, 64},
            {f->Editoffice, u"Квартира:"_s, 64},
            {f->EditareasReg, u"Муниципальное образование:"_s, 32767},
            {f->EditcityReg, u"Город (населенный пункт):"_s, 32767},
            {f->EditStreetReg, u"Улица:"_s, 32},
            {f->EdithomeReg, u"Дом:"_s, 64},
            {f->EditofficeReg, u"Квартира:"_s, 64},
            {f->EditnameOfBank, u"Банк получателя:"_s, 128},
            {f->EditrecipientsAccount, u"Счет получателя:"_s, 64},
            {f->EditKORscore, u"Корреспондентский счет:"_s, 64},
            {f->EditBIK, u"БИК:"_s, 64},
            {f->EditKPP, u"КПП:"_s, 64},
            {f->EditINNbank, u"ИНН:"_s, 64},
            {f->Editsnils, u"СНИЛС:"_s, 64},
            {f->Editinn, u"ИНН:"_s, 64},
            {f->Editdocument, u"Документ:"_s, 64},
            {f->EditseriesDoc, u"Серия документа:"_s, 64},
            {f->EditnumberDoc, u"Номер документа:"_s, 64},
            {f->EditIssuedByWhomDoc, u"Кем выдан документ:"_s, 128},
            {f->dateOfIssueDoc, u"Дата выдачи документа:"_s, 0},
            {f->EditplaceOfWork, u"Место работы:"_s, 255},
            {f->EditpostOfWork, u"Должность:"_s, 64},
            {f->ComboBoxacademicDegree, u"Ученая степень:"_s, 0},
        };
        // Labels are found by their buddy, not by name, so a box whose label lost its buddy fails
        // with the name of that box. The limit 0 stands for widgets that are not line edits and is
        // never compared; 32767 is the default of QLineEdit, meaning no limit was set.
        for (const auto& b : boxes) {
            QLabel* label = nullptr;
            for (QLabel* l : f->findChildren<QLabel*>())
                if (l->buddy() == b.box) label = l;
            QVERIFY2(label, qPrintable(b.box->objectName()));
            QCOMPARE(label->text(), b.label);
            if (auto* e = qobject_cast<QLineEdit*>(b.box)) QCOMPARE(e->maxLength(), b.limit);
        }
        QCOMPARE(f->DBComboArea->statusTip(), u"Выбор муниципального образования"_s);
        QCOMPARE(f->ComboBoxacademicDegree->statusTip(), u"Выбор ученой степени"_s);
        QCOMPARE(f->CheckBox1->text(), u"Адрес проживания совпадает с адресом регистрации"_s);
        QCOMPARE(f->CheckBox1->statusTip(), u"Если адреса совападают, установите флажок"_s);
        // The bank boxes show the expected form by an example.
        for (QLineEdit* e : {f->EditnameOfBank, f->EditrecipientsAccount, f->EditKORscore,
                             f->EditBIK, f->EditKPP, f->EditINNbank}) {
            QVERIFY(e->placeholderText().startsWith(u"Например: "_s));
            // The prefix tested above is ten characters long with its colon and blank, so mid(10)
            // is the bare example, and the hint must end with the same one.
            QVERIFY(e->statusTip().endsWith(e->placeholderText().mid(10)));
        }
        const QStringList saves{u"Сохранить адреса"_s, u"Сохранить реквизиты"_s,
                                u"Сохранить паспортные данные"_s, u"Сохранить место работы"_s};
        const QList<QPushButton*> buttons{f->BitBtn2, f->BitBtn3, f->BitBtn4, f->BitBtn5};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(buttons[i]->text(), saves[i]);
            QCOMPARE(buttons[i]->statusTip(), u"Сохранить в БД изменения"_s);
        }
        QCOMPARE(f->BitBtn1->text(), u"&Закрыть"_s);
        QCOMPARE(f->BitBtn1->statusTip(), u"Закрыть окно"_s);
        // Lists in the order of their names.
        QCOMPARE(f->DBComboArea->count(), 3);
        QCOMPARE(f->DBComboArea->itemText(0), u"Заречный район"_s);
        QCOMPARE(f->ComboBoxacademicDegree->itemText(0), u"Доктор наук"_s);
        // Focus may arrive only after events are processed, hence the retrying compare.
        QTRY_COMPARE(f->focusWidget(), f->Editcyti);
    }

    void firstOpeningMakesTheRow() {
        // Gives the expert an area of their own, which the new row has to take over. init() does
        // not undo this update, so the value stays in vex_users after this test.
        TestDb::exec(u"UPDATE vex_users SET areaID=2 WHERE id=10"_s);
        TFormGeneralDataAppend* f = open();
        QVERIFY(f);
        QCOMPARE(TestDb::scalar(u"SELECT count(*) FROM vex_users5add WHERE users_id=10"_s).toInt(),
                 1);
        // Only two of the 26 columns may be filled in a new row: the area and the issue date. The
        // other 24 must be NULL, not empty strings.
        QStringList expected(allColumns().size(), u"NULL"_s);
        expected[0] = u"2"_s;
        expected[allColumns().indexOf(u"dateOfIssueDoc"_s)] =
            QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(storedValues(10, allColumns()), expected);
        QCOMPARE(f->dateOfIssueDoc->date(), QDate::currentDate());
        QCOMPARE(f->DBComboArea->currentText(), u"Центральный район"_s);
        // An empty registration town is not the area's name.
        QVERIFY(!f->CheckBox1->isChecked());
        // The record's own query is closed again once the boxes are filled, while the two lookup
        // lists must stay open for as long as a window uses them.
        QVERIFY(!DataEM->GETSubjectsEXPadd->active());
        QVERIFY(DataEM->GETarea->active());
        QVERIFY(DataEM->academicdegree->active());
        // The next opening finds the row.
        QVERIFY(f->getRecord());
        QVERIFY(open());
        QCOMPARE(TestDb::scalar(u"SELECT count(*) FROM vex_users5add"_s).toInt(), 2);
    }

    // The check box depends on the registration town being equal to the name of the residence
    // area, which is key 3 here. In the first case the town equals the residence town and the box
    // still stays clear; in the second it is set although the streets and houses differ.
    void storedRowIsShown_data() {
        QTest::addColumn<QString>("cityReg");
        QTest::addColumn<bool>("same");
        QTest::newRow("town differs from the area") << u"Новый Город"_s << false;
        QTest::newRow("town is the area's name") << u"Заречный район"_s << true;
    }
    void storedRowIsShown() {
        QFETCH(QString, cityReg);
        QFETCH(bool, same);
        TestDb::exec(kFullRow.arg(cityReg));
        TFormGeneralDataAppend* f = open();
        QVERIFY(f);
        QCOMPARE(f->CheckBox1->isChecked(), same);
        QCOMPARE(f->DBComboArea->currentText(), u"Заречный район"_s);
        // Key 3 sits at index 0 of the sorted list, so this fails if the box gives an index in
        // place of the key.
        QCOMPARE(f->DBComboArea->keyValue().toInt(), 3);
        // The registration boxes show their stored values, not the residence ones.
        QCOMPARE(texts(addressBoxes(f)),
                 (QStringList{u"Новый Город"_s, u"Лесная"_s, u"5"_s, u"12"_s,
                              u"Центральный район"_s, cityReg, u"Садовая"_s, u"7а"_s, u"3"_s}));
        QCOMPARE(texts({f->EditnameOfBank, f->EditrecipientsAccount, f->EditKORscore, f->EditBIK,
                        f->EditKPP, f->EditINNbank}),
                 (QStringList{u"ПАО Банк"_s, u"40817 810 5 7500 1234567"_s,
                              u"30101 810 0 0000 0000609"_s, u"049706609"_s, u"213001001"_s,
                              u"7707083893"_s}));
        QCOMPARE(texts({f->Editsnils, f->Editinn, f->Editdocument, f->EditseriesDoc,
                        f->EditnumberDoc, f->EditIssuedByWhomDoc}),
                 (QStringList{u"123-456-789 01"_s, u"212345678901"_s, u"Паспорт"_s, u"97 05"_s,
                              u"123456"_s, u"Отделом УФМС"_s}));
        QCOMPARE(f->dateOfIssueDoc->date(), QDate(2015, 6, 30));
        QCOMPARE(texts({f->EditplaceOfWork, f->EditpostOfWork}),
                 (QStringList{u"Школа № 1"_s, u"Учитель"_s}));
        QCOMPARE(f->ComboBoxacademicDegree->currentText(), u"Доктор наук"_s);
        QCOMPARE(TestDb::scalar(u"SELECT count(*) FROM vex_users5add"_s).toInt(), 2);
    }

    void missingDateShowsToday() {
        TestDb::exec(kFullRow.arg(u"x"_s));
        // NULLs in a row that already exists, unlike the first opening, where the program fills
        // the date itself. The lists then have nothing selected, index -1, and must not fall back
        // to their first entry.
        TestDb::exec(
            u"UPDATE vex_users5add SET dateOfIssueDoc=NULL, academicDegreeID=NULL, "
            "areasID=NULL WHERE users_id=10"_s);
        TFormGeneralDataAppend* f = open();
        QVERIFY(f);
        QCOMPARE(f->dateOfIssueDoc->date(), QDate::currentDate());
        QCOMPARE(f->DBComboArea->currentIndex(), -1);
        QCOMPARE(f->ComboBoxacademicDegree->currentIndex(), -1);
        // Today is written only when the document tab is saved.
        QCOMPARE(storedValues(10, {u"dateOfIssueDoc"_s}), QStringList{u"NULL"_s});
        // Nothing was edited, yet the date shown is written: a save takes what the boxes show, and
        // a date box cannot show an empty value.
        f->BitBtn4->click();
        QCOMPARE(storedValues(10, {u"dateOfIssueDoc"_s}),
                 QStringList{QDate::currentDate().toString(Qt::ISODate)});
    }

    void mirroring() {
        // The town equals the area's name, so the window opens with mirroring already on.
        TestDb::exec(kFullRow.arg(u"Заречный район"_s));
        TFormGeneralDataAppend* f = open();
        QVERIFY(f);
        QVERIFY(f->CheckBox1->isChecked());
        f->Editcyti->clear();
        f->Editcyti->setFocus();
        QTest::keyClicks(f->Editcyti, u"Town 7"_s);  // every keystroke is copied
        QCOMPARE(f->EditcityReg->text(), u"Town 7"_s);
        f->Editstreet->setText(u"Мира"_s);
        f->Edithome->setText(u"1"_s);
        f->Editoffice->setText(u"2"_s);
        // The registration area is still the stored one, since the residence area has not been
        // touched: a change copies its own box and not the whole address.
        QCOMPARE(texts(registration(f)),
                 (QStringList{u"Центральный район"_s, u"Town 7"_s, u"Мира"_s, u"1"_s, u"2"_s}));
        choose(f->DBComboArea, u"Новый Город"_s);
        // The copy of the area may come a little after the choice, so the compare retries.
        QTRY_COMPARE(f->EditareasReg->text(), u"Новый Город"_s);
        QCOMPARE(f->DBComboArea->keyValue().toInt(), 1);
        // Unchecked: the registration boxes are emptied and follow nothing.
        f->CheckBox1->click();
        QCOMPARE(texts(registration(f)), QStringList(5, QString()));
        f->Editcyti->setText(u"Другой"_s);
        choose(f->DBComboArea, u"Заречный район"_s);
        // Gives a late copy of the area time to arrive. Without the wait the next check could pass
        // before a wrong copy is made.
        QTest::qWait(20);
        QCOMPARE(texts(registration(f)), QStringList(5, QString()));
        // Checked again: the residence values, the area by its name.
        f->CheckBox1->click();
        QCOMPARE(texts(registration(f)),
                 (QStringList{u"Заречный район"_s, u"Другой"_s, u"Мира"_s, u"1"_s, u"2"_s}));
        // The registration boxes stay editable; a later residence change overwrites its match.
        f->EdithomeReg->setText(u"99"_s);
        f->Edithome->setText(u"3"_s);
        QCOMPARE(f->EdithomeReg->text(), u"3"_s);
        // A street typed within its box's limit reaches the narrower registration box whole.
        const QString street = QString(60, u'с');
        f->Editstreet->setText(street);
        QCOMPARE(f->EditStreetReg->text(), street);
        // Off and on again: the first click empties the registration boxes, the second copies them
        // all at once. That is a different moment of copying from the one while typing, and it
        // must keep the 60 characters too.
        f->CheckBox1->click();
        f->CheckBox1->click();
        QCOMPARE(f->EditStreetReg->text(), street);
        f->BitBtn2->click();
        QCOMPARE(storedValues(10, {u"street"_s, u"streetReg"_s}), (QStringList{street, street}));
    }

    // Saving one tab writes its columns and leaves the other tabs' columns as they were, even
    // when their boxes were edited too.
    void eachTabSavesItsOwnColumns_data() {
        QTest::addColumn<int>("tab");
        QTest::newRow("address") << 0;
        QTest::newRow("bank") << 1;
        QTest::newRow("document") << 2;
        QTest::newRow("workplace") << 3;
    }
    void eachTabSavesItsOwnColumns() {
        QFETCH(int, tab);
        TestDb::exec(kFullRow.arg(u"Заречный район"_s));
        const QStringList before = storedValues(10, allColumns());
        TFormGeneralDataAppend* f = open();
        QVERIFY(f);
        // The stored town matches the area, so the box starts checked. It has to be cleared before
        // the new values go in, or the residence texts would be mirrored and the registration
        // boxes emptied afterwards.
        f->CheckBox1->setChecked(false);
        // New values in every box of every tab: blanks, quotes and SQL stay as typed.
        const QString quoted = u"  ООО \"Ромашка\" 'Л'); DROP TABLE vex_users5add; -- "_s;
        choose(f->DBComboArea, u"Новый Город"_s);
        const QList<QLineEdit*> address = addressBoxes(f);
        for (int i = 0; i < address.size(); ++i) address[i]->setText(u"адрес %1 "_s.arg(i));
        f->EditnameOfBank->setText(quoted);
        f->EditrecipientsAccount->setText(u"40817 810 0 0000 0000001"_s);
        for (QLineEdit* e : {f->EditKORscore, f->EditBIK, f->EditKPP, f->EditINNbank})
            e->setText(e->objectName());
        // The backslash and the n are two separate characters. They must come back as two, not as
        // a line break made by SQL escaping.
        for (QLineEdit* e : {f->Editsnils, f->Editinn, f->Editdocument, f->EditseriesDoc,
                             f->EditnumberDoc, f->EditIssuedByWhomDoc})
            e->setText(e->objectName() + u" \\n '"_s);
        f->dateOfIssueDoc->setDate(QDate(2020, 2, 29));
        f->EditplaceOfWork->setText(quoted);
        f->EditpostOfWork->setText(u"Методист"_s);
        choose(f->ComboBoxacademicDegree, u"Кандидат наук"_s);

        // Button i saves tab i; the tab numbers of the data rows index this list, changed[] and
        // columns[] alike.
        const QList<QPushButton*> saves{f->BitBtn2, f->BitBtn3, f->BitBtn4, f->BitBtn5};
        saves[tab]->click();
        QCOMPARE(screen().texts(), QStringList{kSaved});
        QCOMPARE(screen().boxes().first().kind, Dialogs::Kind::Information);

        // Each entry runs parallel to the column list of its tab. The address one is the key of
        // the chosen area followed by the nine texts, ten values for ten columns.
        const QStringList changed[] = {
            QStringList{u"1"_s} + texts(address),
            {quoted, u"40817 810 0 0000 0000001"_s, u"EditKORscore"_s, u"EditBIK"_s, u"EditKPP"_s,
             u"EditINNbank"_s},
            {u"Editsnils \\n '"_s, u"Editinn \\n '"_s, u"Editdocument \\n '"_s,
             u"EditseriesDoc \\n '"_s, u"EditnumberDoc \\n '"_s, u"EditIssuedByWhomDoc \\n '"_s,
             u"2020-02-29"_s},
            {quoted, u"Методист"_s, u"1"_s},
        };
        const QStringList columns[] = {kAddress, kBank, kDocument, kWork};
        // Starts from the old row and replaces only the saved tab's entries. For tab 3 these are
        // positions 23 to 25, the last going from 2 to 1; every edit made on the other three tabs
        // must be missing from the row.
        QStringList expected = before;
        for (int i = 0; i < columns[tab].size(); ++i)
            expected[allColumns().indexOf(columns[tab][i])] = changed[tab][i];
        QCOMPARE(storedValues(10, allColumns()), expected);
    }

    // A refused update is told with the tab's text; the row and the boxes stay as they were.
    void failedSave_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("message");
        QTest::newRow("address") << 0 << u"При сохранении адресов возникла ошибка"_s;
        QTest::newRow("bank") << 1 << u"При сохранении реквизитов банка возникла ошибка"_s;
        QTest::newRow("document") << 2 << u"При сохранении паспортных данных возникла ошибка"_s;
        QTest::newRow("workplace") << 3 << u"При сохранении места работы возникла ошибка"_s;
    }
    void failedSave() {
        QFETCH(int, tab);
        QFETCH(QString, message);
        TestDb::exec(kFullRow.arg(u"Заречный район"_s));
        const QStringList before = storedValues(10, allColumns());
        TFormGeneralDataAppend* f = open();
        QVERIFY(f);
        const QList<QLineEdit*> firsts{f->Editcyti, f->EditnameOfBank, f->Editsnils,
                                       f->EditplaceOfWork};
        firsts[tab]->setText(u"новое"_s);
        // Set only after the window is open, so that it meets nothing but the save. It makes the
        // server itself refuse the update, whatever the values are.
        TestDb::exec(
            u"CREATE TRIGGER refuse BEFORE UPDATE ON vex_users5add FOR EACH ROW "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"_s);
        const QList<QPushButton*> saves{f->BitBtn2, f->BitBtn3, f->BitBtn4, f->BitBtn5};
        saves[tab]->click();
        // Dropped before the checks, because a failing QCOMPARE returns at once and would leave
        // the trigger in place for the tests that follow.
        TestDb::exec(u"DROP TRIGGER refuse"_s);
        QCOMPARE(screen().texts(), QStringList{message});
        QCOMPARE(screen().boxes().first().kind, Dialogs::Kind::Error);
        QCOMPARE(storedValues(10, allColumns()), before);
        // The typed text must survive the error, as the second click saves it without typing it
        // again.
        QCOMPARE(firsts[tab]->text(), u"новое"_s);
        // The window stays and the next try is written.
        saves[tab]->click();
        // Only the last message is compared: the error from the first click is still in the list.
        QCOMPARE(screen().texts().last(), kSaved);
    }

    void textLongerThanItsColumnIsRefused() {
        TestDb::exec(kFullRow.arg(u"Заречный район"_s));
        const QStringList before = storedValues(10, allColumns());
        TFormGeneralDataAppend* f = open();
        QVERIFY(f);
        f->Editcyti->setText(u"Другой город"_s);
        // One character too many in one column must refuse the whole update, so the new town,
        // which would fit, is not written either. With 128 characters both go in.
        f->EditareasReg->setText(QString(129, u'ж'));  // the box has no limit, the column 128
        f->BitBtn2->click();
        QCOMPARE(screen().texts(), QStringList{u"При сохранении адресов возникла ошибка"_s});
        QCOMPARE(storedValues(10, allColumns()), before);
        f->EditareasReg->setText(QString(128, u'ж'));
        f->BitBtn2->click();
        QCOMPARE(screen().texts().last(), kSaved);
        QCOMPARE(storedValues(10, {u"areasReg"_s, u"cyti"_s}),
                 (QStringList{QString(128, u'ж'), u"Другой город"_s}));
    }

    // Values written by the web system may be longer than a box takes from the keyboard; they are
    // shown whole and a save of their tab keeps them whole.
    void longStoredTextsStayWhole() {
        TestDb::exec(kFullRow.arg(u"Заречный район"_s));
        const QString longest = QString(128, u'д');
        // Each text is longer than its box allows: 128 against 32 or 64, 300 against 255, 100
        // against 64. They are bound as parameters straight into the table, past the window.
        TestDb::exec(
            u"UPDATE vex_users5add SET cyti=?, street=?, streetReg=?, placeOfWork=?, "
            "postOfWork=? WHERE users_id=10"_s,
            {longest, longest, longest, QString(300, u'ш'), QString(100, u'у')});
        const QStringList before = storedValues(10, allColumns());
        TFormGeneralDataAppend* f = open();
        QVERIFY(f);
        QCOMPARE(f->Editcyti->text(), longest);
        QCOMPARE(f->EditStreetReg->text(), longest);
        QCOMPARE(f->EditplaceOfWork->text().size(), 300);
        f->BitBtn2->click();
        f->BitBtn5->click();
        QCOMPARE(screen().texts(), QStringList(2, kSaved));
        // The stored town matches the area, so mirroring is on, yet the two addresses differ. An
        // unchanged row shows both that no text was cut and that saving does not copy the
        // residence over the registration.
        QCOMPARE(storedValues(10, allColumns()), before);
        // Typing still cannot make such a value longer.
        f->EditpostOfWork->setFocus();
        // Moves the cursor to the end with nothing selected. Typing over a selection would replace
        // the text and make it shorter, which is not what is tested.
        f->EditpostOfWork->end(false);
        QTest::keyClicks(f->EditpostOfWork, u"more"_s);
        QCOMPARE(f->EditpostOfWork->text(), QString(100, u'у'));
    }

    void everyChoiceOpensAnotherWindow() {
        // No row was prepared, so the first opening makes it and the second finds it.
        TFormGeneralDataAppend* first = open();
        TFormGeneralDataAppend* second = open();
        QVERIFY(first && second && first != second);
        // The global pointer follows the newest window. When that window closes it becomes null
        // and does not go back to the older one, which is still open.
        QCOMPARE(FormGeneralDataAppend, second);
        // A QPointer turns null when its object is deleted. The deletion may come after the click
        // returns, so the check on it retries.
        QPointer<QMdiSubWindow> child = program_->children().last();
        second->BitBtn1->click();
        QTRY_VERIFY(child.isNull());
        QCOMPARE(FormGeneralDataAppend, nullptr);
        // The other window keeps its lists and still saves the area it shows.
        QVERIFY(DataEM->GETarea->active());
        QCOMPARE(first->DBComboArea->count(), 3);
        QCOMPARE(first->DBComboArea->currentText(), u"Центральный район"_s);
        first->BitBtn2->click();
        QCOMPARE(screen().texts(), QStringList{kSaved});
        QCOMPARE(storedValues(10, {u"areasID"_s}), QStringList{u"2"_s});
        // Closing the last one puts the shared lists away.
        first->BitBtn1->click();
        QTRY_COMPARE(program_->children().size(), 0);
        // With the last window gone nobody uses the lists, so both must be closed.
        QVERIFY(!DataEM->GETarea->active());
        QVERIFY(!DataEM->academicdegree->active());
    }

    void noConnectionOpensNothing() {
        // Takes the data module down under a running program. The handler must then stop with a
        // single message and add no child window, which open() reports as nullptr; init() builds a
        // new run for the next test.
        DataEM->DataModuleDestroy();
        QCOMPARE(open(), nullptr);
        QCOMPARE(screen().texts(), QStringList{notConnectedText()});
        QCOMPARE(FormGeneralDataAppend, nullptr);
    }
};

// Supplies main() with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestGeneralDataAppend)
#include "tst_generaldataappend.moc"
