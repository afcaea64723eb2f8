/*
 * Checks the TBCrypt password hashing against published vectors, against libxcrypt on Linux, and
 * against fixed tables of good and damaged input. Functions ending in _data fill rows that the
 * test of the same name fetches one at a time. Passwords travel as QString through HashPassword or
 * hashString to a stored string, and CheckPassword takes that string back apart. Error cases go
 * through errorOf, which turns a raised error into its message, so wording and order of checks are
 * pinned as well. Low costs keep the many hashes quick, since each step of the cost doubles the
 * work.
 */
#ifndef _WIN32
#include <crypt.h>
#endif

#include <QFile>
#include <QSet>
#include <QTest>
#include <cstring>
#include <functional>

#include "TestSupport.h"
#include "error/Error.h"
#include "hashing/Bcrypt.h"

namespace {

// The internal operations, reached through a derived struct.
struct Bcrypt : TBCrypt {
    using TBCrypt::BsdBase64Decode;
    using TBCrypt::BsdBase64DecodeTable;
    using TBCrypt::BsdBase64Encode;
    using TBCrypt::BsdBase64EncodeTable;
    using TBCrypt::EksBlowfishSetup;
    using TBCrypt::ExpandKey;
    using TBCrypt::FormatPasswordHashForBsd;
    using TBCrypt::TestVector;
    using TBCrypt::TestVectors;
    using TBCrypt::TryParseHashString;
    using TBCrypt::WideStringToUtf8;
    using TBCrypt::zero;
};

#ifdef _WIN32
// No libxcrypt for Windows: the agreement with it is the Linux build's test.
#define COMPARE_LIBCRYPT(phrase, setting, expected)
#else
// Debian's libxcrypt: an independent bcrypt that stored strings must agree with.
QByteArray libcrypt(const QByteArray& phrase, const QByteArray& setting) {
    // Zero-filled because it is static, as crypt_rn expects of its work area on first use, and too
    // large to be a good fit for the stack. Calls share it, so libcrypt must not run on two
    // threads at once.
    static crypt_data scratch;
    // crypt_rn gives null on failure, which becomes an empty array and so fails a comparison with
    // a real 60-character hash. On success the pointer leads into scratch, so the text is copied
    // out before another call overwrites it.
    const char* hash = crypt_rn(phrase.constData(), setting.constData(), &scratch, sizeof scratch);
    return hash ? QByteArray(hash) : QByteArray();
}
// QCOMPARE returns from the enclosing function when it fails, so this macro belongs only in
// functions returning void. The arguments vanish on Windows, so they must not carry side effects
// that a test needs.
#define COMPARE_LIBCRYPT(phrase, setting, expected) QCOMPARE(libcrypt(phrase, setting), expected)
#endif

// A stored string of our own at a low cost.
QByteArray hashString(const QString& password, const QByteArray& salt, int cost) {
    // The salt is the 16 raw bytes, not their text form. HashPassword with three arguments gives
    // 24 raw bytes, and the formatter turns them into the 60-character string.
    return Bcrypt::FormatPasswordHashForBsd(cost, salt,
                                            TBCrypt::HashPassword(password, salt, cost));
}

// Builds the part of a stored string that comes before the hash. Cost 5 is padded to 05, and 16
// salt bytes encode to 22 characters (five groups of three bytes make 20, the last byte makes 2),
// so the result is 7 + 22 = 29 characters.
QByteArray settingFor(int cost, const QByteArray& salt) {
    return QByteArray("$2a$") + QByteArray::number(cost).rightJustified(2, '0') + '$' +
           Bcrypt::BsdBase64Encode(salt, salt.size());
}

// Here salt is text: referenceVectors hands it to libxcrypt as the setting, so it includes the
// prefix and the cost. It is not the 16-byte form that HashPassword takes.
struct FileVector {
    QString password;
    QByteArray salt;
    QByteArray hash;
};

// The published vectors as kept beside this test: a header line, then password, salt, hash.
QList<FileVector> readVectorFile() {
    // The macro must expand to a string literal, since QStringLiteral pastes a prefix onto it. A
    // file that cannot be opened gives an empty list, which both callers turn into a failure.
    QFile file(QStringLiteral(MORVANE_BCRYPT_VECTORS));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<FileVector> vectors;
    // A newline at the end of the file leaves an empty last element, which the loop skips. A
    // vector with an empty password is still kept, because its line starts with a tab and is not
    // empty.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines.mid(1)) {
        if (line.isEmpty()) continue;
        const QList<QByteArray> fields = line.split('\t');
        // A line with more or fewer than three fields is dropped without a message. The size
        // comparison in vectorsInCodeAreThePublishedOnes is what notices a vector lost this way.
        if (fields.size() == 3)
            vectors.append({QString::fromUtf8(fields[0]), fields[1], fields[2]});
    }
    return vectors;
}

// 32 hex digits, so exactly the 16 bytes a salt must have. Being constant, it lets two hashes be
// compared with the password or the cost as the only difference.
const QByteArray fixedSalt = QByteArray::fromHex("0123456789abcdeffedcba9876543210");

}  // namespace

// Qt Test finds these slots by name through the meta-object: a slot called X_data runs before X,
// and X then runs once for each row. Renaming one without the other breaks the pair.
class TestBcrypt : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Known answers: the self-test and the published vectors, ours and libxcrypt's.
    void selfTest();
    void vectorsInCodeAreThePublishedOnes();
    void referenceVectors_data();
    void referenceVectors();

    // Agreement with libxcrypt, and the 55-byte cut where the two part.
    void agreesWithLibcrypt_data();
    void agreesWithLibcrypt();
    void cutAt55Bytes();
    void passwordPairs_data();
    void passwordPairs();

    // Strings this system writes, and stored strings that must check false or raise.
    void newHashString_data();
    void newHashString();
    void changedStoredStrings_data();
    void changedStoredStrings();
    void malformedStoredStrings_data();
    void malformedStoredStrings();

    // The byte forms and their argument checks.
    void rawHashErrors_data();
    void rawHashErrors();
    void keyLongerThan56Bytes();
    void fastKeyScheduleMatchesExpandKey_data();
    void fastKeyScheduleMatchesExpandKey();
    void rawHashCheck();

    // Building blocks.
    void radix64_data();
    void radix64();
    void radix64Errors_data();
    void radix64Errors();
    void radix64DecodeTable();
    void wideStringToUtf8_data();
    void wideStringToUtf8();
    void generateSalt();
};

void TestBcrypt::selfTest() {
    // An exception leaving a test slot would end the whole run, so it is caught here and its
    // message becomes an ordinary failure.
    try {
        QVERIFY(TBCrypt::SelfTest());
    } catch (const Error& error) {
        QFAIL(error.what());
    }
}

void TestBcrypt::vectorsInCodeAreThePublishedOnes() {
    const QList<FileVector> file = readVectorFile();
    QVERIFY2(!file.isEmpty(), "bcrypt-vectors.tsv is missing or empty");
    // This must come before the loop: a failed QCOMPARE returns, so the index below cannot run
    // past the end of the array in the code when the file is longer.
    QCOMPARE(file.size(), std::size(Bcrypt::TestVectors));
    for (int i = 0; i < file.size(); ++i) {
        const Bcrypt::TestVector& vector = Bcrypt::TestVectors[i];
        QCOMPARE(QString::fromUtf8(vector.password), file[i].password);
        QCOMPARE(QByteArray(vector.salt), file[i].salt);
        QCOMPARE(QByteArray(vector.hash), file[i].hash);
    }
}

void TestBcrypt::referenceVectors_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<QByteArray>("hash");
    const QList<FileVector> file = readVectorFile();
    QVERIFY2(!file.isEmpty(), "bcrypt-vectors.tsv is missing or empty");
    // The hash names the row, so a failure report shows which vector it was. addRow takes a printf
    // format, hence the hash goes in as an argument and not as the format itself.
    for (const FileVector& vector : file)
        QTest::addRow("%s", vector.hash.constData())
            << vector.password << vector.salt << vector.hash;
}

void TestBcrypt::referenceVectors() {
    QFETCH(QString, password);
    QFETCH(QByteArray, salt);
    QFETCH(QByteArray, hash);
    QVERIFY(TBCrypt::CheckPassword(password, hash));
    COMPARE_LIBCRYPT(password.toUtf8(), salt, hash);
}

// Every password here is at most 55 bytes in UTF-8, because beyond that the two implementations
// give different hashes by design. The row with 53 letters x and one я lands exactly on the limit,
// 53 + 2 = 55.
void TestBcrypt::agreesWithLibcrypt_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("ascii") << QStringLiteral("correct horse battery staple");
    QTest::newRow("punctuation and blanks") << QStringLiteral(" ~!@#$%^&*()_+ ");
    QTest::newRow("cyrillic") << QStringLiteral("Пароль эксперта");
    QTest::newRow("20 cyrillic letters, 40 bytes") << QStringLiteral("абвгдеёжзийклмнопрст");
    QTest::newRow("greek") << QStringLiteral("κωδικός πρόσβασης");
    QTest::newRow("three-byte letters") << QStringLiteral("密码密码");
    QTest::newRow("surrogate pair") << QStringLiteral("🔑ключ");
    QTest::newRow("55 ascii bytes") << QString(55, QLatin1Char('x'));
    QTest::newRow("55 bytes ending in a two-byte letter")
        << QString(53, QLatin1Char('x')) + QStringLiteral("я");
    QTest::newRow("empty") << QString();
}

void TestBcrypt::agreesWithLibcrypt() {
#ifdef _WIN32
    QSKIP("libxcrypt is Linux's: the Linux build checks the agreement");
#else
    QFETCH(QString, password);
    // Guards the table rather than the hashing: a longer password added later fails here with a
    // clear cause, not as a puzzling mismatch further down.
    QVERIFY(password.toUtf8().size() <= 55);
    const QByteArray setting = settingFor(5, TBCrypt::GenerateSalt());
    // Agreement is tested both ways: CheckPassword must accept the string libxcrypt made, and
    // hashString must then reproduce it character for character.
    const QByteArray theirs = libcrypt(password.toUtf8(), setting);
    QCOMPARE(theirs.size(), 60);
    QVERIFY2(TBCrypt::CheckPassword(password, theirs), theirs.constData());
    QByteArray version, salt;
    int cost = 0;
    // The setting alone, without a hash part, is enough for the parser. It fills in the decoded
    // 16-byte salt and the cost, which hashString needs in raw form.
    QVERIFY(Bcrypt::TryParseHashString(setting, version, salt, cost));
    QCOMPARE(hashString(password, salt, cost), theirs);
#endif
}

void TestBcrypt::cutAt55Bytes() {
    // libxcrypt reads up to 72 bytes; this system keys on the first 55 only.
    const QByteArray setting = "$2a$06$DCq7YPn5Rq63x1Lad4cll.";
    // The 29-character setting plus 31 hash characters make the usual 60. The hashes for 55 and 56
    // letters differ because libxcrypt still reads the 56th byte.
    const QByteArray x55 = setting + "rhOh/J2EIhKCVevm.O6RAr.vZrO1G2a";
    const QByteArray x56 = setting + "2ZxPEcLqg8kLqYDHGwrQGLsjfu5scHK";
    COMPARE_LIBCRYPT(QByteArray(55, 'x'), setting, x55);
    COMPARE_LIBCRYPT(QByteArray(56, 'x'), setting, x56);

    QVERIFY(TBCrypt::CheckPassword(QString(55, QLatin1Char('x')), x55));
    // With 56 or 72 letters only the first 55 reach the key, so both match the string made from
    // 55. The limit comes from the 56-byte maximum key: 55 password bytes and a closing zero byte.
    QVERIFY(TBCrypt::CheckPassword(QString(56, QLatin1Char('x')), x55));
    QVERIFY(TBCrypt::CheckPassword(QString(72, QLatin1Char('x')), x55));
    // The password is the one libxcrypt hashed, yet the check is false, because its 56th byte
    // never enters our key.
    QVERIFY(!TBCrypt::CheckPassword(QString(56, QLatin1Char('x')), x56));
}

void TestBcrypt::passwordPairs_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    const QString x54(54, QLatin1Char('x'));
    const QString x55(55, QLatin1Char('x'));
    const QString cyrillic20 = QStringLiteral("абвгдеёжзийклмнопрст");
    QTest::newRow("same first 55 bytes")
        << x55 + QStringLiteral("abc") << x55 + QStringLiteral("другой") << true;
    // The cut falls inside a two-byte letter: Я is D0 AF and Ж is D0 96.
    QTest::newRow("cut inside a letter")
        << x54 + QStringLiteral("Я") << x54 + QStringLiteral("Ж") << true;
    // Counterpart to the rows above: byte 55 is the last that counts, so a difference there must
    // be seen.
    QTest::newRow("55th byte differs")
        << x54 + QStringLiteral("a") << x54 + QStringLiteral("b") << false;
    // The changed letter is the 20th, so only byte 40 differs (т is D1 82, у is D1 83). That is
    // well inside the 55 bytes and must not be lost.
    QTest::newRow("20 cyrillic letters are not cut")
        << cyrillic20 << cyrillic20.chopped(1) + QStringLiteral("у") << false;
    QTest::newRow("not trimmed") << QStringLiteral("secret") << QStringLiteral(" secret") << false;
    QTest::newRow("case matters") << QStringLiteral("Секрет") << QStringLiteral("секрет") << false;
    QTest::newRow("empty against one blank") << QString() << QStringLiteral(" ") << false;
}

void TestBcrypt::passwordPairs() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    // Each pair is tried with either password as the stored one, since the verdict must not depend
    // on which side was hashed. Cost 4 is the lowest allowed.
    QCOMPARE(TBCrypt::CheckPassword(typed, hashString(stored, fixedSalt, 4)), matches);
    QCOMPARE(TBCrypt::CheckPassword(stored, hashString(typed, fixedSalt, 4)), matches);
}

void TestBcrypt::newHashString_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << QString();
    QTest::newRow("cyrillic with blanks") << QStringLiteral(" Секрет 123 ");
}

void TestBcrypt::newHashString() {
    QFETCH(QString, password);
    // The form with one argument chooses its own salt and cost, unlike the form with a given salt,
    // and returns the finished string instead of raw bytes.
    const QByteArray first = TBCrypt::HashPassword(password);
    const QByteArray second = TBCrypt::HashPassword(password);
    QCOMPARE(first.size(), 60);
    // The default cost is part of what is tested: changing it means changing this prefix too. Its
    // 7 characters are followed by 22 of salt and 31 of hash.
    QVERIFY2(first.startsWith("$2a$10$"), first.constData());
    for (char c : first.mid(7)) QVERIFY(std::strchr(Bcrypt::BsdBase64EncodeTable, c));
    QVERIFY2(first.mid(7, 22) != second.mid(7, 22), "a fresh salt for every hash");
    QVERIFY(TBCrypt::CheckPassword(password, first));
    QVERIFY(TBCrypt::CheckPassword(password, second));
    QVERIFY(!TBCrypt::CheckPassword(password + QLatin1Char('!'), first));
}

// Offsets in the stored string: 0 to 6 prefix and cost, 7 to 28 salt, 29 to 59 hash. The 31 hash
// characters carry 186 bits, but only 23 bytes or 184 bits are stored, which leaves the two spare
// bits tested below. These rows must give a plain false or true, not an error.
void TestBcrypt::changedStoredStrings_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("matches");
    const QByteArray good = hashString(QStringLiteral("secret"), fixedSalt, 4);
    // A whole stored string can serve as the setting, since bcrypt reads only its first 29
    // characters. This confirms the starting string before any damage is done to it.
    COMPARE_LIBCRYPT("secret", good, good);
    // Works on a copy, because replace changes the array in place and the later rows still need
    // good unchanged.
    const auto replaced = [&](int at, char c) { return QByteArray(good).replace(at, 1, &c, 1); };
    // Picks A, or B where an A already stands, so the character is sure to change whatever the
    // hash happens to contain.
    const auto other = [&](int at) { return replaced(at, good[at] == 'A' ? 'B' : 'A'); };
    QTest::newRow("unchanged") << good << true;
    QTest::newRow("first hash character") << other(29) << false;
    QTest::newRow("middle hash character") << other(45) << false;
    QTest::newRow("last hash character") << other(59) << false;
    // The last character's two low bits carry no hash bits; the string still differs.
    QTest::newRow("unused bits of the last character")
        << replaced(
               59,
               Bcrypt::BsdBase64EncodeTable[(std::strchr(Bcrypt::BsdBase64EncodeTable, good[59]) -
                                             Bcrypt::BsdBase64EncodeTable) |
                                            1])
        << false;
    QTest::newRow("salt character") << other(10) << false;
    QTest::newRow("character appended") << good + "." << false;
    QTest::newRow("last character removed") << good.chopped(1) << false;
    // What remains is a valid setting, so it parses and a hash is computed, but there is nothing
    // equal to compare it with. The answer is false, not an error.
    QTest::newRow("hash part missing") << good.left(29) << false;
    QTest::newRow("capital A in the prefix") << replaced(2, 'A') << false;
    // Drops the letter a, giving $2$04$ and the rest. This older prefix is accepted by the parser,
    // so the check ends in false, while $2b$ and $2y$ in the malformed rows raise an error.
    QTest::newRow("$2$ prefix") << "$2" + good.mid(3) << false;
}

void TestBcrypt::changedStoredStrings() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, matches);
    QCOMPARE(TBCrypt::CheckPassword(QStringLiteral("secret"), stored), matches);
}

// The expected message shows which stage refuses the string: the parser for its form and a cost
// above 16, the decoder for the salt, and the Blowfish setup for a cost below 4.
void TestBcrypt::malformedStoredStrings_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("error");
    const QByteArray salt = "abcdefghijklmnopqrstuu";
    const QByteArray hash = "Ci15uRb1eH7NAlJ/TgeJertyknQpYn2";
    const QString invalid = QStringLiteral("Invalid hash string");
    const QString base64 = QStringLiteral("Invalid base64 hash string");
    QTest::newRow("empty") << QByteArray() << invalid;
    // 7 + 20 = 27 characters. One more gets past this check and fails in the salt decoder instead,
    // as the row with 21 salt characters shows.
    QTest::newRow("27 characters") << "$2a$04$" + salt.left(20) << invalid;
    QTest::newRow("$2b$") << "$2b$04$" + salt + hash << invalid;
    QTest::newRow("$2y$") << "$2y$04$" + salt + hash << invalid;
    QTest::newRow("$2x$") << "$2x$04$" + salt + hash << invalid;
    QTest::newRow("$3$") << "$3$04$" + salt + hash << invalid;
    QTest::newRow("no prefix") << salt + hash << invalid;
    QTest::newRow("cost not a number") << "$2a$1x$" + salt + hash << invalid;
    QTest::newRow("one cost digit") << "$2a$4$" + salt + hash << invalid;
    QTest::newRow("negative cost") << "$2a$-4$" + salt + hash << invalid;
    QTest::newRow("no $ after the cost") << "$2a$04#" + salt + hash << invalid;
    QTest::newRow("non-ascii in the prefix") << "$2\xe1$04$" + salt + hash << invalid;
    QTest::newRow("non-ascii in the cost") << "$2a$0\xd0$" + salt + hash << invalid;
    // The parser lets a low cost through, so the range check of the hashing itself raises this,
    // with the number in its message.
    QTest::newRow("cost 03") << "$2a$03$" + salt + hash
                             << QStringLiteral("Blowfish: Cost (3) must be between 4..31");
    QTest::newRow("cost 00, $2$ form")
        << "$2$00$" + salt + hash << QStringLiteral("Blowfish: Cost (0) must be between 4..31");
    // A stored cost above 16 would keep the window waiting for minutes or hours.
    QTest::newRow("cost 17") << "$2a$17$" + salt + hash << invalid;
    QTest::newRow("cost 31") << "$2a$31$" + salt + hash << invalid;
    QTest::newRow("cost 31, $2$ form") << "$2$31$" + salt + hash << invalid;
    QTest::newRow("cost 32") << "$2a$32$" + salt + hash << invalid;
    QTest::newRow("cost 99") << "$2a$99$" + salt + hash << invalid;
    QTest::newRow("salt character outside the alphabet")
        << "$2a$04$abcdefghij*lmnopqrstuu" + hash << base64;
    QTest::newRow("blank in the salt") << "$2a$04$abcdefghij lmnopqrstuu" + hash << base64;
    QTest::newRow("non-ascii in the salt") << "$2a$04$abcdefghij\xd0\xafmnopqrstu" + hash << base64;
    // The length is given because a zero byte would otherwise end the literal: 7 characters of
    // prefix and 22 of salt make 29.
    QTest::newRow("zero byte in the salt")
        << QByteArray("$2a$04$abc\0efghijklmnopqrstuu", 29) + hash << base64;
    // 21 characters are five groups of four and one left over. A single character holds 6 bits,
    // too few for a byte, so decoding fails.
    QTest::newRow("salt of 21 characters decodes short") << "$2a$04$" + salt.left(21) << base64;
    QTest::newRow("bad salt is found before a bad cost") << "$2a$03$" + salt.left(21) << base64;
}

void TestBcrypt::malformedStoredStrings() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, error);
    // The result of CheckPassword is dropped on purpose: these strings must raise, and a quiet
    // false would give an empty message and fail the comparison.
    QCOMPARE(errorOf([&] { TBCrypt::CheckPassword(QStringLiteral("secret"), stored); }), error);
}

void TestBcrypt::rawHashErrors_data() {
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("cost");
    QTest::addColumn<QString>("error");
    const QString saltError = QStringLiteral("Blowfish: salt must be 16 bytes");
    QTest::newRow("cost 3") << fixedSalt << 3
                            << QStringLiteral("Blowfish: Cost (3) must be between 4..31");
    QTest::newRow("cost 32") << fixedSalt << 32
                             << QStringLiteral("Blowfish: Cost (32) must be between 4..31");
    QTest::newRow("cost -1") << fixedSalt << -1
                             << QStringLiteral("Blowfish: Cost (-1) must be between 4..31");
    // Both arguments are wrong here, and the cost message must win, which fixes the order of the
    // two checks.
    QTest::newRow("cost before salt")
        << fixedSalt.left(3) << 0 << QStringLiteral("Blowfish: Cost (0) must be between 4..31");
    QTest::newRow("salt of 15 bytes") << fixedSalt.left(15) << 4 << saltError;
    QTest::newRow("salt of 17 bytes") << fixedSalt + 'x' << 4 << saltError;
    QTest::newRow("no salt") << QByteArray() << 4 << saltError;
}

void TestBcrypt::rawHashErrors() {
    QFETCH(QByteArray, salt);
    QFETCH(int, cost);
    QFETCH(QString, error);
    QCOMPARE(errorOf([&] { TBCrypt::HashPassword(QStringLiteral("secret"), salt, cost); }), error);
    // The salt also stands in for the hash. Its content does not matter, because the bad cost or
    // salt has to be reported before any comparison.
    QCOMPARE(errorOf([&] { TBCrypt::CheckPassword(QStringLiteral("secret"), salt, salt, cost); }),
             error);
}

void TestBcrypt::keyLongerThan56Bytes() {
    const QString error = QStringLiteral("Blowfish: Key must be between 1 and 56 bytes long");
    const QByteArray key57(57, 'k');
    QCOMPARE(errorOf([&] { Bcrypt::EksBlowfishSetup(4, fixedSalt, key57); }), error);
    TBlowfishData state;
    // ExpandKey works on an existing state, so the state gets its starting values first. The key
    // length is checked there too, not only in EksBlowfishSetup.
    BlowfishInitState(state);
    QCOMPARE(errorOf([&] { Bcrypt::ExpandKey(state, fixedSalt, key57); }), error);
    // 56 bytes, the longest key HashPassword makes, is accepted.
    QCOMPARE(errorOf([&] { Bcrypt::EksBlowfishSetup(4, fixedSalt, key57.left(56)); }), QString());
}

void TestBcrypt::fastKeyScheduleMatchesExpandKey_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("zero byte only") << QByteArray(1, '\0');
    // Blowfish takes the key as 32-bit words and starts over at its end. With 13 bytes the fourth
    // word is made of bytes 12, 0, 1 and 2, a case that a schedule stepping by whole words would
    // get wrong.
    QTest::newRow("13 bytes, wraps inside a word") << QByteArray("secret pass\xd0\0", 13);
    // Bytes of 0x9c would show a char widened with its sign, and 56 bytes is the full key length.
    QTest::newRow("56 bytes") << QByteArray(55, '\x9c') + '\0';
}

// EksBlowfishSetup runs its main loop through a key schedule specialised for the zero salt; it must
// give the state that the plain definition through ExpandKey gives.
void TestBcrypt::fastKeyScheduleMatchesExpandKey() {
    QFETCH(QByteArray, key);
    const int cost = 4;
    TBlowfishData expected;
    BlowfishInitState(expected);
    // The first expansion uses the real salt; the loop after it uses the zero salt throughout.
    Bcrypt::ExpandKey(expected, fixedSalt, key);
    const QByteArrayView zero(Bcrypt::zero, sizeof Bcrypt::zero);
    // Cost 4 means 2^4 = 16 rounds, each expanding with the key and then with the salt as key. The
    // order counts, since each expansion starts from the state the last one left.
    for (int round = 0; round < (1 << cost); ++round) {
        Bcrypt::ExpandKey(expected, zero, key);
        Bcrypt::ExpandKey(expected, zero, fixedSalt);
    }
    const TBlowfishData actual = Bcrypt::EksBlowfishSetup(cost, fixedSalt, key);
    QVERIFY(std::memcmp(actual.P, expected.P, sizeof expected.P) == 0);
    QVERIFY(std::memcmp(actual.S, expected.S, sizeof expected.S) == 0);
}

void TestBcrypt::rawHashCheck() {
    const QString password = QStringLiteral("Пароль");
    const QByteArray raw = TBCrypt::HashPassword(password, fixedSalt, 4);
    QCOMPARE(raw.size(), 24);
    QVERIFY(TBCrypt::CheckPassword(password, fixedSalt, raw, 4));
    // All 24 bytes are required here, even though a stored string keeps only 23 of them. A hash
    // taken from a stored string therefore does not pass this raw form.
    QVERIFY(!TBCrypt::CheckPassword(password, fixedSalt, raw.left(23), 4));
    QVERIFY(!TBCrypt::CheckPassword(password, fixedSalt, raw + '\0', 4));
    QByteArray changed = raw;
    // Flips a single bit, the smallest change a hash can have.
    changed[10] = char(changed[10] ^ 1);
    QVERIFY(!TBCrypt::CheckPassword(password, fixedSalt, changed, 4));
    QVERIFY(!TBCrypt::CheckPassword(password, fixedSalt, raw, 5));
    QVERIFY(!TBCrypt::CheckPassword(QStringLiteral("пароль"), fixedSalt, raw, 4));
}

void TestBcrypt::radix64_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("one zero byte") << QByteArray(1, '\0') << QByteArray("..");
    // Without padding, ff splits into 111111 and 11 filled up with zeros to 110000: values 63 and
    // 48, which are 9 and u in this alphabet. Likewise ffff ends in 111100, value 60, the digit 6.
    QTest::newRow("one byte ff") << QByteArray::fromHex("ff") << QByteArray("9u");
    QTest::newRow("two bytes") << QByteArray::fromHex("ffff") << QByteArray("996");
    QTest::newRow("three zero bytes") << QByteArray(3, '\0') << QByteArray("....");
    QTest::newRow("three bytes ff") << QByteArray::fromHex("ffffff") << QByteArray("9999");
    // 48 bytes holding the 6-bit values 0 to 63 in order, so the encoded text is the alphabet
    // itself. The first three, 00 10 83, are the values 0, 1, 2 and 3.
    QTest::newRow("every value") << QByteArray::fromHex(
                                        "00108310518720928b30d38f41149351559761969b71d79f8218a39259"
                                        "a7a29aabb2dbafc31cb3d35db7e39ebbf3dfbf")
                                 << QByteArray(Bcrypt::BsdBase64EncodeTable);
    QTest::newRow("a vector's salt") << QByteArray::fromHex("71d79f8218a39259a7a29aabb2dbafc3")
                                     << QByteArray("abcdefghijklmnopqrstuu");
}

void TestBcrypt::radix64() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QCOMPARE(Bcrypt::BsdBase64Encode(bytes, bytes.size()), text);
    QCOMPARE(Bcrypt::BsdBase64Decode(text), bytes);
    // A shorter count encodes only that many bytes.
    if (!bytes.isEmpty()) QCOMPARE(Bcrypt::BsdBase64Encode(bytes + "tail", bytes.size()), text);
}

void TestBcrypt::radix64Errors_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("one character") << QByteArray(".");
    QTest::newRow("group of one at the end") << QByteArray("abcde");
    QTest::newRow("character outside the alphabet") << QByteArray("ab+d");
    QTest::newRow("padding character") << QByteArray("ab==");
    // The literal is split because a hex escape takes every hex digit that follows, and the d
    // would become part of it.
    QTest::newRow("code above 127") << QByteArray(
        "ab\xc0"
        "d");
    QTest::newRow("zero byte") << QByteArray("ab\0d", 4);
}

void TestBcrypt::radix64Errors() {
    QFETCH(QByteArray, text);
    QCOMPARE(errorOf([&] { Bcrypt::BsdBase64Decode(text); }),
             QStringLiteral("Invalid base64 hash string"));
}

void TestBcrypt::radix64DecodeTable() {
    for (int code = 0; code < 128; ++code) {
        const char* found = std::strchr(Bcrypt::BsdBase64EncodeTable, code);
        // strchr also finds the closing zero of the table, so code 0 is excluded by hand;
        // otherwise 64 would be expected for it instead of -1. A letter such as A, third in the
        // alphabet, must give 2.
        const int expected = code != 0 && found ? int(found - Bcrypt::BsdBase64EncodeTable) : -1;
        QCOMPARE(int(Bcrypt::BsdBase64DecodeTable[code]), expected);
    }
    // The decoder stops at the end of the text it is given, whatever follows in memory.
    QCOMPARE(errorOf([] { Bcrypt::BsdBase64Decode(QByteArrayView("abcdef", 5)); }),
             QStringLiteral("Invalid base64 hash string"));
    // Asking for more bytes than the input has is refused rather than read past the end, while a
    // count of zero is allowed and gives empty text.
    QCOMPARE(errorOf([] { Bcrypt::BsdBase64Encode("ab", 3); }), QStringLiteral("Invalid length"));
    QCOMPARE(Bcrypt::BsdBase64Encode("ab", 0), QByteArray());
}

void TestBcrypt::wideStringToUtf8_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii") << QStringLiteral("abc") << QByteArray("abc");
    QTest::newRow("cyrillic") << QStringLiteral("Яж") << QByteArray::fromHex("d0afd0b6");
    QTest::newRow("greek") << QStringLiteral("π") << QByteArray::fromHex("cf80");
    // In UTF-16 this character is the pair D83D DD11, which must join into one four-byte sequence.
    // The next two rows use the same halves alone.
    QTest::newRow("surrogate pair") << QStringLiteral("🔑") << QByteArray::fromHex("f09f9491");
    // Unpaired surrogates become U+FFFD, wherever they stand; nothing is normalised.
    QTest::newRow("lone high surrogate at the end")
        << QStringLiteral("a") + QChar(0xD83D) << QByteArray::fromHex("61efbfbd");
    QTest::newRow("lone low surrogate inside")
        << QStringLiteral("a") + QChar(0xDD11) + QStringLiteral("b")
        << QByteArray::fromHex("61efbfbd62");
    QTest::newRow("decomposed e with accent")
        << QStringLiteral("e") + QChar(0x0301) << QByteArray::fromHex("65cc81");
}

void TestBcrypt::wideStringToUtf8() {
    QFETCH(QString, text);
    QFETCH(QByteArray, utf8);
    QCOMPARE(Bcrypt::WideStringToUtf8(text), utf8);
}

void TestBcrypt::generateSalt() {
    QSet<QByteArray> seen;
    // The reference for the bit comparison below. It is not put into seen, so that set holds only
    // the 200 salts drawn in the loop.
    QByteArray first = TBCrypt::GenerateSalt();
    QByteArray varied(16, '\0');  // the bits that differed from the first salt at least once
    for (int i = 0; i < 200; ++i) {
        const QByteArray salt = TBCrypt::GenerateSalt();
        QCOMPARE(salt.size(), 16);
        QCOMPARE(salt[7] & 0xF0, 0x40);  // version 4: top nibble of the third field (little-endian)
        QCOMPARE(salt[8] & 0xC0, 0x80);  // variant bits 10
        seen.insert(salt);
        // XOR marks the bits that differ from the first salt, and OR collects them over all draws.
        // A random bit staying equal 200 times has a chance of 1 in 2^200, so a bit left at zero
        // is a fixed one.
        for (int b = 0; b < 16; ++b) varied[b] = char(varied[b] | (salt[b] ^ first[b]));
    }
    QCOMPARE(seen.size(), 200);
    // The expected mask has every bit set except the four version bits in byte 7 and the two
    // variant bits in byte 8, so 122 of the 128 bits must vary.
    QByteArray randomBits(16, char(0xFF));
    randomBits[7] = 0x0F;
    randomBits[8] = 0x3F;
    QCOMPARE(varied.toHex(), randomBits.toHex());
}

// Supplies a main without a GUI application, so the test runs where there is no display. The moc
// output is included after it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestBcrypt)
#include "tst_bcrypt.moc"
