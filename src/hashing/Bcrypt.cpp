/*
 * Turns passwords into 60-character bcrypt strings and checks passwords against them. A password
 * becomes UTF-8, is cut, closed with a zero byte and used to key a Blowfish state through 2^cost
 * rounds of key expansion; that state encrypts a fixed 24-byte text 64 times, which gives the raw
 * hash. Formatting joins cost, salt and hash into one string; checking parses cost and salt back
 * out of it, hashes again and compares. Nothing is kept between calls, and the self-tests run the
 * same path against known vectors.
 */
#include "hashing/Bcrypt.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// Windows' own generator of cryptographic random bytes.
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#include <QStringEncoder>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "error/Error.h"

#ifdef _WIN32
namespace {
// Wiping that the compiler may not leave out, as explicit_bzero does on Linux.
void explicit_bzero(void* data, size_t size) { SecureZeroMemory(data, size); }
}  // namespace
#endif

// The published bcrypt reference vectors: five passwords, each at costs 6, 8, 10 and 12.
// clang-format off
const TBCrypt::TestVector TBCrypt::TestVectors[20] = {
    {"", "$2a$06$DCq7YPn5Rq63x1Lad4cll.",
     "$2a$06$DCq7YPn5Rq63x1Lad4cll.TV4S6ytwfsfvkgY8jIucDrjc8deX1s."},
    {"", "$2a$08$HqWuK6/Ng6sg9gQzbLrgb.",
     "$2a$08$HqWuK6/Ng6sg9gQzbLrgb.Tl.ZHfXLhvt/SgVyWhQqgqcZ7ZuUtye"},
    {"", "$2a$10$k1wbIrmNyFAPwPVPSVa/ze",
     "$2a$10$k1wbIrmNyFAPwPVPSVa/zecw2BCEnBwVS2GbrmgzxFUOqW9dk4TCW"},
    {"", "$2a$12$k42ZFHFWqBp3vWli.nIn8u",
     "$2a$12$k42ZFHFWqBp3vWli.nIn8uYyIkbvYRvodzbfbK18SSsY.CsIQPlxO"},
    {"a", "$2a$06$m0CrhHm10qJ3lXRY.5zDGO",
     "$2a$06$m0CrhHm10qJ3lXRY.5zDGO3rS2KdeeWLuGmsfGlMfOxih58VYVfxe"},
    {"a", "$2a$08$cfcvVd2aQ8CMvoMpP2EBfe",
     "$2a$08$cfcvVd2aQ8CMvoMpP2EBfeodLEkkFJ9umNEfPD18.hUF62qqlC/V."},
    {"a", "$2a$10$k87L/MF28Q673VKh8/cPi.",
     "$2a$10$k87L/MF28Q673VKh8/cPi.SUl7MU/rWuSiIDDFayrKk/1tBsSQu4u"},
    {"a", "$2a$12$8NJH3LsPrANStV6XtBakCe",
     "$2a$12$8NJH3LsPrANStV6XtBakCez0cKHXVxmvxIlcz785vxAIZrihHZpeS"},
    {"abc", "$2a$06$If6bvum7DFjUnE9p2uDeDu",
     "$2a$06$If6bvum7DFjUnE9p2uDeDu0YHzrHM6tf.iqN8.yx.jNN1ILEf7h0i"},
    {"abc", "$2a$08$Ro0CUfOqk6cXEKf3dyaM7O",
     "$2a$08$Ro0CUfOqk6cXEKf3dyaM7OhSCvnwM9s4wIX9JeLapehKK5YdLxKcm"},
    {"abc", "$2a$10$WvvTPHKwdBJ3uk0Z37EMR.",
     "$2a$10$WvvTPHKwdBJ3uk0Z37EMR.hLA2W6N9AEBhEgrAOljy2Ae5MtaSIUi"},
    {"abc", "$2a$12$EXRkfkdmXn2gzds2SSitu.",
     "$2a$12$EXRkfkdmXn2gzds2SSitu.MW9.gAVqa9eLS1//RYtYCmB1eLHg.9q"},
    {"abcdefghijklmnopqrstuvwxyz", "$2a$06$.rCVZVOThsIa97pEDOxvGu",
     "$2a$06$.rCVZVOThsIa97pEDOxvGuRRgzG64bvtJ0938xuqzv18d3ZpQhstC"},
    {"abcdefghijklmnopqrstuvwxyz", "$2a$08$aTsUwsyowQuzRrDqFflhge",
     "$2a$08$aTsUwsyowQuzRrDqFflhgekJ8d9/7Z3GV3UcgvzQW3J5zMyrTvlz."},
    {"abcdefghijklmnopqrstuvwxyz", "$2a$10$fVH8e28OQRj9tqiDXs1e1u",
     "$2a$10$fVH8e28OQRj9tqiDXs1e1uxpsjN0c7II7YPKXua2NAKYvM6iQk7dq"},
    {"abcdefghijklmnopqrstuvwxyz", "$2a$12$D4G5f18o7aMMfwasBL7Gpu",
     "$2a$12$D4G5f18o7aMMfwasBL7GpuQWuP3pkrZrOAnqP.bmezbMng.QwJ/pG"},
    {"~!@#$%^&*()      ~!@#$%^&*()PNBFRD", "$2a$06$fPIsBO8qRqkjj273rfaOI.",
     "$2a$06$fPIsBO8qRqkjj273rfaOI.HtSV9jLDpTbZn782DC6/t7qT67P6FfO"},
    {"~!@#$%^&*()      ~!@#$%^&*()PNBFRD", "$2a$08$Eq2r4G/76Wv39MzSX262hu",
     "$2a$08$Eq2r4G/76Wv39MzSX262huzPz612MZiYHVUJe/OcOql2jo4.9UxTW"},
    {"~!@#$%^&*()      ~!@#$%^&*()PNBFRD", "$2a$10$LgfYWkbzEvQ4JakH7rOvHe",
     "$2a$10$LgfYWkbzEvQ4JakH7rOvHe0y8pHKF9OaFgwUZ2q7W2FFZmZzJYlfS"},
    {"~!@#$%^&*()      ~!@#$%^&*()PNBFRD", "$2a$12$WApznUOJfkEGSmYRfnkrPO",
     "$2a$12$WApznUOJfkEGSmYRfnkrPOr466oFDCaj4b6HY3EXGvfxm43seyhgC"},
};
// clang-format on

namespace {

// `code` is an errno value: the one a system call left, or a fixed one such as EINVAL in
// WideStringToUtf8. strerror answers in the locale's encoding, hence fromLocal8Bit.
QString systemError(int code) {
    return QStringLiteral("Error %1 (%2)").arg(code).arg(QString::fromLocal8Bit(strerror(code)));
}

[[noreturn]] void throwKeyError() {
    throw Error(QStringLiteral("Blowfish: Key must be between 1 and 56 bytes long"));
}

[[noreturn]] void throwSaltError() {
    throw Error(QStringLiteral("Blowfish: salt must be 16 bytes"));
}

[[noreturn]] void throwBase64Error() { throw Error(QStringLiteral("Invalid base64 hash string")); }

// The 18 words that ExpandKey XORs into the P-array: the key's bytes read cyclically, big-endian.
// An empty key gives zeros, which changes nothing.
void keyStreamWords(QByteArrayView key, uint32_t (&words)[18]) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
    const qsizetype length = key.size();
    // The position runs on from word to word, so a key shorter than 72 bytes repeats. The password
    // "a" makes the key 61 00 and every word 0x61006100; a 16-byte salt fits four and a half
    // times, so words 16 and 17 equal words 0 and 1.
    qsizetype at = 0;
    for (uint32_t& word : words) {
        word = 0;
        for (int i = 0; i < 4 && length > 0; ++i) {
            word = word << 8 | bytes[at];
            if (++at == length) at = 0;
        }
    }
}

// ExpandKey for the all-zero salt with the key already turned into stream words: the plain
// Blowfish key schedule that takes almost all of bcrypt's time, so nothing in it is spent on
// salt XORs or on re-reading the key.
void expandZeroSalt(TBlowfishData& state, const uint32_t (&words)[18]) {
    for (int i = 0; i < 18; ++i) state.P[i] ^= words[i];
    // The block is never reset: each encryption takes the previous output and runs on the state
    // that output has just changed. The pairs must be replaced strictly in order, P first and then
    // the S-boxes, 9 + 4 * 128 = 521 encryptions in all.
    uint32_t left = 0;
    uint32_t right = 0;
    for (int i = 0; i < 18; i += 2) {
        BlowfishEncryptBlock(state, left, right);
        state.P[i] = left;
        state.P[i + 1] = right;
    }
    for (auto& box : state.S) {
        for (int i = 0; i < 256; i += 2) {
            BlowfishEncryptBlock(state, left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

// The size test has to come first, because first() needs a view at least as long as the prefix.
bool startsWithNoCase(const QByteArray& text, QByteArrayView prefix) {
    return text.size() >= prefix.size() &&
           QByteArrayView(text).first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

}  // namespace

QByteArray TBCrypt::HashPassword(const QString& password) {
    const QByteArray salt = GenerateSalt();
    // The same cost goes into the hash and into the string, where CheckPassword reads it back.
    // Changing newHashCost therefore affects new hashes only; stored ones keep verifying at their
    // own cost.
    const QByteArray hash = HashPassword(password, salt, newHashCost);
    return FormatPasswordHashForBsd(newHashCost, salt, hash);
}

bool TBCrypt::CheckPassword(const QString& password, const QByteArray& expectedHashString) {
    QByteArray version;
    QByteArray salt;
    int cost = -1;
    // A cost above maxStoredCost is refused before any hashing starts. Costs 0 to 3 pass this test
    // and raise later, in EksBlowfishSetup.
    if (!TryParseHashString(expectedHashString, version, salt, cost) || cost > maxStoredCost)
        throw Error(QStringLiteral("Invalid hash string"));
    const QByteArray hash = HashPassword(password, salt, cost);
    // The rebuilt string is always "$2a$" and pure ASCII, so comparing bytes is comparing text.
    return FormatPasswordHashForBsd(cost, salt, hash) == expectedHashString;
}

QByteArray TBCrypt::HashPassword(const QString& password, const QByteArray& salt, int cost) {
    // The key is the first 55 UTF-8 bytes, not bcrypt's usual 72, and a zero byte: every stored
    // hash of a longer password was made with this cut.
    QByteArray key = WideStringToUtf8(password);
    // The cut counts bytes, not characters: 28 two-byte letters are 56 bytes, and 27 letters and
    // the first byte of the last one remain. One byte is left free for the zero, so the key is 1
    // to 56 bytes long, and an empty password still gives a key of one byte.
    key.truncate(maxKeyLength - 1);
    key.append('\0');
    QByteArray hash = CryptCore(cost, salt, key);
    explicit_bzero(key.data(), key.size());
    return hash;
}

// Compares all 24 raw bytes. The string form carries only 23 of them, so a hash decoded from a
// stored string has the wrong size here and gives false. The cost limit is EksBlowfishSetup's
// 4..31, not maxStoredCost.
bool TBCrypt::CheckPassword(const QString& password, const QByteArray& salt, const QByteArray& hash,
                            int Cost) {
    const QByteArray actual = HashPassword(password, salt, Cost);
    return actual.size() == hash.size() && actual == hash;
}

QByteArray TBCrypt::GenerateSalt() {
    QByteArray salt(saltLength, Qt::Uninitialized);
#ifdef _WIN32
    // The preferred-generator flag requires the algorithm handle to be null.
    const NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(salt.data()),
                                            ULONG(salt.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // An NTSTATUS is a failure when negative, so other non-zero values still count as success.
    if (status < 0)
        throw Error(QStringLiteral("[GenerateSalt] Could not get random bytes. Error 0x%1")
                        .arg(quint32(status), 8, 16, QLatin1Char('0')));
#else
    qsizetype filled = 0;
    while (filled < salt.size()) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal. The loop
        // asks for the rest until the salt is full, and EINTR is only a reason to try again.
        const ssize_t got = getrandom(salt.data() + filled, salt.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Error(QStringLiteral("[GenerateSalt] Could not get random bytes. ") +
                        systemError(errno));
        }
        filled += got;
    }
#endif
    // The in-memory image of a version-4 GUID: the third field is a little-endian 16-bit word
    // whose top nibble is the version (byte 7), and byte 8 carries the variant bits 10.
    salt[7] = char((salt[7] & 0x0F) | 0x40);
    // For example, 0xA7 in byte 7 becomes 0x47 and 0xFF in byte 8 becomes 0xBF. Six bits are fixed
    // this way and 122 stay random.
    salt[8] = char((salt[8] & 0x3F) | 0x80);
    return salt;
}

// Each test raises Error at its first mismatch, so the return is reached only when all four have
// passed.
bool TBCrypt::SelfTest() {
    SelfTestA();
    SelfTestB();
    SelfTestC();
    SelfTestD();
    return true;
}

QByteArray TBCrypt::CryptCore(int cost, QByteArrayView salt, QByteArrayView key) {
    TBlowfishData state = EksBlowfishSetup(cost, salt, key);
    // The explicit length leaves out the literal's terminating zero: three blocks of 8 bytes.
    QByteArray text(magicText, rawHashLength);
    // Each round encrypts the result of the one before, in place. The key state no longer changes
    // here, so the three blocks don't influence each other.
    for (int round = 0; round < 64; ++round) {
        for (int block = 0; block < rawHashLength; block += 8)
            BlowfishEncryptECB(state, text.constData() + block, text.data() + block);
    }
    // The state is derived from the password, so it is cleared before its stack space is reused.
    explicit_bzero(&state, sizeof state);
    return text;
}

TBlowfishData TBCrypt::EksBlowfishSetup(int cost, QByteArrayView salt, QByteArrayView key) {
    if (cost < 4 || cost > 31)
        throw Error(QStringLiteral("Blowfish: Cost (%1) must be between 4..31").arg(cost));
    // Checked before any work is done. HashPassword stays within the limit through its cut; a
    // caller that passes its own key must do the same.
    if (key.size() > maxKeyLength) throwKeyError();
    if (salt.size() != saltLength) throwSaltError();

    TBlowfishData state;
    BlowfishInitState(state);
    // This first expansion is the only one that mixes the salt into the encrypted blocks; it must
    // come before the loop, which starts from the state it leaves.
    ExpandKey(state, salt, key);

    // The loop below is ExpandKey(state, zero, key) then ExpandKey(state, zero, salt), with both
    // key streams worked out once.
    uint32_t keyWords[18];
    uint32_t saltWords[18];
    keyStreamWords(key, keyWords);
    keyStreamWords(salt, saltWords);
    // Cost 10 means 1024 rounds of two expansions, 1024 * 2 * 521 = 1,067,008 block encryptions.
    // Key and salt must alternate in this order to give standard bcrypt hashes. The counter is 64
    // bits wide because 2^31, the count for cost 31, does not fit a signed 32-bit int.
    for (uint64_t rounds = uint64_t(1) << cost; rounds != 0; --rounds) {
        expandZeroSalt(state, keyWords);
        expandZeroSalt(state, saltWords);
    }
    // These words spell out the password; the salt's words need no clearing, since the salt stands
    // readable in the hash string.
    explicit_bzero(keyWords, sizeof keyWords);
    return state;
}

// The salted key schedule: the key is XORed into P, then P and the S-boxes are replaced by chained
// encryptions, with 8 bytes of salt XORed into the block before each one. The checks are repeated
// here because the method can be called without EksBlowfishSetup.
void TBCrypt::ExpandKey(TBlowfishData& state, QByteArrayView salt, QByteArrayView key) {
    if (key.size() > maxKeyLength) throwKeyError();
    if (salt.size() != saltLength) throwSaltError();

    uint32_t keyWords[18];
    keyStreamWords(key, keyWords);
    for (int i = 0; i < 18; ++i) state.P[i] ^= keyWords[i];
    explicit_bzero(keyWords, sizeof keyWords);

    const uint32_t saltWords[4] = {loadBigEndian(salt.data()), loadBigEndian(salt.data() + 4),
                                   loadBigEndian(salt.data() + 8), loadBigEndian(salt.data() + 12)};
    uint32_t left = 0;
    uint32_t right = 0;
    // The turn carries over from P to the S-boxes. P takes 9 blocks, an odd number, so the first
    // S-box block uses the salt's second half; starting again at 0 there would change every hash.
    int half = 0;  // the salt's halves are XORed into the block in turn
    auto encryptNext = [&] {
        left ^= saltWords[2 * half];
        right ^= saltWords[2 * half + 1];
        half ^= 1;
        BlowfishEncryptBlock(state, left, right);
    };
    for (int i = 0; i < 18; i += 2) {
        encryptNext();
        state.P[i] = left;
        state.P[i + 1] = right;
    }
    for (auto& box : state.S) {
        for (int i = 0; i < 256; i += 2) {
            encryptNext();
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

// Accepts a bare setting as well as a whole hash string, since nothing after the salt is looked
// at. False means a wrong shape; a character outside the alphabet in the salt raises Error
// instead. The outputs may be partly filled when the answer is false, and the range of the cost is
// left to the callers.
bool TBCrypt::TryParseHashString(const QByteArray& hashString, QByteArray& version,
                                 QByteArray& salt, int& cost) {
    // 28 is the shortest "$2$" form: 3 characters of prefix, 2 digits, "$" and 22 of salt. It also
    // guarantees that work[0] to work[2] exist below.
    if (hashString.size() < 28) return false;
    QByteArray work;
    if (startsWithNoCase(hashString, "$2a$")) {
        version = hashString.mid(1, 2);
        work = hashString.mid(4, 25);
    } else if (startsWithNoCase(hashString, "$2$")) {
        version = hashString.mid(1, 1);
        work = hashString.mid(3, 25);
    } else {
        return false;
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    cost = isDigit(work[0]) && isDigit(work[1]) ? (work[0] - '0') * 10 + (work[1] - '0') : -1;
    if (cost < 0 || work[2] != '$') return false;
    // 22 characters decode to 16 bytes: five groups of four give 15, and the last two characters
    // give one more. A "$2a$" string of 28 characters leaves only 21 here, and the decoder raises
    // for the single character at the end.
    salt = BsdBase64Decode(QByteArrayView(work).sliced(3, qMin<qsizetype>(22, work.size() - 3)));
    return true;
}

QByteArray TBCrypt::FormatPasswordHashForBsd(int cost, const QByteArray& salt,
                                             const QByteArray& hash) {
    char prefix[32];
    // The cost takes two digits, 6 becoming "06", because the parser expects exactly two.
    std::snprintf(prefix, sizeof prefix, "$2a$%.2d$", cost);
    // The last of the 24 hash bytes is dropped, as the bcrypt format has it. The lengths add up to
    // 7 for the prefix, 22 for the salt and 31 for the 23 bytes, 60 in all.
    return prefix + BsdBase64Encode(salt, salt.size()) + BsdBase64Encode(hash, rawHashLength - 1);
}

QByteArray TBCrypt::BsdBase64Encode(const QByteArray& data, int count) {
    if (count < 0 || count > data.size()) throw Error(QStringLiteral("Invalid length"));
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    QByteArray text;
    // Four characters per three bytes, rounded up and without padding: 16 bytes give 22, 23 bytes
    // give 31.
    text.reserve((count * 4 + 2) / 3);
    for (int i = 0; i < count; i += 3) {
        const unsigned b1 = bytes[i];
        // Bytes past the end count as zero, and no characters are written for them: a last group
        // of one byte gives two characters, one of two bytes gives three.
        const unsigned b2 = i + 1 < count ? bytes[i + 1] : 0;
        const unsigned b3 = i + 2 < count ? bytes[i + 2] : 0;
        text += BsdBase64EncodeTable[b1 >> 2];
        text += BsdBase64EncodeTable[((b1 & 3) << 4) | (b2 >> 4)];
        if (i + 1 < count) text += BsdBase64EncodeTable[((b2 & 15) << 2) | (b3 >> 6)];
        if (i + 2 < count) text += BsdBase64EncodeTable[b3 & 63];
    }
    return text;
}

QByteArray TBCrypt::BsdBase64Decode(QByteArrayView text) {
    const auto value = [&](qsizetype at) -> unsigned {
        // Going through unsigned char keeps bytes above 127 from becoming negative indexes; the
        // size test then rejects them, as the table covers only 0 to 127.
        const auto code = static_cast<unsigned char>(text[at]);
        if (code >= BsdBase64DecodeTable.size() || BsdBase64DecodeTable[code] < 0)
            throwBase64Error();
        return unsigned(BsdBase64DecodeTable[code]);
    };
    QByteArray bytes;
    bytes.reserve(text.size() * 3 / 4);
    for (qsizetype at = 0; at < text.size(); at += 4) {
        if (at + 1 == text.size()) throwBase64Error();  // a group of one character
        const unsigned c1 = value(at);
        const unsigned c2 = value(at + 1);
        // When the text ends after two characters, the low four bits of the second are dropped. A
        // salt whose last character has any of them set would not encode back to the same text.
        bytes += char((c1 << 2) | (c2 >> 4));
        if (at + 2 == text.size()) break;
        const unsigned c3 = value(at + 2);
        // The mask removes the bits of c2 that already went into the previous byte.
        bytes += char(((c2 << 4) | (c3 >> 2)) & 0xFF);
        if (at + 3 == text.size()) break;
        const unsigned c4 = value(at + 3);
        bytes += char(((c3 << 6) | c4) & 0xFF);
    }
    return bytes;
}

QByteArray TBCrypt::WideStringToUtf8(const QString& text) {
    // An empty password is valid and must return here, because an empty result further down counts
    // as a failed conversion.
    if (text.isEmpty()) return {};
    // Stateless: a lone surrogate, even a trailing one, becomes U+FFFD, as the desktop's converter
    // does; there is no normalisation.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    // requiredSpace gives an upper bound, not the exact length, so the buffer is cut to the end
    // that appendToBuffer returns.
    const qsizetype length = encoder.requiredSpace(text.size());
    if (length <= 0) {
        throw Error(
            QStringLiteral("[WideStringToUtf8] Could not get length of destination string. ") +
            systemError(EINVAL));
    }
    QByteArray bytes(length, Qt::Uninitialized);
    const char* end = encoder.appendToBuffer(bytes.data(), text);
    bytes.truncate(end - bytes.constData());
    if (bytes.isEmpty()) {
        throw Error(QStringLiteral("[WideStringToUtf8] Could not convert utf16 to utf8 string. ") +
                    systemError(EILSEQ));
    }
    return bytes;
}

void TBCrypt::SelfTestA() {
    for (const TestVector& vector : TestVectors) {
        QByteArray version;
        QByteArray salt;
        int cost = -1;
        if (!TryParseHashString(vector.salt, version, salt, cost)) {
            throw Error(QStringLiteral("bcrypt self-test failed: invalid versionsalt \"") +
                        QString::fromLatin1(vector.salt) + QLatin1Char('"'));
        }
        // The vectors cover costs 6 to 12, so this compares the entire path, from text to
        // formatted string, with known results.
        const QByteArray hash = HashPassword(QString::fromUtf8(vector.password), salt, cost);
        const QByteArray actual = FormatPasswordHashForBsd(cost, salt, hash);
        if (actual != vector.hash) {
            throw Error(QStringLiteral("bcrypt self-test failed. actual hash \"%1\" did not match "
                                       "expected hash \"%2\"")
                            .arg(QString::fromLatin1(actual), QString::fromLatin1(vector.hash)));
        }
    }
}

void TBCrypt::SelfTestB() {
    for (const TestVector& vector : TestVectors) {
        // Skips the 7 characters of "$2a$06$" and takes the 22 of the salt.
        const QByteArray saltText = QByteArray(vector.hash).mid(7, 22);
        const QByteArray salt = BsdBase64Decode(saltText);
        if (BsdBase64Encode(salt, salt.size()) != saltText)
            throw Error(QStringLiteral("BSDBase64 encoder self-test failed"));
    }
}

void TBCrypt::SelfTestC() {
    const QString password(8, QChar(0x03C0));  // GREEK SMALL LETTER PI, outside Latin-1
    // Each pass draws a new salt, so two different hashes of the same password are checked. The
    // eight letters take 16 bytes in UTF-8.
    for (int i = 0; i < 2; ++i) {
        if (!CheckPassword(password, HashPassword(password)))
            throw Error(QStringLiteral("Failed to validate unicode string \"") + password +
                        QLatin1Char('"'));
    }
}

void TBCrypt::SelfTestD() {
    const QString text =
        QStringLiteral("The quick brown fox jumped over the lazy dog then sat on a log");
    // The text is ASCII, so characters equal bytes. Lengths 55 and 56 reach the cut and give the
    // same key. A key that came out too long would show as an Error from EksBlowfishSetup, not as
    // an empty hash.
    for (int length = 0; length <= 56; ++length) {
        if (HashPassword(text.left(length)).isEmpty())
            throw Error(QStringLiteral("hash creation failed"));
    }
}
