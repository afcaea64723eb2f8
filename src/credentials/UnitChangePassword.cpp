#include "credentials/UnitChangePassword.h"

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
}

int TFormChangePassword::showModal() {
    centreOnScreen(*this);
    FormShow();
    return Dialogs::exec(*this);
}

void TFormChangePassword::FormShow() { EditPassword->setFocus(); }

void TFormChangePassword::run(QWidget* parent) {
    TFormChangePassword dialog(parent);
    if (dialog.showModal() != QDialog::Accepted) return;

    const QString password = dialog.EditPassword->text().trimmed();
    if (password.isEmpty()) {
        Dialogs::error(QStringLiteral("Не введен новый пароль"));
        return;
    }

    TDataEM& dm = dataModule();
    bool sent = false;
    {
        WaitCursor wait;
        // Stored first, then mailed: the expert typed the password and knows it either way.
        dm.newPassword->close();
        dm.newPassword->paramByName(QStringLiteral("id")).setAsInteger(dm.userID);
        dm.newPassword->paramByName(QStringLiteral("NEWPASSWORD"))
            .setAsString(passwordHash(password));
        dm.newPassword->execSQL();
        sent = dm.MailSend(QStringLiteral("Изменение пароля"), PasswordMail::sender, dm.LoginUser,
                           PasswordMail::body(QStringLiteral("Ваш новый пароль:"), password));
    }
    if (sent)
        Dialogs::information(QStringLiteral("На электронную почту ") + dm.LoginUser +
                             QStringLiteral(" Вам отправлен новый пароль."));
    else
        Dialogs::error(QStringLiteral("Не удалось отправить сообщение с новым паролем."));
}
