/*
 * Lets the current user edit their surname, name, patronymic and phone in a modal dialog. The path
 * starts in run, which reads the record through the data module, fills the boxes, waits in
 * showModal and writes the values back after a confirm. Both buttons end in done, which keeps the
 * dialog open while checkParams rejects a name. Typing in a name box goes through CheckSymbol,
 * which colours it and switches the save button. The phone has its own path through phoneForBox
 * and bindPhone, so that an untouched number is written back as it was read.
 */
#include "profile/UnitGeneralData.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "data/ADataEM.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"
#include "platform/Guard.h"

// Set by the constructor and cleared by the destructor; with several dialogs alive, it points to
// the one made last.
TFormGeneralData* FormGeneralData = nullptr;

namespace {

QLabel* label(const char* name, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLineEdit* edit(const char* name, int maxLength, const QString& hint, const QString& placeholder,
                QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    e->setPlaceholderText(placeholder);
    // An empty hint leaves both tips unset; the patronymic box is made that way.
    if (!hint.isEmpty()) setHint(e, hint);
    e->setCursor(Qt::PointingHandCursor);
    return e;
}

// The red mark of a box that must be filled.
QLabel* requiredMark(const char* name, QWidget* parent) {
    auto* l = label(name, QStringLiteral("*"), parent);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    l->setPalette(p);
    return l;
}

// The phone as the box takes it: "(+7)" and the ten digits after the country code. Other
// programs write "8 912 ..." or "+7 (912) ..."; handing those to the mask as they are would shift
// the digits and a save would store a wrong number.
QString phoneForBox(const QString& stored) {
    const QString prefix = QStringLiteral("(+7)");
    QString digits;
    // The prefix is cut off before the digits are collected, because its 7 would otherwise count
    // as the first digit of a short number: "(+7)912" has to give 912, not 7912.
    for (const QChar c : stored.startsWith(prefix) ? stored.mid(prefix.size()) : stored)
        if (c >= u'0' && c <= u'9') digits += c;
    // A leading 7 or 8 is a country code only when more than ten digits were found. "8 912
    // 000-00-01" gives 89120000001, loses the 8 and ends as "(+7)9120000001"; a ten-digit number
    // that starts with 8 keeps it. Digits past the tenth, such as an extension, are cut from the
    // shown text only.
    if (digits.size() > 10 && (digits.front() == u'7' || digits.front() == u'8'))
        digits.remove(0, 1);
    return prefix + digits.left(10);
}

// Binds the phone to store. A box the expert left as it was shown keeps the stored text, NULL
// included: the box shows only ten digits, and writing that back would drop a prefix, groups or
// an extension that another program stored.
void bindPhone(Param& phone, const Field& stored, const QString& shown, const QString& now) {
    // With "8 912 000-00-01" stored, the box shows "(+7)9120000001". Left alone, the stored form
    // is bound again; with the last digit changed to 2, "(+7)9120000002" is bound.
    if (now != shown)
        phone.setAsString(now);
    else if (stored.isNull())
        phone.clear();
    else
        phone.setAsString(stored.asString());
}

}  // namespace

TFormGeneralData::TFormGeneralData(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormGeneralData"));
    setWindowTitle(QStringLiteral("Редактирование основных личных данных муниципального эксперта"));
    makeFixedDialog(this);
    // The order matters: layOut and wire use the widget pointers that buildBoxes and buildButtons
    // set.
    buildBoxes();
    buildButtons();
    layOut();
    wire();
    FormGeneralData = this;
}

TFormGeneralData::~TFormGeneralData() {
    // A later dialog may have taken over the pointer, and its entry must survive the end of this
    // one.
    if (FormGeneralData == this) FormGeneralData = nullptr;
}

void TFormGeneralData::buildBoxes() {
    Label1 = label("Label1", QStringLiteral("Фамилия:"), this);
    Editsurname = edit("Editsurname", 64,
                       QStringLiteral("Введите свою фамилию на кириллице (русской раскладке "
                                      "клавиатуры). Латиница и цифры не допустимы. Разрешено "
                                      "использование дефиса"),
                       QStringLiteral("Введите свою фамилию на кириллице - русской раскладке "
                                      "клавиатуры"),
                       this);
    Label1->setBuddy(Editsurname);
    Label2 = label("Label2", QStringLiteral("Имя:"), this);
    Editname =
        edit("Editname", 64,
             QStringLiteral("Введите своё имя на кириллице - русской раскладке клавиатуры. "
                            "Латиница и цифры не допустимы. Разрешено использование дефиса"),
             QStringLiteral("Введите своё имя на кириллице - русской раскладке клавиатуры"), this);
    Label2->setBuddy(Editname);
    Label3 = label("Label3", QStringLiteral("Отчество:"), this);
    Editpatronymic = edit(
        "Editpatronymic", 64, QString(),
        QStringLiteral("Введите своё отчество на кириллице - русской раскладке клавиатуры"), this);
    Label3->setBuddy(Editpatronymic);

    Label4 = label("Label4", QStringLiteral("E-Mail (Логин):"), this);
    LabelEmail = label("LabelEmail", QString(), this);
    // The address comes from the database; as plain text it is shown literally, and nothing in it
    // is taken for markup.
    LabelEmail->setTextFormat(Qt::PlainText);
    QFont bold = LabelEmail->font();
    bold.setBold(true);
    LabelEmail->setFont(bold);
    Label4->setBuddy(LabelEmail);

    Label5 = label("Label5",
                   QStringLiteral("№ сотового телефона (На выбор:\n"
                                  "личный, любой другой контактный):"),
                   this);
    // "(+7)" stays in the text; ten digit places are drawn as "_" and read back as nothing.
    EditPhone = edit("EditPhone", 14,
                     QStringLiteral("Введите номер телефона (10 последних цифр номера телефона)"),
                     QStringLiteral("10 последних цифр номера телефона"), this);
    // The length limit of 14 is the four characters of "(+7)" plus the ten digit places.
    EditPhone->setInputMask(QStringLiteral("(+7)9999999999;_"));
    Label5->setBuddy(EditPhone);

    Label6 = label("Label6",
                   QStringLiteral("Примечание: Символом <span style=\"color:red\">*</span> "
                                  "Обозначены обязательные для ввода поля"),
                   this);
    Label6->setTextFormat(Qt::RichText);
}

void TFormGeneralData::buildButtons() {
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton),
                              QStringLiteral("Сохранить"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Enter therefore acts as a click on this button and goes through the same check in done.
    BitBtn1->setDefault(true);
    setHint(BitBtn1, QStringLiteral("Сохранить в БД внесенные изменения"));
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("Отмена"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    setHint(BitBtn2, QStringLiteral("Отмена"));
}

void TFormGeneralData::layOut() {
    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(Editsurname, 0, 1);
    fields->addWidget(requiredMark("Label7", this), 0, 2);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(Editname, 1, 1);
    fields->addWidget(requiredMark("Label8", this), 1, 2);
    fields->addWidget(Label3, 2, 0);
    fields->addWidget(Editpatronymic, 2, 1);
    fields->addWidget(requiredMark("Label9", this), 2, 2);
    fields->addWidget(Label4, 3, 0);
    fields->addWidget(LabelEmail, 3, 1);
    fields->addWidget(Label5, 4, 0);
    fields->addWidget(EditPhone, 4, 1);
    fields->setColumnMinimumWidth(1, 380);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(Label6);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The dialog keeps the size its layout asks for and cannot be resized. makeFixedDialog widens
    // it for the caption by adding a strut to this layout, which works only while the top layout
    // is a top-to-bottom box layout.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(Editsurname, Editname);
    setTabOrder(Editname, Editpatronymic);
    setTabOrder(Editpatronymic, EditPhone);
    setTabOrder(EditPhone, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
}

void TFormGeneralData::wire() {
    // These two need no guard of their own: accept and reject both call done, which runs the check
    // under runGuarded.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Connected before run fills the boxes, so a stored name with Latin letters is already marked
    // when the dialog appears.
    connectGuarded(Editsurname, &QLineEdit::textChanged, this,
                   &TFormGeneralData::EditsurnameChange);
    connectGuarded(Editname, &QLineEdit::textChanged, this, &TFormGeneralData::EditnameChange);
    connectGuarded(Editpatronymic, &QLineEdit::textChanged, this,
                   &TFormGeneralData::EditpatronymicChange);
}

int TFormGeneralData::showModal() {
    FormShow();
    // Going through Dialogs::exec rather than exec lets an installed script fill in and answer the
    // dialog.
    return Dialogs::exec(*this);
}

void TFormGeneralData::FormShow() { Editsurname->setFocus(); }

void TFormGeneralData::done(int result) {
    // The close box rejects as well, so only a confirm is held back by the check.
    const int before = this->result();
    // FormCloseQuery reads result(), so the wanted result has to be in place before it is asked.
    setResult(result);
    bool canClose = false;
    // If the check throws, canClose stays false: the error is shown and the dialog remains open
    // with what was typed.
    runGuarded([&] { canClose = FormCloseQuery(); });
    if (canClose)
        QDialog::done(result);
    else
        setResult(before);  // still open: nothing was decided
}

// Any result other than Accepted passes without a look at the boxes, so a cancel works even with
// empty names.
bool TFormGeneralData::FormCloseQuery() { return result() != QDialog::Accepted || checkParams(); }

// Checks the names from top to bottom and stops at the first failure, so one confirm shows at most
// one message and leaves the cursor in the box concerned. The phone is not checked here.
bool TFormGeneralData::checkParams() {
    struct Step {
        QLineEdit* box;
        const char* empty;
        const char* latin;
    };
    const Step steps[] = {
        {Editsurname, "Не введена фамилия", "В фамилии используются недопустимые символы"},
        {Editname, "Не введено имя", "В имени используются недопустимые символы"},
        {Editpatronymic, "Не введено отчество", "В отчестве используются недопустимые символы"},
    };
    for (const Step& step : steps) {
        // Trimmed, so a box holding only spaces counts as empty.
        const QString text = step.box->text().trimmed();
        const char* failure = text.isEmpty() ? step.empty : checkCyr(text) ? step.latin : nullptr;
        if (failure) {
            Dialogs::error(QString::fromUtf8(failure));
            step.box->setFocus();
            return false;
        }
    }
    return true;
}

// True means that a Latin letter was found, not that the text is Cyrillic. Only A to Z and a to z
// count: "Анна" gives false, the same word typed with a Latin A gives true, and an empty text
// gives false.
bool TFormGeneralData::checkCyr(const QString& text) {
    for (const QChar c : text)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
    return false;
}

void TFormGeneralData::CheckSymbol(QLineEdit* edit) {
    const QString text = edit->text();
    const bool latin = checkCyr(text);
    QPalette p = edit->palette();
    // Both colours are set in both cases, so that a corrected box goes back to black on white.
    p.setColor(QPalette::Base, latin ? QColor(Qt::red) : QColor(Qt::white));
    p.setColor(QPalette::Text, latin ? QColor(Qt::white) : QColor(Qt::black));
    edit->setPalette(p);
    // The state follows the box changed last, without regard to the other two; checkParams looks
    // at all three on confirm. An empty box disables saving but is not coloured.
    BitBtn1->setEnabled(!latin && !text.isEmpty());
}

void TFormGeneralData::EditsurnameChange() { CheckSymbol(Editsurname); }

void TFormGeneralData::EditnameChange() { CheckSymbol(Editname); }

void TFormGeneralData::EditpatronymicChange() { CheckSymbol(Editpatronymic); }

// With an input mask, text() leaves out the unfilled places, so an empty phone box reads as
// "(+7)".
QString TFormGeneralData::phone() const { return EditPhone->text().trimmed(); }

void TFormGeneralData::run(QWidget* parent) {
    TDataEM& dm = dataModule();
    TFormGeneralData dialog(parent);

    Query& data = *dm.GeneralData;
    // The query belongs to the data module, not to this dialog, so a result left open is closed
    // before the new parameter is set. It is closed again before the modal run, and does not stay
    // open while the user types.
    data.close();
    data.paramByName(QStringLiteral("userID")).setAsInteger(dm.userID);
    data.open();
    dialog.LabelEmail->setText(data.fieldByName(QStringLiteral("email")).asString());
    dialog.Editsurname->setText(data.fieldByName(QStringLiteral("surname")).asString());
    dialog.Editname->setText(data.fieldByName(QStringLiteral("name")).asString());
    dialog.Editpatronymic->setText(data.fieldByName(QStringLiteral("patronymic")).asString());
    const Field storedPhone = data.fieldByName(QStringLiteral("phone"));
    dialog.EditPhone->setText(phoneForBox(storedPhone.asString()));
    // Read back from the box instead of kept from phoneForBox, so that the later comparison is
    // between two texts that went through the same mask.
    const QString shownPhone = dialog.phone();
    data.close();

    // On a cancel nothing has been written: the update's parameters are bound only below.
    if (dialog.showModal() != QDialog::Accepted) return;

    Query& update = *dm.GeneralDataUPD;
    // The update names its key "id", while the query above calls the same user number "userID".
    update.paramByName(QStringLiteral("id")).setAsInteger(dm.userID);
    update.paramByName(QStringLiteral("surname"))
        .setAsString(TDataEM::my_ucfirst(dialog.Editsurname->text()));
    update.paramByName(QStringLiteral("name"))
        .setAsString(TDataEM::my_ucfirst(dialog.Editname->text()));
    update.paramByName(QStringLiteral("patronymic"))
        .setAsString(TDataEM::my_ucfirst(dialog.Editpatronymic->text()));
    bindPhone(update.paramByName(QStringLiteral("phone")), storedPhone, shownPhone, dialog.phone());
    update.execSQL();
    // Reached only when execSQL returned without an exception, so the message is not shown for a
    // failed update.
    Dialogs::information(QStringLiteral("Данные обновлены."));
}
