// MailSend against real aiosmtpd servers with real TLS: what arrives, decoded by Python's email
// package, and every way a message must fail to go.
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "MailTestSupport.h"
#include "TestSupport.h"
#include "data/ADataEM.h"
#include "mail/Mail.h"

using namespace Qt::StringLiterals;

namespace {

// The name holds quotation marks as well as Cyrillic, so accepted() also proves that quoting and
// encoding undo each other: the decoded name has to equal this string exactly.
const QString kSender = u"Образовательный центр \"Талвир\""_s;
const QString kTo = u"ivanova.ev@demo-mo.ru"_s;

// Every character of the upper half of Windows-1251, as Python's own codec reads it.
QString codePageCharacters() {
    // The range gives 128 byte values; 'ignore' drops the one byte that Python's codec has no
    // character for, so 127 characters come back. They are written to the binary buffer as UTF-8,
    // which keeps the locale of the Python process out of the result.
    return QString::fromUtf8(Linux::run(
        u"/usr/bin/python3"_s, {u"-c"_s,
                                u"import sys; sys.stdout.buffer.write(bytes(range(0x80, 0x100))"
                                ".decode('cp1251', 'ignore').encode('utf-8'))"_s}));
}

// The access bits of Linux files, as the system keeps them (a test program under Wine sees other
// ones).
QMap<QString, int> modesOf(const QStringList& paths) {
    // Each line of the listing reads like "700 /tmp/a b". A path for which stat prints no line
    // gets no entry here, so callers have to check contains() before they trust a mode.
    QMap<QString, int> modes;
    const QString listed =
        QString::fromUtf8(Linux::run(u"/usr/bin/stat"_s, QStringList{u"-c"_s, u"%a %n"_s} + paths));
    // Only the first blank separates mode and path, so a path with blanks stays whole. The mode is
    // parsed in base 8: "700" becomes 0700, which can be tested with octal masks.
    for (const QString& line : listed.split(u'\n', Qt::SkipEmptyParts))
        modes.insert(line.section(u' ', 1), line.section(u' ', 0, 0).toInt(nullptr, 8));
    return modes;
}

}  // namespace

// Each test sends through TDataEM::MailSend and then asks the fixture server what it received and
// which logins it saw. The settings file decides which server is used: init() points it at "tls"
// before every test, and tests that need another server or broken settings rewrite it before they
// send.
class TestMailSend : public QObject {
    Q_OBJECT

  private:
    // Holds the settings file. TestMail::writeSettings gets this same path each time, so a later
    // call replaces the settings that init() wrote.
    QTemporaryDir dir_;
    // Made once for all tests, before the first settings are written. The tests therefore depend
    // on MailSend following the settings in force when it is called, not those from the time of
    // construction.
    std::unique_ptr<TDataEM> data_;

    // Fixes the sender name only. headersOutsideTheCodePage() needs another name and calls
    // MailSend directly.
    bool send(const QString& subject, const QString& to, const QString& body) {
        return data_->MailSend(subject, kSender, to, body);
    }

  private Q_SLOTS:
    void initTestCase() { data_ = std::make_unique<TDataEM>(); }

    // The tests compare exact numbers of messages and login lines, so anything left by the test
    // before would make them fail. The servers cleared are the ones whose mailbox or login log is
    // read.
    void init() {
        for (const QString& server : {u"tls"_s, u"plain"_s, u"othername"_s})
            TestMail::clear(server);
        TestMail::writeSettings(dir_.path(), TestMail::settings(u"tls"_s));
    }

    void accepted() {
        // Long enough to need more than one encoded word; the body has Cyrillic, characters of
        // the code page beyond the letters, characters outside it, markup and a line break.
        const QString subject =
            u"Восстановление пароля: проверка длинной темы письма для эксперта"_s;
        const QString body =
            u"<P align=\"center\"><B>Ваш пароль: Ёлка №5 «ёж» — €</B></P>\n"
            "<p>Ω 😀 ø</p>"_s;
        // The Date header has whole seconds: a message sent at 12:00:05.7 is dated 12:00:05, which
        // would be earlier than an unadjusted start time. One second of slack takes care of that.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(send(subject, kTo, body));

        const QList<QJsonObject> mail = TestMail::received(u"tls"_s);
        QCOMPARE(mail.size(), 1);
        const QJsonObject& m = mail.first();
        QCOMPARE(m["subject"].toString(), subject);
        QCOMPARE(m["fromName"].toString(), kSender);
        QCOMPARE(m["fromAddress"].toString(), TestMail::account());
        QCOMPARE(m["envelopeFrom"].toString(), u"<%1>"_s.arg(TestMail::account()));
        QCOMPARE(m["envelopeTo"].toArray(), QJsonArray{kTo});
        QCOMPARE(m["to"].toString(), kTo);
        QCOMPARE(m["contentType"].toString(), u"text/html"_s);
        QCOMPARE(m["charset"].toString(), u"windows-1251"_s);
        // Characters the code page lacks arrive as numeric character references.
        QCOMPARE(m["body"].toString(),
                 u"<P align=\"center\"><B>Ваш пароль: Ёлка №5 «ёж» — €</B></P>\r\n"
                 "<p>&#937; &#128512; &#248;</p>"_s);
        // Headers travel as ASCII: subject and name as encoded words, lines folded.
        QVERIFY(m["rawSubject"].toString().startsWith(u"=?windows-1251?B?"_s));
        QVERIFY(m["rawFrom"].toString().startsWith(u"=?windows-1251?B?"_s));
        // U+FFFD is what a decoder puts in place of bytes it cannot read, so finding none supports
        // that no raw 8-bit bytes travelled in the header.
        QVERIFY(!m["rawSubject"].toString().contains(QChar(0xFFFD)));
        QVERIFY(!m["rawFrom"].toString().contains(QChar(0xFFFD)));
        // 78 characters is the line length RFC 5322 recommends. The long subject would exceed it
        // if it were not folded.
        QVERIFY2(m["longestLine"].toInt() <= 78,
                 qPrintable(m["longestLine"].toVariant().toString()));
        // The headers real providers insist on.
        const QDateTime date = QDateTime::fromString(m["date"].toString(), Qt::RFC2822Date);
        QVERIFY2(date.isValid(), qPrintable(m["date"].toString()));
        QVERIFY(date >= before && date <= QDateTime::currentDateTime().addSecs(1));
        QVERIFY2(QRegularExpression(u"^<[0-9a-f]{32}@test-mail\\.ru>$"_s)
                     .match(m["messageId"].toString())
                     .hasMatch(),
                 qPrintable(m["messageId"].toString()));
        // The login went in with AUTH LOGIN (the server offers PLAIN as well).
        QCOMPARE(TestMail::logins(u"tls"_s),
                 QStringList{u"LOGIN %1 ok"_s.arg(TestMail::account())});
    }

    // A kept message holds a password: the file, the login log and every folder above them up to
    // the server's own are closed to other users.
    void keptMailIsTheOwnersOnly() {
        QVERIFY(send(u"Восстановление пароля"_s, kTo, u"<p>ABCDEFGH</p>"_s));
        const QList<QJsonObject> mail = TestMail::received(u"tls"_s);
        QCOMPARE(mail.size(), 1);
        const QString server = TestMail::dir(u"tls"_s);
        const QString file = mail.first()["file"].toString();
        // Ties the kept file to this server's folder, so that the folders listed below really are
        // the ones above it.
        QVERIFY(file.startsWith(server + u'/'));
        const QStringList paths{
            file,   server + u"/auth.log"_s,     server + u"/maildir/new"_s, server + u"/maildir"_s,
            server, server + u"/mail.password"_s};
        const QMap<QString, int> modes = modesOf(paths);
        for (const QString& path : paths) {
            // Must come first: for a missing path modes[path] yields 0, and a mode of 0 would pass
            // the 077 test below.
            QVERIFY2(modes.contains(path), qPrintable(path));
            QVERIFY2(modes[path] & 0400, qPrintable(path));
            // 077 covers the group and other bits. 0600 & 077 is 0 and passes; 0640 & 077 is 040
            // and fails, with the mode printed in octal.
            QVERIFY2(!(modes[path] & 077), qPrintable(path + u" %1"_s.arg(modes[path], 0, 8)));
        }
    }

    void headersOutsideTheCodePage() {
        const QString subject =
            u"Ελληνικά и русский 😀: длинная тема письма для проверки переноса"_s;
        const QString name = u"Центр «Ω»"_s;
        QVERIFY(data_->MailSend(subject, name, kTo, u"x"_s));
        const QList<QJsonObject> mail = TestMail::received(u"tls"_s);
        QCOMPARE(mail.size(), 1);
        QCOMPARE(mail.first()["subject"].toString(), subject);
        QCOMPARE(mail.first()["fromName"].toString(), name);
        // The same header is marked windows-1251 in accepted(). Greek letters and the emoji do not
        // fit that code page, so here the charset has to change to UTF-8 instead of losing
        // characters.
        QVERIFY(mail.first()["rawSubject"].toString().startsWith(u"=?UTF-8?B?"_s));
        QVERIFY(mail.first()["longestLine"].toInt() <= 78);
    }

    void twoMessagesHaveTheirOwnId() {
        QVERIFY(send(u"Изменение пароля"_s, kTo, u"1"_s));
        QVERIFY(send(u"Изменение пароля"_s, kTo, u"2"_s));
        const QList<QJsonObject> mail = TestMail::received(u"tls"_s);
        QCOMPARE(mail.size(), 2);
        // Two missing headers would compare equal, so this also fails when no Message-ID is sent
        // at all.
        QVERIFY(mail[0]["messageId"] != mail[1]["messageId"]);
    }

    void blanksAroundTheAddressAreNotPartOfIt() {
        // One blank in front and two behind. Both the envelope and the To header are checked
        // afterwards, since the address is used in each.
        QVERIFY(send(u"Изменение пароля"_s, u" "_s + kTo + u"  "_s, u"x"_s));
        const QList<QJsonObject> mail = TestMail::received(u"tls"_s);
        QCOMPARE(mail.size(), 1);
        QCOMPARE(mail.first()["envelopeTo"].toArray(), QJsonArray{kTo});
        QCOMPARE(mail.first()["to"].toString(), kTo);
    }

    void wholeCodePageArrivesAsItself() {
        const QString all = codePageCharacters();
        QCOMPARE(all.size(), 127);  // 0x98 is not a character
        QVERIFY(send(u"Кодовая страница"_s, kTo, all));
        const QList<QJsonObject> mail = TestMail::received(u"tls"_s);
        QCOMPARE(mail.size(), 1);
        QCOMPARE(mail.first()["body"].toString(), all);
        // 127 bytes for 127 characters means that none was turned into a numeric reference, which
        // takes several bytes: "&#937;" alone is six.
        QCOMPARE(Mail::toWindows1251Html(all).size(), 127);
    }

    void notDelivered_data() {
        QTest::addColumn<QString>("server");  // where the settings point
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("trustCa");
        QTest::addColumn<QString>("to");
        // An empty list means that sending has to stop before any login reaches the server. Only
        // the wrong password gets as far as a refused login.
        QTest::addColumn<QStringList>("logins");  // what the server saw of the login

        const QString pw = TestMail::password();
        const QString account = TestMail::account();
        QTest::newRow("no STARTTLS: no credentials sent")
            << u"plain"_s << pw << true << kTo << QStringList();
        QTest::newRow("wrong password") << u"tls"_s << pw + u"x"_s << true << kTo
                                        << QStringList{u"LOGIN %1 refused"_s.arg(account)};
        QTest::newRow("certificate for another host name")
            << u"othername"_s << pw << true << kTo << QStringList();
        QTest::newRow("certificate from an untrusted CA")
            << u"tls"_s << pw << false << kTo << QStringList();
        QTest::newRow("closed port") << u"closed"_s << pw << true << kTo << QStringList();
        QTest::newRow("no server set") << QString() << pw << true << kTo << QStringList();
        // If it were passed through, the line break would end the RCPT command and the rest would
        // be read as a second one, adding another recipient.
        QTest::newRow("line break in the address")
            << u"tls"_s << pw << true << u"a@test.ru\r\nRCPT TO:<b@test.ru>"_s << QStringList();
        QTest::newRow("empty address") << u"tls"_s << pw << true << QString() << QStringList();
    }
    void notDelivered() {
        QFETCH(QString, server);
        QFETCH(QString, password);
        QFETCH(bool, trustCa);
        QFETCH(QString, to);
        QFETCH(QStringList, logins);
        if (!trustCa && underWine())
            QSKIP(
                "Wine's SChannel does not check a server's certificate itself, which libcurl "
                "leaves to it without a CA file (MailCaFile); with one libcurl checks it");
        QMap<QString, QString> settings = TestMail::settings(server);
        settings[u"MailPassword"_s] = password;
        // The key is taken out altogether, so this row tests a missing setting and not an empty
        // one.
        if (server.isEmpty()) settings.remove(u"MailServer"_s);
        if (!trustCa) settings.remove(u"MailCaFile"_s);
        TestMail::writeSettings(dir_.path(), settings);

        QElapsedTimer timer;
        timer.start();
        QVERIFY(!send(u"Изменение пароля"_s, to, u"<b>secret</b>"_s));
        // These failures are known at once, so they must not wait for a timeout as the silent
        // server does.
        QVERIFY(timer.elapsed() < 5000);
        // For these two there is no server to ask for mail or logins; the refusal and its speed
        // are all that is checked.
        if (server == u"closed"_s || server.isEmpty()) return;
        QCOMPARE(TestMail::received(server).size(), 0);
        QCOMPARE(TestMail::logins(server), logins);
    }

    void silentServerGivesUpInTime() {
        TestMail::writeSettings(dir_.path(), TestMail::settings(u"silent"_s));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!send(u"Изменение пароля"_s, kTo, u"body"_s));
        // responseTimeout is in seconds and the timer in milliseconds. Three seconds are allowed
        // on top, so a timeout of 10 would permit 13,000 ms.
        QVERIFY2(timer.elapsed() <= (Mail::responseTimeout + 3) * 1000,
                 qPrintable(QString::number(timer.elapsed())));
    }

    void generatedPasswords() {
        // The argument is the last index and not the length: 7 gives eight letters, 0 gives one
        // and -1 an empty string.
        QCOMPARE(TDataEM::generatePassword(7).size(), 8);
        QCOMPARE(TDataEM::generatePassword(0).size(), 1);
        QCOMPARE(TDataEM::generatePassword(-1), QString());
        // 16,000 letters: each of the 25 is expected 640 times (standard deviation about 25),
        // and "Z" never.
        QMap<QChar, int> counts;
        for (int i = 0; i < 2000; ++i) {
            const QString p = TDataEM::generatePassword(7);
            QVERIFY2(QRegularExpression(u"^[A-Y]{8}$"_s).match(p).hasMatch(), qPrintable(p));
            for (const QChar c : p) ++counts[c];
        }
        // A letter that never came up has no entry, so the loop below would not notice it; the
        // size does.
        QCOMPARE(counts.size(), 25);
        // The limits lie more than five standard deviations from 640 on either side, so an even
        // generator practically never fails here by chance.
        for (auto it = counts.begin(); it != counts.end(); ++it)
            QVERIFY2(it.value() > 500 && it.value() < 780,
                     qPrintable(u"%1: %2"_s.arg(it.key()).arg(it.value())));
    }
};

QTEST_GUILESS_MAIN(TestMailSend)
#include "tst_mailsend.moc"
