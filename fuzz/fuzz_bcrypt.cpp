// Fuzzes the stored-string form of TBCrypt::CheckPassword, the one that reads data from the
// database.
//
// Input: the password's UTF-8 bytes, a newline, then the stored string; an input without a newline
// is all stored string, checked against a fixed password.
//
// The cost comes from the input, and cost 31 means 2^31 key expansions, so the target parses first
// (the same parse CheckPassword does, so every input exercises it) and skips strings whose cost is
// above 05. Whatever is checked must either raise one of the known errors or answer; a "$2a$"
// answer must match libxcrypt's crypt_rn for passwords it hashes the same way (at most 55 bytes,
// no zero byte).
#include <crypt.h>

#include <QString>
#include <cstdio>
#include <cstdlib>

#include "error/Error.h"
#include "hashing/Bcrypt.h"

namespace {

struct Bcrypt : TBCrypt {
    using TBCrypt::TryParseHashString;
    using TBCrypt::WideStringToUtf8;
};

constexpr int maxFuzzedCost = 5;

[[noreturn]] void fail(const char* what, const QByteArray& stored) {
    std::fprintf(stderr, "fuzz_bcrypt: %s for stored string \"%s\"\n", what,
                 stored.toPercentEncoding().constData());
    std::abort();
}

bool isKnownError(const QString& text) {
    return text == QLatin1String("Invalid hash string") ||
           text == QLatin1String("Invalid base64 hash string") ||
           (text.startsWith(QLatin1String("Blowfish: Cost (")) &&
            text.endsWith(QLatin1String(") must be between 4..31")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input(data, qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QString password =
        newline < 0 ? QStringLiteral("password") : QString::fromUtf8(input.first(newline));
    const QByteArray stored = (newline < 0 ? input : input.sliced(newline + 1)).toByteArray();

    QByteArray version;
    QByteArray salt;
    int cost = -1;
    bool parsed = false;
    try {
        parsed = Bcrypt::TryParseHashString(stored, version, salt, cost);
    } catch (const Error& error) {
        if (error.text() != QLatin1String("Invalid base64 hash string"))
            fail("unexpected parse error", stored);
    }
    if (parsed && cost > maxFuzzedCost) return -1;  // too slow to check; keep it out of the corpus
    if (parsed && salt.size() != 16) fail("parsed salt is not 16 bytes", stored);

    bool matches = false;
    try {
        matches = TBCrypt::CheckPassword(password, stored);
    } catch (const Error& error) {
        if (!isKnownError(error.text())) fail("unknown error text", stored);
        return 0;
    }
    if (!parsed) fail("an unparsable string was checked without an error", stored);
    if (matches && (stored.size() != 60 || !stored.startsWith("$2a$")))
        fail("a string not of the written form matched", stored);

    const QByteArray key = Bcrypt::WideStringToUtf8(password);
    if (stored.startsWith("$2a$") && key.size() <= 55 && !key.contains('\0')) {
        static crypt_data scratch;
        const char* theirs =
            crypt_rn(key.constData(), stored.constData(), &scratch, sizeof scratch);
        const bool theyMatch = theirs != nullptr && stored == theirs;
        if (theyMatch != matches) fail("disagrees with libxcrypt", stored);
    }
    return 0;
}
