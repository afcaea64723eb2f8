// The updater's download of a new release's installer from a real https server (a certificate
// of a CA made for the test, trusted through WebCaFile): what arrives is checked against the
// published SHA-256 before anything could start it, and every failure leaves no file behind.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport.h"
#include "app/InstallerDownload.h"

using namespace Qt::StringLiterals;

namespace {

// Runs the download against files that the tests themselves put into the directory the https
// server serves, with directory, host and CA file all taken from environment variables that must
// be set beforehand. A test writes an installer and its sum file there, fetches them into a
// temporary directory, then checks the error text and what is left in that directory. The
// temporary directory is emptied after each test, but the served one is not, so a test has to
// write or remove the served files its outcome depends on.
QString served() { return qEnvironmentVariable("MORVANE_HTTPS_ROOT"); }
QString server() { return u"https://"_s + qEnvironmentVariable("MORVANE_HTTPS_HOST"); }
QString caFile() { return qEnvironmentVariable("MORVANE_HTTPS_CA"); }

// Overwrites what an earlier test left under the same name, since WriteOnly truncates. The file is
// closed on return, so the content is complete before a fetch starts. A failure aborts the whole
// run, because later results would mean nothing.
void publish(const QString& name, const QByteArray& content) {
    QDir().mkpath(served() + u"/releases"_s);
    QFile file(served() + u"/releases/"_s + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot publish %s", qPrintable(name));
}

// Builds 64 hex digits, two spaces, the file name and a newline, the layout sha256sum prints.
QByteArray sumLine(const QByteArray& content) {
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() +
           "  morvane-setup.exe\n";
}

// An installer of some size, different in each test function.
QByteArray installerBytes(char seed) {
    // 3145745 bytes: the odd 17 keep the size from being a multiple of 4096. The loop then numbers
    // the blocks from 0 to 768, wrapping at 256, so neighbouring blocks differ and a lost or
    // swapped one changes the content.
    QByteArray bytes(3 * 1024 * 1024 + 17, seed);
    for (qsizetype i = 0; i < bytes.size(); i += 4096) bytes[i] = char(i / 4096);
    return bytes;
}

}  // namespace

class TestInstallerDownload : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir downloads_;

    QStringList downloaded() const { return QDir(downloads_.path()).entryList(QDir::Files); }

    // Returns the error text of a fetch, empty if it succeeded. The address is built inside the
    // guarded call, so its errors are caught as well.
    QString fetchError(const QString& ca = caFile(),
                       const InstallerDownload::Progress& progress = {}) {
        return errorOf([&] {
            InstallerDownload::fetch(InstallerDownload::releaseAt(server()), ca, downloads_.path(),
                                     progress);
        });
    }

  private Q_SLOTS:
    // Qt Test calls this after every test function and every data row, so each one starts with an
    // empty download directory.
    void cleanup() {
        for (const QString& name : downloaded()) QFile::remove(downloads_.filePath(name));
    }

    void checkedInstallerIsKept() {
        const QByteArray installer = installerBytes('a');
        publish(u"morvane-setup.exe"_s, installer);
        publish(u"morvane-setup.exe.sha256"_s, sumLine(installer));
        // Neither start value can be a real size, so the comparisons below fail if progress is
        // never reported.
        qint64 last = -1, total = -2;
        QString path;
        QCOMPARE(errorOf([&] {
                     path = InstallerDownload::fetch(InstallerDownload::releaseAt(server()),
                                                     caFile(), downloads_.path(),
                                                     [&](qint64 received, qint64 size) {
                                                         last = received;
                                                         total = size;
                                                         // True lets the download go on;
                                                         // cancelledDownloadLeavesNothing returns false here.
                                                         return true;
                                                     });
                 }),
                 QString());
        QVERIFY(path.endsWith(u".exe"_s));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), installer);
        QCOMPARE(last, qint64(installer.size()));
        QCOMPARE(total, qint64(installer.size()));
    }

    // Nothing that fails its check stays where it could be started.
    void refusals_data() {
        QTest::addColumn<QByteArray>("sum");
        QTest::addColumn<QString>("says");
        // A well-formed sum of different content: it can be read, so only the comparison with the
        // installer can fail.
        const QByteArray other = sumLine("another file");
        QTest::newRow("other sum") << other
                                   << u"Контрольная сумма загруженного установщика не "
                                      "совпадает с опубликованной"_s;
        // 40 of the 64 hex digits, which must be reported as unreadable and not as a mismatch.
        QTest::newRow("sum cut short") << other.left(40) << u"не читается"_s;
        QTest::newRow("not a sum") << QByteArray("<html>Not found</html>") << u"не читается"_s;
        QTest::newRow("empty sum") << QByteArray() << u"не читается"_s;
    }
    void refusals() {
        QFETCH(QByteArray, sum);
        QFETCH(QString, says);
        publish(u"morvane-setup.exe"_s, installerBytes('b'));
        publish(u"morvane-setup.exe.sha256"_s, sum);
        const QString error = fetchError();
        QVERIFY2(error.contains(says), qPrintable(error));
        QCOMPARE(downloaded(), QStringList());
    }

    void missingReleaseIsTold() {
        // The result is ignored because the file may not exist yet. An installer from an earlier
        // test may still be served, so the error has to name the sum file.
        QFile::remove(served() + u"/releases/morvane-setup.exe.sha256"_s);
        const QString error = fetchError();
        QVERIFY2(error.startsWith(u"Не удалось загрузить "_s), qPrintable(error));
        QVERIFY(error.contains(u"morvane-setup.exe.sha256"_s));
        QCOMPARE(downloaded(), QStringList());
    }

    // Without the test's root the server is not trusted: nothing is read from it.
    void unverifiedServerIsRefused() {
        const QByteArray installer = installerBytes('c');
        // Installer and sum match, which leaves the certificate as the only reason to refuse.
        publish(u"morvane-setup.exe"_s, installer);
        publish(u"morvane-setup.exe.sha256"_s, sumLine(installer));
        const QString error = fetchError(QString());
        QVERIFY2(error.contains(u"сертификат сервера не подтверждён"_s), qPrintable(error));
        QCOMPARE(downloaded(), QStringList());
    }

    void cancelledDownloadLeavesNothing() {
        const QByteArray installer = installerBytes('d');
        publish(u"morvane-setup.exe"_s, installer);
        publish(u"morvane-setup.exe.sha256"_s, sumLine(installer));
        const QString error = fetchError(caFile(), [](qint64, qint64) { return false; });
        QVERIFY2(error.contains(u"загрузка отменена"_s), qPrintable(error));
        QCOMPARE(downloaded(), QStringList());
    }

    // Only a verified link can vouch for the published sum.
    void addressMustBeHttps_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("http") << u"http://files.example.ru:17002"_s;
        QTest::newRow("no scheme") << u"files.example.ru"_s;
        QTest::newRow("ftp") << u"ftp://files.example.ru"_s;
    }
    void addressMustBeHttps() {
        QFETCH(QString, address);
        const QString error = errorOf([&] { InstallerDownload::releaseAt(address); });
        QVERIFY2(error.contains(u"только по защищённому соединению"_s), qPrintable(error));
        // An empty address gets its own message, naming the setting to fill in, instead of the one
        // about https.
        QCOMPARE(errorOf([] { InstallerDownload::releaseAt(QString()); }),
                 u"Не задан адрес файлового сервера (WebFileServer)."_s);
    }

    void releaseLiesBelowTheServer() {
        // The port and the path /olymp must both survive when the release path is appended.
        const auto release = InstallerDownload::releaseAt(u"https://files.example.ru:8443/olymp"_s);
        QCOMPARE(release.installer.toString(),
                 u"https://files.example.ru:8443/olymp/releases/morvane-setup.exe"_s);
        QCOMPARE(release.checksum.toString(),
                 u"https://files.example.ru:8443/olymp/releases/morvane-setup.exe.sha256"_s);
    }
};

QTEST_MAIN(TestInstallerDownload)
#include "tst_installerdownload.moc"
