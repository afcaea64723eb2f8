#pragma once

#include <QString>

// The password mails, as the workstation and the mailer on the database host send them.
namespace PasswordMail {

// The sender's display name of every password mail.
extern const QString sender;

// The HTML body of a password mail: `heading` ("Ваш новый пароль:" or "Ваш пароль:") above the
// password, then the notes. The password is escaped, so the expert reads exactly what was set.
QString body(const QString& heading, const QString& password);

// The body of the notice that an account's password was changed; it holds no password.
QString changeNoticeBody();

// A new password of `lengthPSWD` + 1 capital letters "A" to "Y", each drawn uniformly from the
// system's cryptographic random source: the password is mailed, and nothing about one password
// may tell the next.
QString generate(int lengthPSWD);

}  // namespace PasswordMail
