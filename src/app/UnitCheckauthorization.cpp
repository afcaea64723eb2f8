/*
 * Signs an expert in from a modal login dialog. run() shows the dialog and, once it is accepted,
 * hands both texts either to the server session or to the local check against the account query,
 * depending on the data module's mode. Both checks end in signIn, unknownLogin or refused, which
 * update the current user in the shared data module and change the main window through
 * SignInShell. A failed attempt also signs out whoever was signed in before; a cancelled dialog
 * changes nothing.
 */
#include "app/UnitCheckauthorization.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/UnitAnnPrewiew.h"
#include "app/UnitNetSelect.h"
#include "data/ADataEM.h"
#include "hashing/Bcrypt.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"
#include "platform/Guard.h"

TFormCheckauthorization::TFormCheckauthorization(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormCheckauthorization"));
    setWindowTitle(QStringLiteral("Авторизация (Вход в АРМ эксперта муниципального этапа)"));
    makeFixedDialog(this);

    Label1 = new QLabel(QStringLiteral("Логин (E-Mail):"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(128);
    Edit1->setPlaceholderText(QStringLiteral("Поле для ввода логина эксперта"));
    Label1->setBuddy(Edit1);

    Label2 = new QLabel(QStringLiteral("Пароль:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    // Qt cuts typed or pasted text at this length, so the password check gets at most 25
    // characters.
    Edit2->setMaxLength(25);
    Edit2->setEchoMode(QLineEdit::Password);
    Edit2->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // '*'
    Edit2->setPlaceholderText(QStringLiteral("Поле для ввода пароля эксперта"));
    setHint(Edit2, QStringLiteral("Поле для ввода пароля"));
    Label2->setBuddy(Edit2);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    SpeedButton1->setAccessibleName(QStringLiteral("Выбор сети"));
    setHint(SpeedButton1, QStringLiteral("Выбор сети"));

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Enter in either box presses this button.
    BitBtn1->setDefault(true);
    setHint(BitBtn1, QStringLiteral("Вход в кабинет"));
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    setHint(BitBtn2, QStringLiteral("Отмена"));

    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(Edit1, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(Edit2, 1, 1);
    fields->setColumnMinimumWidth(1, 300);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The dialog takes the layout's size hint and cannot be resized by hand; the column minimum
    // above keeps the boxes at least 300 pixels wide.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Without this chain Tab would follow the order of creation and reach the network button
    // before OK; here it comes last.
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, SpeedButton1);

    // OK only closes the dialog. The password is checked in run() afterwards, so another try means
    // opening the dialog again.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(SpeedButton1, &QToolButton::clicked, this,
                   &TFormCheckauthorization::SpeedButton1Click);
}

int TFormCheckauthorization::showModal() {
    FormShow();
    return Dialogs::exec(*this);
}

void TFormCheckauthorization::FormShow() {
    Edit2->clear();
    // The window is not visible yet; Qt remembers the focus and gives it to the box when the
    // dialog becomes active.
    Edit1->setFocus();
}

// The main window's own network command passes a callback that closes the child windows; none is
// passed here.
void TFormCheckauthorization::SpeedButton1Click() { TFormNetSelect::run(this, nullptr); }

namespace {

// Signs the expert in: the record, the status text, the menu and the announcement. The date of
// the sign-in is stored here unless the server stored it (`stored`).
void signIn(SignInShell& main, const ServerSession::Expert& expert, const QString& login,
            bool stored) {
    TDataEM& dm = dataModule();
    // The record is filled before the update below, which takes its USERID from dm.userID.
    dm.userID = expert.userID;
    dm.areaID = expert.areaID;
    dm.FIO = expert.fio;
    dm.LoginUser = login;
    main.setPanelText(0, QStringLiteral("MK: ") + dm.FIO);

    if (!stored) {
        dm.LastEnter->close();
        dm.LastEnter->paramByName(QStringLiteral("USERID")).setAsInteger(dm.userID);
        dm.LastEnter->paramByName(QStringLiteral("LASTENTER")).setAsDate(QDate::currentDate());
        dm.LastEnter->execSQL();
    }

    // Enables every item, then takes away those the permission query denies. This is done before
    // the announcement, whose modal run holds signIn until it is closed.
    main.enableMenu(true);
    if (main.isViewAnn()) {
        TFormAnnPrewiew announcement(main.shellWidget());
        announcement.showModal();
    }
}

// Resets the record and the status text but not the menu, so callers follow it with
// enableMenu(false).
void signOut(SignInShell& main) {
    TDataEM& dm = dataModule();
    dm.areaID = 0;
    dm.userID = -1;
    main.setPanelText(0, SignInShell::signedOutText());
}

}  // namespace

QString SignInShell::signedOutText() { return QStringLiteral("Не авторизованный пользователь"); }

void TFormCheckauthorization::run(SignInShell& main) {
    TFormCheckauthorization dialog(main.shellWidget());
    // Cancel leaves an earlier sign-in as it was.
    if (dialog.showModal() != QDialog::Accepted) return;
    if (dataModule().guarded())
        checkOnServer(main, dialog.Edit1->text(), dialog.Edit2->text());
    else
        checkHere(main, dialog.Edit1->text(), dialog.Edit2->text());
}

void TFormCheckauthorization::unknownLogin(SignInShell& main) {
    // No active expert account of this login: the message comes first.
    Dialogs::error(QStringLiteral("Не верный логин"));
    signOut(main);
    // Items open to anyone, such as the sign-in command, are enabled again inside this call before
    // the permissions are applied.
    main.enableMenu(false);
}

void TFormCheckauthorization::refused(SignInShell& main, const QString& text) {
    // Wrong password: the status text changes before the message.
    signOut(main);
    Dialogs::error(text);
    // Comes last because it queries the permissions and may fail without a connection; by then the
    // record is reset and the message shown.
    main.enableMenu(false);
}

void TFormCheckauthorization::checkOnServer(SignInShell& main, const QString& login,
                                            const QString& password) {
    ServerSession::Expert expert;
    // The expert record is read only after Ok; the other results end in a sign-out.
    switch (dataModule().serverSession().signIn(login, password, &expert)) {
        case ServerSession::SignIn::Ok:
            signIn(main, expert, login, true);
            break;
        case ServerSession::SignIn::UnknownLogin:
            unknownLogin(main);
            break;
        case ServerSession::SignIn::WrongPassword:
            refused(main, QStringLiteral("Не верный пароль или учетная запись заблокирована"));
            break;
        case ServerSession::SignIn::Locked:
            refused(main, ServerSession::lockedText());
            break;
    }
}

void TFormCheckauthorization::checkHere(SignInShell& main, const QString& login,
                                        const QString& password) {
    Query& account = *dataModule().Qauthorization;
    // The query object is shared and may still be open, so it is closed before the new login is
    // bound and the query run again.
    account.close();
    account.paramByName(QStringLiteral("LOGIN")).setAsString(login);
    account.open();

    // A count of 0 means an unknown login; from 1 up the password is checked against the hash in
    // the current row.
    if (account.fieldByName(QStringLiteral("countUser")).asInteger() < 1) {
        unknownLogin(main);
    } else {
        const QByteArray hash = account.fieldByName(QStringLiteral("password")).asString().toUtf8();
        if (TBCrypt::CheckPassword(password, hash)) {
            // The fields are copied out while the query is open. The final false makes signIn
            // store the date itself.
            signIn(main,
                   {int(account.fieldByName(QStringLiteral("id")).asInteger()),
                    int(account.fieldByName(QStringLiteral("areaID")).asInteger()),
                    account.fieldByName(QStringLiteral("fio")).asString()},
                   login, false);
        } else {
            refused(main, QStringLiteral("Не верный пароль или учетная запись заблокирована"));
        }
    }
    // Reached after any of the three outcomes, so the query stays open while a message or the
    // announcement is shown.
    account.close();
}
