#pragma once

#include <QString>

// The database password as the settings keep it (DbPasswordEnciphered, DbPasswordKey): each UTF-16
// code unit plus the key, modulo 65536, written as four hexadecimal digits so that any code unit
// survives the INI file. It keeps the password out of plain sight, nothing more: the settings file
// itself is readable by its owner only. The program, its scripts and its tests all use this one
// implementation (the scripts through `morvane --encipher-password`).
namespace PasswordCipher {

QString encipher(const QString& password, qint32 key);
// The code units shifted back by `key`, modulo 65536.
QString shiftBack(const QString& units, qint32 key);
// The password of an enciphered text; false in `ok` when the text is not whole groups of four
// hexadecimal digits.
QString decipher(const QString& hex, qint32 key, bool* ok);
// A key for a new settings file: from 1 to 2^31 - 1, from the system's random source.
qint32 newKey();

}  // namespace PasswordCipher
