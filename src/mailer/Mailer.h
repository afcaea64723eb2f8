#pragma once

#include <QString>
#include <functional>

#include "mailer/MailerSettings.h"

// Serves the server's mail requests: a reset gets a new password by mail, which the server stores
// only once the mail server has accepted the message; a notice tells the owner that the password
// was changed. A mail that does not go is reported back, and the server says when to try again.
class Mailer {
  public:
    using Log = std::function<void(const QString&)>;

    // `log` receives one line per event; no line holds a password.
    Mailer(const MailerSettings& settings, Log log);
    ~Mailer();
    Mailer(const Mailer&) = delete;
    Mailer& operator=(const Mailer&) = delete;

    // Serves every request that is due, one after the other, while `goOn` says so; returns how
    // many it served. Raises Error when the database cannot be reached or refuses a call (the
    // connection is then closed, and the next call connects again).
    int serveDue(const std::function<bool()>& goOn = [] { return true; });

  private:
    struct Request {
        qulonglong id = 0;
        QString kind;
        QString email;
    };

    void connectOnce();
    bool takeNext(Request& request);
    void serve(const Request& request);
    void call(const QString& statement, const QVariantList& values);
    [[noreturn]] void databaseFailed(const QString& what, const QString& why);

    MailerSettings settings_;
    Log log_;
    QString connection_;
};
