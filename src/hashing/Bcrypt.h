#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>

#include "hashing/Blowfish.h"

// bcrypt password hashes as stored in vex_users.password: 60-character "$2a$" strings shared with
// the regional web system. Every operation is class-level and works on locals only, so calls are
// independent of each other. Failures raise Error with fixed English texts.
class TBCrypt {
  public:
    TBCrypt() = delete;

    // A new hash string for the password: fresh salt, cost 10.
    static QByteArray HashPassword(const QString& password);
    // True when the password produces exactly this stored string. A string that doesn't parse, or
    // carries a cost outside 4..16, raises instead of answering false.
    static bool CheckPassword(const QString& password, const QByteArray& expectedHashString);
    // The raw 24-byte hash of the password with this 16-byte salt and cost.
    static QByteArray HashPassword(const QString& password, const QByteArray& salt, int cost);
    static bool CheckPassword(const QString& password, const QByteArray& salt,
                              const QByteArray& hash, int Cost);
    // 16 random bytes from the system's cryptographic source, laid out as a version-4 GUID.
    static QByteArray GenerateSalt();
    // Runs SelfTestA..SelfTestD; true, or an Error naming the first failure.
    static bool SelfTest();

  protected:
    // The pieces below are reached by the tests and the fuzz target through a derived struct.
    struct TestVector {
        const char* password;
        const char* salt;  // the first 29 characters of the hash string
        const char* hash;
    };
    static const TestVector TestVectors[20];

    static constexpr int newHashCost = 10;
    // A stored hash of a higher cost is refused as invalid: cost 16 already takes seconds, and
    // the check runs while the window waits (every step up doubles the time).
    static constexpr int maxStoredCost = 16;
    static constexpr int maxKeyLength = 56;  // 55 password bytes and the zero byte
    static constexpr int saltLength = 16;
    static constexpr int rawHashLength = 24;
    static constexpr char BsdBase64EncodeTable[] =  // value 0 is '.', 63 is '9'
        "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The inverse over character codes 0..127: the value, or -1 outside the alphabet.
    static constexpr std::array<int8_t, 128> BsdBase64DecodeTable = [] {
        std::array<int8_t, 128> table{};
        table.fill(-1);
        for (int value = 0; value < 64; ++value) table[BsdBase64EncodeTable[value]] = int8_t(value);
        return table;
    }();
    static constexpr char magicText[] = "OrpheanBeholderScryDoubt";  // 24 bytes
    static constexpr unsigned char zero[saltLength] = {};

    static QByteArray CryptCore(int cost, QByteArrayView salt, QByteArrayView key);
    static TBlowfishData EksBlowfishSetup(int cost, QByteArrayView salt, QByteArrayView key);
    static void ExpandKey(TBlowfishData& state, QByteArrayView salt, QByteArrayView key);
    static bool TryParseHashString(const QByteArray& hashString, QByteArray& version,
                                   QByteArray& salt, int& cost);
    static QByteArray FormatPasswordHashForBsd(int cost, const QByteArray& salt,
                                               const QByteArray& hash);
    static QByteArray BsdBase64Encode(const QByteArray& data, int count);
    static QByteArray BsdBase64Decode(QByteArrayView text);
    static QByteArray WideStringToUtf8(const QString& text);

    static void SelfTestA();  // the reference vectors
    static void SelfTestB();  // radix-64 round trip of their salts
    static void SelfTestC();  // a password outside Latin-1
    static void SelfTestD();  // every key length from 0 to 56
};
