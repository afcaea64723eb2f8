#pragma once

#include <QByteArray>
#include <QString>

// Outgoing mail: one HTML message to one recipient over SMTP submission, STARTTLS required,
// AUTH LOGIN. Shows nothing and raises nothing: a message either is accepted or is not.
namespace Mail {

// The organisation's mailbox at its provider.
struct Account {
    QString server;    // host name (or address) of the submission server
    QString login;     // the mailbox address: the login and the sender address
    QString password;  // never logged, never part of an error
    QString caFile;    // an extra trusted root beside the system's, optional
    int port = 587;
};

// How long a server that stops answering may hold the window, in seconds: the connection, each
// answer of the server, and the whole exchange.
inline constexpr long connectTimeout = 10;
inline constexpr long responseTimeout = 15;
inline constexpr long transferTimeout = 60;

// True when the server accepted the message. Every failure (no server, no STARTTLS, a certificate
// that does not verify, a refused login, sender or recipient, a broken connection, an address with
// line breaks in it) answers false; `failure`, when given, then says why, in words that hold no
// secret (for a log).
bool send(const Account& account, const QString& subject, const QString& senderName,
          const QString& to, const QString& htmlBody, QString* failure = nullptr) noexcept;

// The whole message as it goes out: headers, then the body as "text/html; charset=windows-1251"
// in base64. The sender is `senderName` <`from`>.
QByteArray buildMessage(const QString& subject, const QString& senderName, const QString& from,
                        const QString& to, const QString& htmlBody);

// The text in Windows-1251; a character the code page lacks becomes an HTML numeric character
// reference ("&#8470;" style), so that nothing is lost in an HTML body.
QByteArray toWindows1251Html(const QString& text);

// A header value as MIME encoded words (base64; Windows-1251 when the code page holds the text,
// otherwise UTF-8), folded so that no line grows too long.
QByteArray encodedWords(const QString& text);

// An address fit for the envelope and the headers: not empty, no blanks, control characters or
// angle brackets, so nothing typed can add a header or a command.
bool plainAddress(const QString& address);

}  // namespace Mail
