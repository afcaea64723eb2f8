// morvane_bcrypt(password, setting): the program's own bcrypt as a loadable function of the
// MariaDB server (CREATE FUNCTION morvane_bcrypt RETURNS STRING SONAME 'morvane_bcrypt.so').
// It answers what the server's ENCRYPT() answers for a bcrypt setting ("$2a$10$" and 22 salt
// characters, or a whole stored hash): the hash string, or NULL for a setting it cannot read. The
// server's ENCRYPT() holds one lock around crypt() for every caller, so one slow call (a high cost)
// stops every sign-in; this function holds none. Like the workstation, it hashes the first 55
// bytes of the password.
#include <cstring>

#include "hashing/Bcrypt.h"

namespace {

// The server's interface for loadable functions (MariaDB's mysql_com.h), as the server passes it.
enum ItemResult { StringResult = 0 };
struct UdfArgs {
    unsigned int arg_count;
    ItemResult* arg_type;
    char** args;
    unsigned long* lengths;
    char* maybe_null;
    const char** attributes;
    unsigned long* attribute_lengths;
    void* extension;
};
struct UdfInit {
    char maybe_null;
    unsigned int decimals;
    unsigned long max_length;
    char* ptr;
    char const_item;
    void* extension;
};

constexpr unsigned long kHashLength = 60;

// TBCrypt's own pieces, reached as its tests reach them.
struct Hasher : TBCrypt {
    // The hash string of `password` for `setting`, in the setting's version ($2a$, $2b$, $2y$:
    // the same below 56 bytes); empty when the setting is none.
    static QByteArray hash(const QByteArray& password, QByteArray setting) {
        if (setting.size() < 29 || !setting.startsWith("$2")) return {};
        const char version = setting.at(2);
        if (version != 'a' && version != 'b' && version != 'y') return {};
        setting[2] = 'a';
        QByteArray parsedVersion;
        QByteArray salt;
        int cost = -1;
        if (!TryParseHashString(setting.left(29), parsedVersion, salt, cost) || cost < 4 ||
            cost > maxStoredCost)
            return {};
        // The bytes as the server holds them, cut as the workstation cuts its UTF-8 (even in
        // the middle of a character), with bcrypt's closing zero byte.
        QByteArray key = password.left(maxKeyLength - 1);
        key.append('\0');
        QByteArray out = FormatPasswordHashForBsd(cost, salt, CryptCore(cost, salt, key));
        key.fill('\0');
        out[2] = version;
        return out;
    }
};

}  // namespace

extern "C" {

char morvane_bcrypt_init(UdfInit* init, UdfArgs* args, char* message) {
    if (args->arg_count != 2) {
        std::strcpy(message, "morvane_bcrypt(password, setting)");
        return 1;
    }
    args->arg_type[0] = StringResult;
    args->arg_type[1] = StringResult;
    init->maybe_null = 1;
    init->max_length = kHashLength;
    init->const_item = 0;
    return 0;
}

char* morvane_bcrypt(UdfInit*, UdfArgs* args, char* result, unsigned long* length, char* isNull,
                     char* error) {
    *isNull = 1;
    if (!args->args[0] || !args->args[1]) return nullptr;
    try {
        QByteArray password(args->args[0], qsizetype(args->lengths[0]));
        const QByteArray hash =
            Hasher::hash(password, QByteArray(args->args[1], qsizetype(args->lengths[1])));
        password.fill('\0');
        if (hash.size() != qsizetype(kHashLength)) return nullptr;
        // The server's buffer holds 255 bytes.
        std::memcpy(result, hash.constData(), kHashLength);
        *length = kHashLength;
        *isNull = 0;
        return result;
    } catch (...) {
        // Nothing may leave into the server.
        *error = 1;
        return nullptr;
    }
}

void morvane_bcrypt_deinit(UdfInit*) {}

}  // extern "C"
