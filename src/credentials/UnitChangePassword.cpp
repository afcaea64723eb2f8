/*
 * Changes the signed-in expert's password in one of two ways, chosen when the dialog is built. In
 * guarded mode it asks for the current password as well and leaves the change to the server
 * session; otherwise it stores the new hash with a statement of the data module and mails the
 * password. The presence of EditCurrentPassword is the mark of guarded mode that run() and
 * FormShow() test. run() checks the input only after the dialog has closed, so a refused entry
 * ends the command and the expert has to start it again.
 */
#include "credentials/UnitChangePassword.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "credentials/PasswordKit.h"
#include "data/ADataEM.h"
#include "mail/PasswordMail.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"

TFormChangePassword::TFormChangePassword(QWidget* parent) : QDialog(parent) {
    const OneBoxControls c = buildOneBoxDialog(
        this, {QStringLiteral("FormChangePassword"), QStringLiteral("Установить новый пароль"),
               QStringLiteral("Новый пароль:"), QStringLiteral("EditPassword"), 25,
               QStringLiteral("Введите Ваш новый  пароль"),
               QStringLiteral("Введите Ваш новый пароль"), QStringLiteral("Изменить пароль"),
               QStringLiteral("Изменить пароль в АИС и выслать на Ваш электронный адрес пароль.  "
                              "Если Ваш логин не является E-Mail, то отправка письма не "
                              "состоится")});
    Label1 = c.label;
    EditPassword = c.box;
    BitBtn1 = c.confirm;
    BitBtn2 = c.cancel;
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // '*'
    // Guarded mode is the default: the dialog asks for the current password unless the data
    // module runs the legacy statements.
    if (DataEM && !DataEM->guarded()) return;

    // The current password above the new one.
    LabelCurrent = new QLabel(QStringLiteral("Текущий пароль:"), this);
    LabelCurrent->setObjectName(QStringLiteral("LabelCurrent"));
    EditCurrentPassword = new QLineEdit(this);
    EditCurrentPassword->setObjectName(QStringLiteral("EditCurrentPassword"));
    EditCurrentPassword->setMaxLength(25);
    EditCurrentPassword->setPlaceholderText(QStringLiteral("Введите Ваш текущий пароль"));
    setHint(EditCurrentPassword, QStringLiteral("Введите Ваш текущий пароль"));
    EditCurrentPassword->setEchoMode(QLineEdit::Password);
    EditCurrentPassword->setStyleSheet(EditPassword->styleSheet());
    LabelCurrent->setBuddy(EditCurrentPassword);
    // The builder put the new password in row 0. Both widgets leave the grid first, because a grid
    // does not move what already occupies a cell; they stay children of the dialog and return in
    // row 1.
    c.fields->removeWidget(Label1);
    c.fields->removeWidget(EditPassword);
    c.fields->addWidget(LabelCurrent, 0, 0);
    c.fields->addWidget(EditCurrentPassword, 0, 1);
    c.fields->addWidget(Label1, 1, 0);
    c.fields->addWidget(EditPassword, 1, 1);
    // Being created last, the current password box would otherwise come last in the tab order,
    // after the buttons.
    setTabOrder(EditCurrentPassword, EditPassword);
}

// The focus is set before the dialog is visible; Qt remembers it and applies it on showing.
int TFormChangePassword::showModal() {
    centreOnScreen(*this);
    FormShow();
    return Dialogs::exec(*this);
}

void TFormChangePassword::FormShow() {
    (EditCurrentPassword ? EditCurrentPassword : EditPassword)->setFocus();
}

void TFormChangePassword::run(QWidget* parent) {
    TFormChangePassword dialog(parent);
    if (dialog.showModal() != QDialog::Accepted) return;

    // Outer spaces are dropped from the new password, so "  abc " becomes "abc" and a box of
    // spaces alone counts as empty. The current password is passed on exactly as typed.
    const QString password = dialog.EditPassword->text().trimmed();
    if (dialog.EditCurrentPassword && dialog.EditCurrentPassword->text().isEmpty()) {
        Dialogs::error(QStringLiteral("Не введен текущий пароль"));
        return;
    }
    if (password.isEmpty()) {
        Dialogs::error(QStringLiteral("Не введен новый пароль"));
        return;
    }
    if (dialog.EditCurrentPassword) {
        changeOnServer(dialog.EditCurrentPassword->text(), password);
        return;
    }

    TDataEM& dm = dataModule();
    bool sent = false;
    {
        // The inner block ends the wait cursor before a message box opens; `sent` is declared
        // outside to outlive it.
        WaitCursor wait;
        // Stored first, then mailed: the expert typed the password and knows it either way.
        dm.newPassword->close();
        dm.newPassword->paramByName(QStringLiteral("id")).setAsInteger(dm.userID);
        dm.newPassword->paramByName(QStringLiteral("NEWPASSWORD"))
            .setAsString(passwordHash(password));
        // If this throws, no mail goes out, so a password that was not stored is never announced.
        dm.newPassword->execSQL();
        sent = dm.MailSend(QStringLiteral("Изменение пароля"), PasswordMail::sender, dm.LoginUser,
                           PasswordMail::body(QStringLiteral("Ваш новый пароль:"), password));
    }
    // Only the mail is judged here: even when the error appears, the new password is already
    // stored and in force.
    if (sent)
        Dialogs::information(QStringLiteral("На электронную почту ") + dm.LoginUser +
                             QStringLiteral(" Вам отправлен новый пароль."));
    else
        Dialogs::error(QStringLiteral("Не удалось отправить сообщение с новым паролем."));
}

// The guarded way: the server session gets both passwords, and its answer alone decides what the
// expert is told. No hash is made here and no mail is sent from here.
void TFormChangePassword::changeOnServer(const QString& current, const QString& password) {
    TDataEM& dm = dataModule();
    ServerSession::PasswordChange outcome;
    {
        WaitCursor wait;
        outcome = dm.serverSession().changePassword(current, password);
    }
    switch (outcome) {
        case ServerSession::PasswordChange::Ok:
            Dialogs::information(QStringLiteral("Пароль изменён. Уведомление об этом будет "
                                                "отправлено на электронную почту ") +
                                 dm.LoginUser + QStringLiteral("."));
            break;
        case ServerSession::PasswordChange::WrongPassword:
            Dialogs::error(QStringLiteral("Не верный текущий пароль"));
            break;
        case ServerSession::PasswordChange::Locked:
            Dialogs::error(ServerSession::lockedText());
            break;
        case ServerSession::PasswordChange::SignedOut:
            // Signed out everywhere, as when a reconnect finds the session gone.
            dm.endServerSession();
            break;
    }
}
