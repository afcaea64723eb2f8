/*
 * Shifts each UTF-16 unit of a text by a key and writes it as four hexadecimal digits, and
 * reverses both steps. With key 1, "A" (0x41) becomes "0042".
 */
#include "data/PasswordCipher.h"

#include <QRandomGenerator>

namespace PasswordCipher {

QString encipher(const QString& password, qint32 key) {
    QString hex;
    hex.reserve(password.size() * 4);
    for (const QChar c : password)
        hex += QStringLiteral("%1").arg((quint32(c.unicode()) + quint32(key)) & 0xFFFFu, 4, 16,
                                        QLatin1Char('0'));
    return hex;
}

QString shiftBack(const QString& units, qint32 key) {
    QString result;
    result.reserve(units.size());
    for (const QChar c : units)
        result += QChar(char16_t((quint32(c.unicode()) - quint32(key)) & 0xFFFFu));
    return result;
}

QString decipher(const QString& hex, qint32 key, bool* ok) {
    QString units;
    bool valid = hex.size() % 4 == 0;
    // A group that fails to convert clears valid and ends the loop.
    for (qsizetype i = 0; valid && i < hex.size(); i += 4)
        units += QChar(char16_t(hex.mid(i, 4).toUShort(&valid, 16)));
    if (ok) *ok = valid;
    return valid ? shiftBack(units, key) : QString();
}

// The upper bound is exclusive, so the result always fits a qint32.
qint32 newKey() { return qint32(QRandomGenerator::system()->bounded(1u, 0x80000000u)); }

}  // namespace PasswordCipher
