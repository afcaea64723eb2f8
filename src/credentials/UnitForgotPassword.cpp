#include "credentials/UnitForgotPassword.h"

#include <QLineEdit>
#include <QScopeGuard>

#include "credentials/PasswordKit.h"
#include "data/ADataEM.h"
#include "mail/PasswordMail.h"
#include "platform/Dialogs.h"
#include "platform/FormKit.h"

TFormForgotPassword::TFormForgotPassword(QWidget* parent) : QDialog(parent) {
    const OneBoxControls c = buildOneBoxDialog(
        this, {QStringLiteral("FormForgotPassword"), QStringLiteral("Восстановление пароля"),
               QStringLiteral("Логин (E-Mail):"), QStringLiteral("Edit1"), 256,
               QStringLiteral("Поля для ввода логина"), QStringLiteral("Введите свой логин"),
               QStringLiteral("Восстановить"),
               QStringLiteral("Выслать на Ваш электронный адрес пароль.  Если Ваш логин не "
                              "является E-Mail, то обратитесь к школьному координатору")});
    Label1 = c.label;
    Edit1 = c.box;
    BitBtn1 = c.confirm;
    BitBtn2 = c.cancel;
}

int TFormForgotPassword::showModal() {
    centreOnScreen(*this);
    FormShow();
    return Dialogs::exec(*this);
}

void TFormForgotPassword::FormShow() { Edit1->setFocus(); }

ExpertAccount activeExpertOf(const QString& login) {
    // Only an active expert's password may be replaced: anyone can ask for a recovery, and a
    // blocked account or someone else's (a participant's) must stay as it is.
    const std::unique_ptr<Query> q = dataModule().ownQuery(activeExpertStatement(login));
    q->open();
    if (q->eof()) return {};
    return {int(q->fieldByName(QStringLiteral("id")).asInteger()),
            q->fieldByName(QStringLiteral("email")).asString()};
}

void TFormForgotPassword::run(QWidget* parent) {
    TFormForgotPassword dialog(parent);
    if (dialog.showModal() != QDialog::Accepted) return;

    const QString login = dialog.Edit1->text().trimmed();
    if (login.isEmpty()) {
        Dialogs::error(QStringLiteral("Не введен логин "));
        return;
    }
    if (!login.contains(QLatin1Char('@')) || !login.contains(QLatin1Char('.'))) {
        Dialogs::error(QStringLiteral("Введенный логин не является адресом электронной почты"));
        return;
    }

    TDataEM& dm = dataModule();
    if (dm.guarded()) {
        requestOnServer(login);
        return;
    }
    Query& account = *dm.ForgotPassword;
    account.close();
    const auto closeAccount = qScopeGuard([&account] { account.close(); });
    account.paramByName(QStringLiteral("LOGINS")).setAsString(login);
    account.open();
    const ExpertAccount expert = account.fieldByName(QStringLiteral("em")).asInteger() == 0
                                     ? ExpertAccount{}
                                     : activeExpertOf(login);
    if (expert.id == 0) {
        Dialogs::error(QStringLiteral("Пользователь с логином ") + login +
                       QStringLiteral(" не найден в БД"));
        return;
    }

    bool sent = false;
    {
        WaitCursor wait;
        // The new password is kept only once the mail is accepted: when the mail fails, the old
        // password still works and the expert can simply try again.
        const QString password = dm.generatePassword(7);
        const QString hash = passwordHash(password);
        dm.StartTransaction();
        try {
            dm.newPassword->close();
            dm.newPassword->paramByName(QStringLiteral("id")).setAsInteger(expert.id);
            dm.newPassword->paramByName(QStringLiteral("NEWPASSWORD")).setAsString(hash);
            dm.newPassword->execSQL();
            // The column compares without regard to case and accents, so the typed login may
            // differ from the address: the password goes only to the mailbox the account names.
            sent = dm.MailSend(QStringLiteral("Восстановление пароля"), PasswordMail::sender,
                               expert.email,
                               PasswordMail::body(QStringLiteral("Ваш пароль:"), password));
        } catch (...) {
            dm.Rollback();
            throw;
        }
        if (sent)
            dm.Commit();
        else
            dm.Rollback();
    }
    if (sent)
        Dialogs::information(QStringLiteral("На электронную почту ") + expert.email +
                             QStringLiteral(" Вам отправлен пароль."));
    else
        Dialogs::error(QStringLiteral(
            "Не удалось отправить сообщение с восстановленным паролем. Проверьте правильность "
            "введенного E-Mail и повторите попытку восстановления позже."));
}

// The server takes no new request within ten minutes of the last one, nor while the mail of the
// last one has not gone yet.
QString TFormForgotPassword::waitText(const QString& email) {
    return QStringLiteral(
               "Пароль уже отправлен или будет отправлен в ближайшее время на "
               "электронную почту ") +
           email +
           QStringLiteral(
               ". Новый запрос можно сделать не раньше чем через 10 минут после "
               "предыдущего.");
}

void TFormForgotPassword::requestOnServer(const QString& login) {
    QString email;
    switch (dataModule().serverSession().requestReset(login, &email)) {
        case ServerSession::Reset::Queued:
            Dialogs::information(QStringLiteral("На электронную почту ") + email +
                                 QStringLiteral(" Вам отправлен пароль."));
            break;
        case ServerSession::Reset::Wait:
            Dialogs::information(waitText(email));
            break;
        case ServerSession::Reset::Unknown:
            Dialogs::error(QStringLiteral("Пользователь с логином ") + login +
                           QStringLiteral(" не найден в БД"));
            break;
    }
}
