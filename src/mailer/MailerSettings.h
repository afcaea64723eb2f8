#pragma once

#include <QString>

#include "mail/Mail.h"

// The mailer's settings file (/etc/morvane/mailer.ini): how it reaches the database through the
// server's socket, and the organisation's mailbox it sends from.
struct MailerSettings {
    QString socket;    // the database server's socket
    QString user;      // the mailer's own account
    QString password;  // empty: the account signs in as the system user of its name
    QString database;
    Mail::Account mail;
    int pollSeconds = 10;  // how often the service looks for new requests
};

inline constexpr auto kDefaultMailerSettings = "/etc/morvane/mailer.ini";

// Reads the file; raises Error naming the file and the first key that is missing or wrong.
MailerSettings readMailerSettings(const QString& path);
