// The personal data dialog against the real test database: filling, colouring while typing, the
// check before closing, the save with normalised names and the phone, and cancelling.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ProfileFixture.h"
#include "ProgramRun.h"
#include "data/ADataEM.h"
#include "platform/Application.h"
#include "profile/UnitGeneralData.h"

using namespace Qt::StringLiterals;

namespace {

// The tests compare the whole list of box texts with this one, so an additional box fails them
// too.
const QString kUpdated = u"Данные обновлены."_s;

struct Row {
    QString surname, name, patronymic, phone;
};

// Reads the row straight from the database, past the program's own datasets. A NULL comes back as
// a null text, which compares equal to an empty one, so a test that must tell them apart asks with
// IS NULL.
Row stored(int id) {
    const QString where = u" FROM vex_users WHERE id=%1"_s.arg(id);
    return {TestDb::scalar(u"SELECT surname"_s + where).toString(),
            TestDb::scalar(u"SELECT name"_s + where).toString(),
            TestDb::scalar(u"SELECT patronymic"_s + where).toString(),
            TestDb::scalar(u"SELECT phone"_s + where).toString()};
}

// Both colours count: a box with a red ground and its old black text is not marked as the dialog
// marks it.
bool isRed(const QLineEdit* e) {
    return e->palette().color(QPalette::Base) == QColor(Qt::red) &&
           e->palette().color(QPalette::Text) == QColor(Qt::white);
}
// More than the negation of isRed(): a box with just one of the two colours changed is neither red
// nor white, and the tests catch it by asking both.
bool isWhite(const QLineEdit* e) {
    return e->palette().color(QPalette::Base) == QColor(Qt::white) &&
           e->palette().color(QPalette::Text) == QColor(Qt::black);
}

}  // namespace

// Each test and each data row starts from the same accounts and a new sign-in, made by init().
// Controls and colours are tested on a form built directly; what reaches the database goes through
// run(), which opens the dialog by the program's menu command.
class TestGeneralData : public QObject {
    Q_OBJECT

  private:
    // Declared before program_, which is given this folder, so it is destroyed after it.
    QTemporaryDir dir_;
    std::unique_ptr<ProgramRun> program_;
    // Usable between init() and cleanup(), while program_ exists.
    ScreenScript& screen() { return program_->screen; }

    // Runs the menu command; `answer` plays the person at the dialog.
    void run(const std::function<int(TFormGeneralData&)>& answer) {
        // The answer has to be in place before the menu command, as the dialog opens inside that
        // call. The cast to a reference throws if another dialog appears, so the answer never
        // works on a wrong form.
        screen().answer(
            [answer](QDialog& d) { return answer(dynamic_cast<TFormGeneralData&>(d)); });
        runGuarded([this] { program_->main().N102Click(); });
    }

    // Types into the boxes as given (a null text leaves a box alone) and presses "Сохранить".
    static int typeAndSave(TFormGeneralData& f, const QString& surname, const QString& name,
                           const QString& patronymic) {
        // Null and empty differ here: QString() leaves the stored text in the box, while u""_s
        // empties it, as the row "name empty" does.
        if (!surname.isNull()) f.Editsurname->setText(surname);
        if (!name.isNull()) f.Editname->setText(name);
        if (!patronymic.isNull()) f.Editpatronymic->setText(patronymic);
        // The button may be off after the last change: confirm as it would, to reach the check.
        if (f.BitBtn1->isEnabled())
            f.BitBtn1->click();
        else
            f.accept();
        // The result that the dialog itself has set, so the caller hands on what the click led to
        // and not a fixed code.
        return f.result();
    }

  private Q_SLOTS:
    void initTestCase() {
        // Set before any window is built, so that the machine's own locale plays no part in the
        // tests.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        TestDb::resetSchema();
    }

    void init() {
        // The accounts have fixed ids, so the old rows go before the new ones come; this also
        // undoes what the previous test saved.
        TestDb::exec(u"DELETE FROM vex_users"_s);
        insertExperts();
        program_ = std::make_unique<ProgramRun>(dir_);
        // Signs in as the expert of the fixture, so the account has to be inserted before this.
        program_->signInAs(10);
    }

    // Ends the program, with its script of dialogs and boxes, before the next init() replaces the
    // accounts under it.
    void cleanup() { program_.reset(); }

    // The rule behind the rows: blanks at both ends go, all letters become small, then the first
    // character and the one after the first hyphen become capital. A later hyphen or a blank
    // inside starts no new capital.
    void ucfirst_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("double surname") << u"иВАНОВА-пЕТРОВА"_s << u"Иванова-Петрова"_s;
        QTest::newRow("first hyphen only") << u"анна-мария-луиза"_s << u"Анна-Мария-луиза"_s;
        QTest::newRow("blanks around") << u"  петров \t"_s << u"Петров"_s;
        QTest::newRow("capitals") << u"ПЕТРОВ"_s << u"Петров"_s;
        QTest::newRow("mixed case") << u"пЕтРоВ"_s << u"Петров"_s;
        QTest::newRow("yo") << u"ёЛКИН"_s << u"Ёлкин"_s;
        QTest::newRow("blank inside") << u"анна МАРИЯ"_s << u"Анна мария"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blanks only") << u"   "_s << QString();
        QTest::newRow("one letter") << u"я"_s << u"Я"_s;
        // The first character is the hyphen itself, which has no capital; the letter after it gets
        // one as the letter behind the first hyphen.
        QTest::newRow("hyphen first") << u"-анна"_s << u"-Анна"_s;
        // In this row and the next nothing follows the hyphen, so there is no letter to raise and
        // the text has to come back without reading past its end.
        QTest::newRow("hyphen last") << u"анна-"_s << u"Анна-"_s;
        QTest::newRow("hyphen alone") << u"-"_s << u"-"_s;
        QTest::newRow("digit first") << u"2ПЕТРОВ"_s << u"2петров"_s;
        QTest::newRow("latin") << u"mcDONALD-o'NEIL"_s << u"Mcdonald-O'neil"_s;
    }
    void ucfirst() {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(TDataEM::my_ucfirst(text), result);
    }

    // One ASCII letter, A to Z or a to z, anywhere in the text is enough for true; digits, blanks
    // and signs do not count.
    void latinLetters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("latin");
        QTest::newRow("cyrillic") << u"Иванова-Петрова"_s << false;
        QTest::newRow("latin o hidden") << u"Петрoв"_s << true;  // the o is Latin
        QTest::newRow("latin C first") << u"Cидоров"_s << true;  // the C is Latin
        // This row and the next are the outer ends of the two letter ranges, which have to be
        // included.
        QTest::newRow("A") << u"A"_s << true;
        QTest::newRow("z") << u"z"_s << true;
        QTest::newRow("digits and signs") << u"Петров 2-й, (ст.)"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("non-ASCII Latin") << u"Müller"_s << true;  // M, l, e, r are ASCII
        // Latin letters outside ASCII are not looked for, so a text made of them alone passes.
        QTest::newRow("only non-ASCII Latin") << u"äöüß"_s << false;
        // The four characters directly before A, after Z, before a and after z: a range one
        // character too wide would report them.
        QTest::newRow("next to the range") << u"@[`{"_s << false;
    }
    void latinLetters() {
        QFETCH(QString, text);
        QFETCH(bool, latin);
        // True means that a Latin letter was found, so here true is the bad case, for which the
        // dialog refuses the name.
        QCOMPARE(TFormGeneralData::checkCyr(text), latin);
    }

    void controls() {
        TFormGeneralData f;
        QCOMPARE(f.windowTitle(),
                 u"Редактирование основных личных данных муниципального эксперта"_s);
        // Pairs each label with the widget it belongs to, so that a label swapped with another
        // shows up in the text or in the buddy.
        const struct {
            QLabel* label;
            QWidget* box;
            QString text;
        } labels[] = {
            {f.Label1, f.Editsurname, u"Фамилия:"_s},
            {f.Label2, f.Editname, u"Имя:"_s},
            {f.Label3, f.Editpatronymic, u"Отчество:"_s},
            {f.Label4, f.LabelEmail, u"E-Mail (Логин):"_s},
            {f.Label5, f.EditPhone,
             u"№ сотового телефона (На выбор:\nличный, любой другой контактный):"_s},
        };
        for (const auto& l : labels) {
            QCOMPARE(l.label->text(), l.text);
            QCOMPARE(l.label->buddy(), l.box);
        }
        QCOMPARE(f.Editsurname->statusTip(),
                 u"Введите свою фамилию на кириллице (русской раскладке клавиатуры). Латиница и "
                 "цифры не допустимы. Разрешено использование дефиса"_s);
        QCOMPARE(f.Editsurname->placeholderText(),
                 u"Введите свою фамилию на кириллице - русской раскладке клавиатуры"_s);
        QCOMPARE(f.Editname->statusTip(),
                 u"Введите своё имя на кириллице - русской раскладке клавиатуры. Латиница и цифры "
                 "не допустимы. Разрешено использование дефиса"_s);
        QCOMPARE(f.Editname->placeholderText(),
                 u"Введите своё имя на кириллице - русской раскладке клавиатуры"_s);
        QCOMPARE(f.Editpatronymic->placeholderText(),
                 u"Введите своё отчество на кириллице - русской раскладке клавиатуры"_s);
        QCOMPARE(f.EditPhone->statusTip(),
                 u"Введите номер телефона (10 последних цифр номера телефона)"_s);
        QCOMPARE(f.EditPhone->placeholderText(), u"10 последних цифр номера телефона"_s);
        QVERIFY(f.LabelEmail->font().bold());
        QCOMPARE(f.BitBtn1->text(), u"Сохранить"_s);
        QCOMPARE(f.BitBtn1->statusTip(), u"Сохранить в БД внесенные изменения"_s);
        QCOMPARE(f.BitBtn2->text(), u"Отмена"_s);
        QCOMPARE(f.BitBtn2->statusTip(), u"Отмена"_s);
        // The label holds rich text; the tags are cut out so that the words alone are compared.
        QCOMPARE(f.Label6->text().remove(QRegularExpression(u"<[^>]*>"_s)),
                 u"Примечание: Символом * Обозначены обязательные для ввода поля"_s);
        // Looked up by object name, so the three labels have to keep these names.
        QCOMPARE(f.findChildren<QLabel*>(QRegularExpression(u"^Label[789]$"_s)).size(), 3);
        for (QLineEdit* e : {f.Editsurname, f.Editname, f.Editpatronymic, f.EditPhone})
            QCOMPARE(e->cursor().shape(), Qt::PointingHandCursor);

        // A name longer than 64 characters cannot be typed; the phone takes ten digits only.
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Puts the cursor into the surname box. The focus may arrive with a later event, so the
        // next check tries again for a while.
        f.FormShow();
        QTRY_COMPARE(QApplication::focusWidget(), f.Editsurname);
        // Types 70 characters by key events; the last six have to be dropped.
        QTest::keyClicks(f.Editsurname, QString(70, u'x'));
        QCOMPARE(f.Editsurname->text().size(), 64);
        f.EditPhone->setFocus();
        // Moves the cursor to the start without selecting anything, so that the digits fill the
        // mask from its first free place.
        f.EditPhone->home(false);
        // The mask refuses the letter and the hyphen. Of the thirteen digits left, the first ten,
        // 8912345678, fill the places, and the final 9, 0 and 1 find no room.
        QTest::keyClicks(f.EditPhone, u"8a9-12345678901"_s);
        QCOMPARE(f.EditPhone->text(), u"(+7)8912345678"_s);
        QCOMPARE(f.EditPhone->displayText(), u"(+7)8912345678"_s);
        f.EditPhone->clear();
        // The underscores are shown for free places and are not part of the phone. A cleared phone
        // is therefore the bare prefix "(+7)" and not an empty text, which is also what gets
        // saved.
        QCOMPARE(f.EditPhone->displayText(), u"(+7)__________"_s);
        QCOMPARE(f.phone(), u"(+7)"_s);
    }

    // The box's own text decides its colour and, as the last change, the button.
    void colouring_data() {
        // Three outcomes: a Latin letter makes the box red and turns the button off, other text
        // leaves it white with the button on, and an empty box is white with the button off.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("red");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("cyrillic") << u"Петров"_s << false << true;
        QTest::newRow("latin o inside") << u"Пeтров"_s << true << false;
        QTest::newRow("latin first, cyrillic last") << u"Zахаров"_s << true << false;
        // A digit is accepted, although the box's hint speaks against it: the colour depends on
        // Latin letters alone.
        QTest::newRow("digit") << u"Петров2"_s << false << true;
        QTest::newRow("blanks only") << u"  "_s << false << true;  // untrimmed while typing
        QTest::newRow("empty") << QString() << false << false;
    }
    void colouring() {
        QFETCH(QString, text);
        QFETCH(bool, red);
        QFETCH(bool, enabled);
        TFormGeneralData f;
        for (QLineEdit* box : {f.Editsurname, f.Editname, f.Editpatronymic}) {
            // A first text makes the next one a real change. The boxes start empty, and setting an
            // empty text on an empty box sends no change signal, so the row "empty" would test
            // nothing. It also turns the button on again after the box before.
            box->setText(u"Начало"_s);
            box->setText(text);
            QCOMPARE(isRed(box), red);
            QCOMPARE(isWhite(box), !red);
            QCOMPARE(f.BitBtn1->isEnabled(), enabled);
        }
    }

    // Shows that the button follows the box changed last and not the state of all three, so an
    // enabled button does not mean that the names are good; the check before closing is what keeps
    // a bad name out.
    void lastChangedBoxDecides() {
        TFormGeneralData f;
        f.Editsurname->setText(u"Ivanova"_s);
        QVERIFY(!f.BitBtn1->isEnabled());
        f.Editname->setText(u"Елена"_s);  // a good name enables the button, the surname stays red
        QVERIFY(f.BitBtn1->isEnabled());
        QVERIFY(isRed(f.Editsurname));
        QVERIFY(isWhite(f.Editname));
        f.Editname->clear();  // emptied: white, button off until another change
        QVERIFY(isWhite(f.Editname));
        QVERIFY(!f.BitBtn1->isEnabled());
        f.Editpatronymic->setText(u"Викторовна"_s);
        QVERIFY(f.BitBtn1->isEnabled());
        // The check before closing still finds the Latin surname.
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // The click goes through because the patronymic was changed last and is good.
        f.BitBtn1->click();
        // The name is empty as well by now, yet there is one message: the surname is checked
        // first, and the check stops at its first failure.
        QCOMPARE(program_->screen.texts(),
                 QStringList{u"В фамилии используются недопустимые символы"_s});
        QVERIFY(f.isVisible());
    }

    void storedValuesAreShownAndColoured() {
        // One letter of this surname is Latin. The database takes it, so the dialog has to mark it
        // on filling, before anything is typed.
        TestDb::exec(
            u"UPDATE vex_users SET surname='Ивaнова', patronymic=NULL, phone='(+7)9001234567' "
            "WHERE id=10"_s);
        // The values are carried out of the dialog and compared after run(), since QCOMPARE
        // returns without a value and cannot stand in an answer that returns an int.
        QString email, phone, patronymic;
        // The two colour flags start with the opposite of what is expected, so a dialog that never
        // opened would fail the test.
        bool surnameRed = false, nameRed = true, enabled = true;
        run([&](TFormGeneralData& f) {
            email = f.LabelEmail->text();
            phone = f.EditPhone->text();
            patronymic = f.Editpatronymic->text();
            surnameRed = isRed(f.Editsurname);
            nameRed = isRed(f.Editname);
            enabled = f.BitBtn1->isEnabled();
            return int(QDialog::Rejected);
        });
        QCOMPARE(email, u"expert@test.ru"_s);
        QCOMPARE(phone, u"(+7)9001234567"_s);
        QCOMPARE(patronymic, QString());
        QVERIFY(surnameRed);
        QVERIFY(!nameRed);
        // The name was filled last (an empty patronymic changes nothing), so the button is on.
        QVERIFY(enabled);
        QVERIFY(screen().texts().isEmpty());
        // The dataset that fills the dialog has to be closed again after a cancelled dialog too.
        QVERIFY(!DataEM->GeneralData->active());
    }

    // Phones written by other programs come in other forms; the box shows their last ten digits,
    // and saving the names stores the phone exactly as it was when its box was not touched.
    void storedPhoneKeepsItsNumber_data() {
        QTest::addColumn<QString>("storedPhone");
        QTest::addColumn<QString>("shown");
        QTest::newRow("+7 and groups") << u"+7 (912) 345-67-80"_s << u"(+7)9123456780"_s;
        QTest::newRow("8 and digits") << u"89123456780"_s << u"(+7)9123456780"_s;
        QTest::newRow("8 and groups") << u"8 912 345-67-80"_s << u"(+7)9123456780"_s;
        // The digits of the extension do not belong to the number: the last ten of all the digits
        // here would be 2345678012.
        QTest::newRow("extension") << u"+7 912 345-67-80 доб. 12"_s << u"(+7)9123456780"_s;
        QTest::newRow("ten digits") << u"9123456780"_s << u"(+7)9123456780"_s;
        // There are exactly ten digits, so the leading 7 is part of the number and not the country
        // code.
        QTest::newRow("ten digits, 7 first") << u"7012345678"_s << u"(+7)7012345678"_s;
        QTest::newRow("as the box stores it") << u"(+7)9123456780"_s << u"(+7)9123456780"_s;
        // Fewer than ten digits are shown as they are. The 7 of the prefix must not slip in among
        // them, which would give (+7)7912345.
        QTest::newRow("part of a number") << u"(+7)912345"_s << u"(+7)912345"_s;
        QTest::newRow("none") << u"(+7)"_s << u"(+7)"_s;
        // An empty text and NULL look the same in the box, but saving has to leave each as it was.
        QTest::newRow("empty text") << u""_s << u"(+7)"_s;
        QTest::newRow("NULL") << QString() << u"(+7)"_s;
    }
    void storedPhoneKeepsItsNumber() {
        QFETCH(QString, storedPhone);
        QFETCH(QString, shown);
        // A null text stands for SQL NULL and is bound as an empty QVariant; the row "empty text"
        // stores a real empty text.
        TestDb::exec(u"UPDATE vex_users SET phone=? WHERE id=10"_s,
                     {storedPhone.isNull() ? QVariant() : QVariant(storedPhone)});
        QString phone;
        run([&](TFormGeneralData& f) {
            phone = f.EditPhone->text();
            // Three null texts leave the names alone, and the phone box is not touched either, so
            // this saves the dialog just as it was filled.
            return typeAndSave(f, QString(), QString(), QString());
        });
        QCOMPARE(phone, shown);
        QCOMPARE(screen().texts(), QStringList{kUpdated});
        QCOMPARE(stored(10).phone, storedPhone);
        // stored() gives texts that compare equal for NULL and for an empty text, so the database
        // is asked which of them it holds.
        QCOMPARE(TestDb::scalar(u"SELECT phone IS NULL FROM vex_users WHERE id=10"_s).toInt(),
                 storedPhone.isNull() ? 1 : 0);
    }

    // A phone the expert types or clears replaces the stored one, in the box's form.
    void typedPhoneReplacesTheStoredOne_data() {
        QTest::addColumn<QString>("storedPhone");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("another number")
            << u"+7 (912) 345-67-80"_s << u"9001112233"_s << u"(+7)9001112233"_s;
        // Clearing counts as a change: the old number is not kept, and the bare prefix is stored,
        // neither an empty text nor NULL.
        QTest::newRow("cleared") << u"+7 912 345-67-80 доб. 12"_s << QString() << u"(+7)"_s;
        QTest::newRow("typed over NULL") << QString() << u"9001112233"_s << u"(+7)9001112233"_s;
    }
    void typedPhoneReplacesTheStoredOne() {
        QFETCH(QString, storedPhone);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        TestDb::exec(u"UPDATE vex_users SET phone=? WHERE id=10"_s,
                     {storedPhone.isNull() ? QVariant() : QVariant(storedPhone)});
        run([&](TFormGeneralData& f) {
            // Empties the box and goes to its first free place, then types as a person would,
            // through the mask. In the row "cleared" there is nothing to type, and clearing alone
            // has to count as the change.
            f.EditPhone->clear();
            f.EditPhone->setFocus();
            f.EditPhone->home(false);
            QTest::keyClicks(f.EditPhone, typed);
            return typeAndSave(f, QString(), QString(), QString());
        });
        QCOMPARE(screen().texts(), QStringList{kUpdated});
        QCOMPARE(stored(10).phone, saved);
    }

    // Each failure is told, its box gets the focus, the dialog stays open and nothing is written.
    void checkBeforeClosing_data() {
        // The order of the checks is surname, name, patronymic, each first for being empty and
        // then for Latin letters. Some rows carry a second fault further on, such as the Latin
        // name "Ivan" behind an empty surname, to show that the first fault alone is told.
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("patronymic");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // Blanks alone count as empty in this check, although they leave the button on while
        // typing.
        QTest::newRow("surname empty")
            << u"  "_s << u"Ivan"_s << QString() << u"Не введена фамилия"_s << u"Editsurname"_s;
        QTest::newRow("surname latin")
            << u"Пeтров"_s << QString() << QString()
            << u"В фамилии используются недопустимые символы"_s << u"Editsurname"_s;
        // An empty text and not a null one, so that typeAndSave() really empties the box.
        QTest::newRow("name empty")
            << u"Петров"_s << u""_s << u"Ivanovich"_s << u"Не введено имя"_s << u"Editname"_s;
        QTest::newRow("name latin")
            << u"Петров"_s << u"Иvan"_s << QString()
            << u"В имени используются недопустимые символы"_s << u"Editname"_s;
        QTest::newRow("patronymic empty") << u"Петров"_s << u"Пётр"_s << u" "_s
                                          << u"Не введено отчество"_s << u"Editpatronymic"_s;
        QTest::newRow("patronymic latin")
            << u"Петров"_s << u"Пётр"_s << u"Петрович-Jr"_s
            << u"В отчестве используются недопустимые символы"_s << u"Editpatronymic"_s;
    }
    void checkBeforeClosing() {
        QFETCH(QString, surname);
        QFETCH(QString, name);
        QFETCH(QString, patronymic);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // Taken before the dialog opens, to compare with the row after the refused save.
        const Row before = stored(10);
        QString focused;
        bool visible = false;
        run([&](TFormGeneralData& f) {
            f.show();
            // QVERIFY cannot be used in an answer that returns an int. Giving up here leaves no
            // message behind, and the comparison after run() then fails.
            if (!QTest::qWaitForWindowExposed(&f)) return int(QDialog::Rejected);
            // Moves the focus away from the name boxes, so that finding it in the faulty one shows
            // that the check put it there.
            f.BitBtn2->setFocus();
            const int result = typeAndSave(f, surname, name, patronymic);
            // Read while the dialog is still open, as the focus is gone afterwards; without any
            // focus the name stays empty and the comparison fails.
            focused =
                QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            visible = f.isVisible();
            return result;
        });
        QCOMPARE(screen().texts(), QStringList{message});
        QCOMPARE(screen().boxes().first().kind, Dialogs::Kind::Error);
        QCOMPARE(focused, focus);
        QVERIFY(visible);
        const Row after = stored(10);
        QCOMPARE(after.surname, before.surname);
        QCOMPARE(after.phone, before.phone);
    }

    void saveNormalisesNames_data() {
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("patronymic");
        QTest::addColumn<QString>("phoneTyped");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("blanks and capitals")
            << u"  петров  "_s << u"ПЁТР"_s << u"пЕТРОВИЧ"_s << u"9123456789"_s
            << QStringList{u"Петров"_s, u"Пётр"_s, u"Петрович"_s, u"(+7)9123456789"_s};
        // A null phone text empties the box, which is allowed: unlike the names, the phone is not
        // required and is saved as the bare prefix.
        QTest::newRow("double names, no phone")
            << u"иВАНОВА-пЕТРОВА"_s << u"анна-мария-луиза"_s << u"Викторовна"_s << QString()
            << QStringList{u"Иванова-Петрова"_s, u"Анна-Мария-луиза"_s, u"Викторовна"_s, u"(+7)"_s};
        // The check refuses empty names and Latin letters, nothing else, so digits and signs are
        // stored. The quote marks have to reach the database as plain text and must not end the
        // SQL statement. Six digits of a phone are accepted as well.
        QTest::newRow("digit, quotes and SQL kept")
            << u"О'Нил 2"_s << u"иван'); удалить; --"_s << u"ибн-хаттаб"_s << u"912345"_s
            << QStringList{u"О'нил 2"_s, u"Иван'); удалить; --"_s, u"Ибн-Хаттаб"_s,
                           u"(+7)912345"_s};
    }
    void saveNormalisesNames() {
        QFETCH(QString, surname);
        QFETCH(QString, name);
        QFETCH(QString, patronymic);
        QFETCH(QString, phoneTyped);
        QFETCH(QStringList, expected);
        run([&](TFormGeneralData& f) {
            // Goes through the input mask, which puts the prefix before the digits: 912345 becomes
            // (+7)912345.
            f.EditPhone->setText(phoneTyped);
            return typeAndSave(f, surname, name, patronymic);
        });
        QCOMPARE(screen().texts(), QStringList{kUpdated});
        QCOMPARE(screen().boxes().first().kind, Dialogs::Kind::Information);
        const Row after = stored(10);
        // The added parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((QStringList{after.surname, after.name, after.patronymic, after.phone}), expected);
        // Only the expert's own row changed.
        QCOMPARE(stored(11).surname, u"Петров"_s);
        QCOMPARE(stored(11).phone, u"(+7)9007654321"_s);
        QCOMPARE(stored(12).surname, u"Сидоров"_s);
        // The signed-in name stays the one of the sign-in.
        QCOMPARE(DataEM->FIO, u"Иванова Елена Викторовна"_s);
    }

    void failedCheckThenFixedSaves() {
        run([&](TFormGeneralData& f) {
            f.show();
            // The result is dropped on purpose: the refused check leaves the dialog open, and the
            // next call goes on in the same dialog with a corrected surname.
            typeAndSave(f, u"Smith"_s, QString(), QString());
            return typeAndSave(f, u"Смит"_s, QString(), QString());
        });
        // Exactly two boxes in this order: the refusal, then the save, with nothing reported as
        // done in between.
        QCOMPARE(screen().texts(),
                 (QStringList{u"В фамилии используются недопустимые символы"_s, kUpdated}));
        QCOMPARE(stored(10).surname, u"Смит"_s);
    }

    void cancelWritesNothing_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Отмена") << false;
        QTest::newRow("close box") << true;
    }
    void cancelWritesNothing() {
        QFETCH(bool, closeBox);
        const Row before = stored(10);
        // A value that no dialog returns, so a dialog that never opened fails the comparison
        // below.
        int result = -1;
        run([&](TFormGeneralData& f) {
            // The dialog has to be visible, since QDialog turns close() into a rejection only for
            // a visible window.
            f.show();
            f.Editsurname->setText(u"Smith"_s);  // even a box that would fail the check
            f.Editname->clear();
            f.EditPhone->clear();
            if (closeBox)
                f.close();
            else
                f.BitBtn2->click();
            result = f.result();
            return result;
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(screen().texts().isEmpty());
        const Row after = stored(10);
        QCOMPARE((QStringList{after.surname, after.name, after.patronymic, after.phone}),
                 (QStringList{before.surname, before.name, before.patronymic, before.phone}));
    }

    void databaseErrorReachesTheErrorBox() {
        // The server refuses the update: the error box tells why, nothing is reported done.
        TestDb::exec(
            u"CREATE TRIGGER refuse BEFORE UPDATE ON vex_users FOR EACH ROW "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'update refused'"_s);
        run([&](TFormGeneralData& f) {
            return typeAndSave(f, u"Сидорова"_s, QString(), QString());
        });
        // Dropped before the checks, because a failed check returns at once and the trigger would
        // then refuse the updates of later tests; init() replaces the rows and not the triggers.
        TestDb::exec(u"DROP TRIGGER refuse"_s);
        // One box in all: the error, without the message of a successful save beside it.
        QCOMPARE(screen().texts().size(), 1);
        QCOMPARE(screen().boxes().first().kind, Dialogs::Kind::Error);
        // Searched for and not compared whole, so that the box may have other words around the
        // server's own text.
        QVERIFY(screen().texts().first().contains(u"update refused"_s));
        QCOMPARE(stored(10).surname, u"Иванова"_s);
    }
};

// Needs the full QApplication, as the tests build widgets and ask for the focus.
QTEST_MAIN(TestGeneralData)
#include "tst_generaldata.moc"
