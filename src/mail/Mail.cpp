#include "mail/Mail.h"

#include <curl/curl.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>

namespace Mail {
namespace {

// Windows-1251 bytes 0x80..0xBF as Unicode code points (0 where the code page has no character);
// 0xC0..0xFF are U+0410..U+044F in order.
constexpr std::array<char16_t, 64> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// The Windows-1251 byte of a code point, or -1 when the code page lacks it.
int windows1251Byte(char32_t c) {
    if (c < 0x80) return int(c);
    if (c >= 0x0410 && c <= 0x044F) return int(c - 0x0410 + 0xC0);
    for (size_t i = 0; i < kUpperHalf.size(); ++i)
        if (kUpperHalf[i] != 0 && kUpperHalf[i] == c) return int(0x80 + i);
    return -1;
}

// Line breaks of the body in the form mail requires.
QString crlf(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QString out = text;
    return out.replace(breaks, QStringLiteral("\r\n"));
}

// Base64 in lines of 76 characters, each ended by CRLF.
QByteArray base64Lines(const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); i += 76) out += encoded.mid(i, 76) + "\r\n";
    return out;
}

// The domain for the Message-ID: the sender's own, when it is a plain one.
QByteArray messageIdDomain(const QString& from) {
    static const QRegularExpression plainDomain(QStringLiteral("^[A-Za-z0-9.-]+$"));
    const QString domain = from.section(QLatin1Char('@'), -1);
    if (from.contains(QLatin1Char('@')) && plainDomain.match(domain).hasMatch())
        return domain.toLatin1();
    return "localhost";
}

// libcurl hands the message out in pieces from here.
struct Upload {
    QByteArray data;
    qsizetype sent = 0;
};

size_t readPiece(char* buffer, size_t size, size_t count, void* userdata) {
    auto* upload = static_cast<Upload*>(userdata);
    const size_t left = size_t(upload->data.size() - upload->sent);
    const size_t n = std::min(left, size * count);
    std::memcpy(buffer, upload->data.constData() + upload->sent, n);
    upload->sent += qsizetype(n);
    return n;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

#ifndef Q_OS_WIN
// The trusted roots beside an extra CA file: libcurl reads the system's folder as well only when
// told so.
const char* systemCaPath() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && info->capath ? info->capath : "/etc/ssl/certs";
}
#endif

// CURLE_OK when the server accepted the message.
CURLcode transfer(const Account& account, const QString& to, const QByteArray& message) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return CURLE_FAILED_INIT;
    CURL* c = curl.get();

    QString host = account.server.trimmed();
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(host).arg(account.port).toUtf8();
    const QByteArray login = account.login.toUtf8();
    const QByteArray password = account.password.toUtf8();
    const QByteArray caFile = account.caFile.toUtf8();
    const QByteArray mailFrom = "<" + login + ">";
    std::unique_ptr<curl_slist, ListDeleter> recipients(
        curl_slist_append(nullptr, ("<" + to.toUtf8() + ">").constData()));
    if (!recipients) return CURLE_OUT_OF_MEMORY;
    Upload upload{message};

    CURLcode failed = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (failed == CURLE_OK) failed = curl_easy_setopt(c, option, value);
    };
    // Credentials go out only inside TLS: a server that offers no STARTTLS gets nothing but EHLO.
    // (Verbose output stays off: it would print the credentials.)
    set(CURLOPT_URL, url.constData());
    set(CURLOPT_PROTOCOLS_STR, "smtp");
    set(CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    set(CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) {
        set(CURLOPT_CAINFO, caFile.constData());
#ifdef Q_OS_WIN
        // SChannel has no folder of roots: with a CA file that root alone is trusted, without one
        // the system's store. A private root names no revocation list to ask.
        set(CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_REVOKE_BEST_EFFORT));
#else
        set(CURLOPT_CAPATH, systemCaPath());
#endif
    }
    set(CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    set(CURLOPT_USERNAME, login.constData());
    set(CURLOPT_PASSWORD, password.constData());
    set(CURLOPT_MAIL_FROM, mailFrom.constData());
    set(CURLOPT_MAIL_RCPT, recipients.get());
    set(CURLOPT_UPLOAD, 1L);
    set(CURLOPT_READFUNCTION, &readPiece);
    set(CURLOPT_READDATA, &upload);
    set(CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT, connectTimeout);
    set(CURLOPT_SERVER_RESPONSE_TIMEOUT, responseTimeout);
    set(CURLOPT_TIMEOUT, transferTimeout);
    // The connection ends with QUIT and is not kept for another call.
    set(CURLOPT_FORBID_REUSE, 1L);
    return failed != CURLE_OK ? failed : curl_easy_perform(c);
}

}  // namespace

QByteArray toWindows1251Html(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const int b = windows1251Byte(c);
        if (b >= 0)
            out += char(b);
        else
            out += "&#" + QByteArray::number(quint32(c)) + ';';
    }
    return out;
}

QByteArray encodedWords(const QString& text) {
    // A text the code page can hold goes in Windows-1251, like the body: the short subjects and
    // the sender's name then fit one encoded word, which every reader decodes alike (some readers
    // put a blank between the words of a display name). Anything else goes in UTF-8. An encoded
    // word may be 75 characters long; ours keep to 66, so that the first one still fits its line
    // after the header's name. The bytes are cut between characters.
    const auto chars = text.toUcs4();
    const bool codePage =
        std::all_of(chars.begin(), chars.end(), [](char32_t c) { return windows1251Byte(c) >= 0; });
    const QByteArray head = codePage ? "=?windows-1251?B?" : "=?UTF-8?B?";
    const qsizetype maxBytes = (66 - head.size() - 2) / 4 * 3;
    QByteArray out;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty()) return;
        if (!out.isEmpty()) out += "\r\n ";
        out += head + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (const char32_t c : chars) {
        const QByteArray bytes =
            codePage ? QByteArray(1, char(windows1251Byte(c))) : QString::fromUcs4(&c, 1).toUtf8();
        if (chunk.size() + bytes.size() > maxBytes) flush();
        chunk += bytes;
    }
    flush();
    return out;
}

bool plainAddress(const QString& address) {
    if (address.isEmpty()) return false;
    for (const QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control ||
            c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>'))
            return false;
    return true;
}

QByteArray buildMessage(const QString& subject, const QString& senderName, const QString& from,
                        const QString& to, const QString& htmlBody) {
    QByteArray id;
    for (int i = 0; i < 4; ++i)
        id += QByteArray::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    QByteArray m;
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "Message-ID: <" + id + "@" + messageIdDomain(from) + ">\r\n";
    QByteArray sender = "From: " + encodedWords(senderName);
    const QByteArray address = "<" + from.toUtf8() + ">";
    const qsizetype lastLine = sender.size() - sender.lastIndexOf('\n') - 1;
    if (!senderName.isEmpty()) sender += lastLine + 1 + address.size() > 78 ? "\r\n " : " ";
    m += sender + address + "\r\n";
    m += "To: <" + to.toUtf8() + ">\r\n";
    m += "Subject: " + encodedWords(subject) + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/html; charset=windows-1251\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "\r\n";
    m += base64Lines(toWindows1251Html(crlf(htmlBody)));
    return m;
}

bool send(const Account& account, const QString& subject, const QString& senderName,
          const QString& to, const QString& htmlBody, QString* failure) noexcept {
    auto fail = [failure](const char* why) {
        if (failure) *failure = QString::fromUtf8(why);
        return false;
    };
    try {
        // A login typed with a blank at its end still signs in (the server ignores trailing
        // blanks), so blanks around the address are not part of it.
        const QString address = to.trimmed();
        if (!plainAddress(address)) return fail("the recipient's address is not a plain address");
        if (!plainAddress(account.login)) return fail("the account is not a plain address");
        const CURLcode code = transfer(
            account, address, buildMessage(subject, senderName, account.login, address, htmlBody));
        // libcurl's texts name the step that failed, never the credentials.
        return code == CURLE_OK || fail(curl_easy_strerror(code));
    } catch (...) {
        // Out of memory and the like: the message simply did not go (and no text is made).
        return false;
    }
}

}  // namespace Mail
