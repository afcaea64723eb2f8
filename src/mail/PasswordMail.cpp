/*
 * Builds the HTML bodies of two mails and draws the random passwords that one of them carries.
 * Both bodies end with the same notes, and generate() takes each letter from uniformBelow(), which
 * alone reads the random source.
 */
#include "mail/PasswordMail.h"

#include <QRandomGenerator>

namespace PasswordMail {
namespace {

const QString kNotes = QStringLiteral(
    "<p align=\"center\"><Font color=\"blue\">Это письмо создано автоматически. Не отвечайте на "
    "него.</font></p><p align=\"center\"><Font color=\"blue\">Если это письмо адресовано не Вам, "
    "удалите его.</font></p>");

// A number from 0 to n - 1, every value equally likely: draws that would favour the low values
// are thrown away.
quint32 uniformBelow(quint32 n) {
    // The largest multiple of n within 2^32: for n = 25 it is 4294967275, so the top 21 values are
    // drawn again. It needs 64 bits because n = 1 gives 2^32 itself; n must not be 0.
    const quint64 limit = (quint64(1) << 32) / n * n;
    for (;;) {
        const quint32 v = QRandomGenerator::system()->generate();
        if (v < limit) return v % n;
    }
}

}  // namespace

const QString sender = QStringLiteral("Образовательный центр \"Талвир\"");

// `heading` goes in as HTML, unescaped.
QString body(const QString& heading, const QString& password) {
    return QStringLiteral("<P align=\"center\"><B>") + heading +
           QStringLiteral("</B></P><P align=\"center\"><B><font size=\"+2\">") +
           password.toHtmlEscaped() + QStringLiteral("</font></B></P>") + kNotes;
}

QString changeNoticeBody() {
    return QStringLiteral(
               "<P align=\"center\"><B>Пароль для входа в АИС изменён.</B></P>"
               "<P align=\"center\">Если Вы не меняли пароль, воспользуйтесь восстановлением "
               "пароля или обратитесь к школьному координатору.</P>") +
           kNotes;
}

QString generate(int lengthPSWD) {
    QString password;
    // The bound is inclusive: 7 gives eight letters, -1 gives none.
    for (int i = 0; i <= lengthPSWD; ++i) password += QChar(u'A' + uniformBelow(25));
    return password;
}

}  // namespace PasswordMail
