// The settings of an installation: the user's file (MORVANE_SETTINGS, otherwise morvane.ini in
// the user's configuration folder) over the administrator's system-wide morvane.ini in the
// folders of XDG_CONFIG_DIRS (/etc/xdg by default), key by key.
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "TestSupport.h"
#include "data/PasswordCipher.h"
#include "data/Settings.h"

using namespace Qt::StringLiterals;

using Values = QMap<QString, QString>;
// The optional keeps two cases apart in a data column: no file at all (nullopt) and a file without
// keys (an empty map), which lead to different errors and a different file named in them.
Q_DECLARE_METATYPE(std::optional<Values>)

namespace {

// Writes an INI file with `values` (none: no file at all).
void writeIni(const QString& path, const std::optional<Values>& values) {
    // The old file goes first because QSettings merges its writes into what a file already holds,
    // and a key of the previous row would survive. For an absent file the removal is the whole
    // job.
    QFile::remove(path);
    if (!values) return;
    QDir().mkpath(QFileInfo(path).path());
    QFile(path).open(QIODevice::WriteOnly);  // there, even without a key
    // QSettings writes its keys out when it is destroyed, at the end of this function, so the file
    // is complete once writeIni() returns.
    QSettings ini(path, QSettings::IniFormat);
    for (auto it = values->begin(); it != values->end(); ++it) ini.setValue(it.key(), it.value());
}

}  // namespace

// The files the tests write lie in one temporary folder, at paths that the environment variables
// lead to. The variable for the user's folder is set once, as no test changes it; the others are
// set again by init() before each test and each data row.
class TestInstallSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Has to agree with XDG_CONFIG_HOME as initTestCase() sets it, plus the file's name.
    QString user() const { return dir_.filePath(u"home/.config/morvane.ini"_s); }
    // Lies outside the configuration folders, so MORVANE_SETTINGS alone leads to it.
    QString named() const { return dir_.filePath(u"named.ini"_s); }
    // The folders of this file and of vendor() are the two entries of XDG_CONFIG_DIRS, this one
    // first.
    QString system() const { return dir_.filePath(u"etc/xdg/morvane.ini"_s); }
    QString vendor() const { return dir_.filePath(u"vendor/morvane.ini"_s); }

  private Q_SLOTS:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(u"home/.config"_s)));
        qunsetenv("MORVANE_SETTINGS");
    }

    // Also restores what a test left behind: systemFileByDefault() unsets XDG_CONFIG_DIRS, and a
    // failed check in keyByKey() returns before MORVANE_SETTINGS is unset there.
    void init() {
        // The order is the precedence: a key in the first folder hides the same key in the second.
        qputenv("XDG_CONFIG_DIRS",
                QFile::encodeName(QFileInfo(system()).path() + u':' + QFileInfo(vendor()).path()));
        qunsetenv("MORVANE_SETTINGS");
    }

    // Without XDG_CONFIG_DIRS the system-wide file is the one in /etc/xdg.
    void systemFileByDefault() {
        qunsetenv("XDG_CONFIG_DIRS");
        QCOMPARE(Settings::systemFilePaths(), QStringList{u"/etc/xdg/morvane.ini"_s});
        // The tests have written no file yet, so filePath() has to name the user's path without
        // finding a file there.
        QCOMPARE(Settings::filePath(), user());
    }

    // What value() gives, and what required() gives or says, for the key K.
    void keyByKey_data() {
        QTest::addColumn<std::optional<Values>>("userFile");
        QTest::addColumn<std::optional<Values>>("systemFile");
        QTest::addColumn<std::optional<Values>>("vendorFile");
        // A null text means that no value is found and the fallback is expected, unless the user's
        // file holds K; then it stands for the empty value itself.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("required");  // the value, or the error with FILE for the path
        QTest::addColumn<QString>("file");      // user, system or vendor: the file named

        const std::optional<Values> none;
        const Values empty;
        const Values userK{{u"K"_s, u"from the user"_s}};
        const Values systemK{{u"K"_s, u"from the administrator"_s}};
        const Values other{{u"Other"_s, u"x"_s}};
        // FILE is replaced in keyByKey() by the path expected in that pass, since the user's path
        // changes between the passes.
        const QString notSet = u"В файле настроек FILE не задана настройка K."_s;
        QTest::newRow("the user's file only")
            << std::optional(userK) << none << none << u"from the user"_s << u"from the user"_s
            << u"user"_s;
        QTest::newRow("an installation: the administrator's file only")
            << none << std::optional(systemK) << none << u"from the administrator"_s
            << u"from the administrator"_s << u"system"_s;
        QTest::newRow("the user's file wins")
            << std::optional(userK) << std::optional(systemK) << none << u"from the user"_s
            << u"from the user"_s << u"user"_s;
        QTest::newRow("a key the user's file lacks")
            << std::optional(other) << std::optional(systemK) << none << u"from the administrator"_s
            << u"from the administrator"_s << u"system"_s;
        // A key that is present but empty ends the search for value(), so the administrator's text
        // does not show through. For required() the same empty value counts as not set, and the
        // error names the user's file, where the key stands.
        QTest::newRow("an empty value of the user wins")
            << std::optional(Values{{u"K"_s, QString()}}) << std::optional(systemK) << none
            << QString() << notSet << u"user"_s;
        QTest::newRow("the first system folder wins")
            << none << std::optional(systemK)
            << std::optional(Values{{u"K"_s, u"from the vendor"_s}}) << u"from the administrator"_s
            << u"from the administrator"_s << u"system"_s;
        // The first system file exists but lacks K, so the search has to go on by key and not stop
        // at the first file found.
        QTest::newRow("a later system folder")
            << none << std::optional(other) << std::optional(Values{{u"K"_s, u"vendor"_s}})
            << u"vendor"_s << u"vendor"_s << u"vendor"_s;
        // The user's file exists without a single key, which is enough for the error to name it.
        QTest::newRow("no file has the key, the user's is named")
            << std::optional(empty) << std::optional(other) << none << QString() << notSet
            << u"user"_s;
        QTest::newRow("no file has the key, the administrator's is named")
            << none << std::optional(other) << none << QString() << notSet << u"system"_s;
        // With no file anywhere the message is another one, and it names the place where the
        // user's file would be.
        QTest::newRow("no file at all")
            << none << none << none << QString() << u"Файл настроек FILE не найден."_s << u"user"_s;
    }
    void keyByKey() {
        QFETCH(std::optional<Values>, userFile);
        QFETCH(std::optional<Values>, systemFile);
        QFETCH(std::optional<Values>, vendorFile);
        QFETCH(QString, value);
        QFETCH(QString, required);
        QFETCH(QString, file);
        const QMap<QString, QString> paths{
            {u"user"_s, user()}, {u"system"_s, system()}, {u"vendor"_s, vendor()}};
        // This local hides the method named(), hence the this-> in the calls below.
        const QString named = paths[file];
        // MORVANE_SETTINGS names the user's file in place of the one in the configuration folder.
        for (const bool byVariable : {false, true}) {
            QString userPath = user();
            if (byVariable) {
                qputenv("MORVANE_SETTINGS", QFile::encodeName(this->named()));
                userPath = this->named();
                // A decoy in the usual place. If Settings still looked there while the variable is
                // set, "ignored" would turn up, also in the rows where the named file is absent.
                writeIni(user(), Values{{u"K"_s, u"ignored"_s}});
            }
            // The map holds the user's path of the first pass; in the second pass the errors have
            // to name the file of the variable instead.
            const QString namedPath = file == u"user"_s ? userPath : named;
            // All three are written in each pass, absent ones included, since that removes what
            // the previous row left.
            writeIni(userPath, userFile);
            writeIni(system(), systemFile);
            writeIni(vendor(), vendorFile);

            // With "no file has the key" the value is null and K is in no user's file, so
            // "fallback" is expected. With "an empty value of the user wins" K is there, and the
            // null text compares equal to the empty one read.
            QCOMPARE(Settings::value(u"K"_s, u"fallback"_s),
                     value.isNull() && !(userFile && userFile->contains(u"K"_s)) ? u"fallback"_s
                                                                                 : value);
            // Where an error is expected, `required` holds its text, so a call that returned a
            // value would fail the inner comparison. Such a failure leaves just the lambda, but
            // the test is still marked as failed.
            const QString got = errorOf([&] { QCOMPARE(Settings::required(u"K"_s), required); });
            if (required.contains(u"FILE"_s))
                QCOMPARE(got, QString(required).replace(u"FILE"_s, namedPath));
            else
                QCOMPARE(got, QString());
            // The error for a bad value has to point to the file the value came from, for example
            // the vendor's when both files before it lack K.
            QVERIFY2(Settings::badValue(u"K"_s).text().contains(namedPath),
                     qPrintable(Settings::badValue(u"K"_s).text()));
            qunsetenv("MORVANE_SETTINGS");
            QFile::remove(user());
            QFile::remove(this->named());
        }
    }

    // An INI file reads an unquoted value with commas (a list of servers) as a list; the program
    // takes the text as written.
    void unquotedCommas() {
        // The folder may not exist yet when this test is run alone.
        QVERIFY(QDir().mkpath(QFileInfo(system()).path()));
        QFile file(system());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written by hand, as QSettings would put quotes around a text with commas. Read back,
        // this line is a list of two entries, and a plain toString() of such a list gives an empty
        // text.
        file.write("[General]\nInternetDbServer=db1.example.ru,db2.example.ru:17001\n");
        file.close();
        QCOMPARE(Settings::value(u"InternetDbServer"_s), u"db1.example.ru,db2.example.ru:17001"_s);
        QCOMPARE(Settings::required(u"InternetDbServer"_s),
                 u"db1.example.ru,db2.example.ru:17001"_s);
    }

    // The README's example of the administrator's file, read as the program reads it: every key of
    // an installation there, each value as its comment means it.
    void readmeExample() {
        QFile readme(TestDb::sourceDir() + u"/README.md"_s);
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        // Takes the first ini block after the heading, so an earlier block of the README does not
        // count. A missing block gives -1 and fails the check below.
        const qsizetype start = text.indexOf(u"```ini\n"_s, text.indexOf(u"## Установка"_s));
        QVERIFY(start > 0);
        // 7 is the length of the opening fence with its line end; a search from `start` itself
        // would find the opening fence again.
        const qsizetype end = text.indexOf(u"```"_s, start + 7);
        QVERIFY(QDir().mkpath(QFileInfo(system()).path()));
        QFile file(system());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // In UTF-8, the encoding in which Qt 6 reads INI files; the example has Russian text.
        file.write(text.mid(start + 7, end - start - 7).toUtf8());
        file.close();

        const QStringList keys{
            u"InternetDbServer"_s, u"IntranetDbServer"_s, u"DbPasswordEnciphered"_s,
            u"DbPasswordKey"_s,    u"DbCaFile"_s,         u"DbTls"_s,
            u"MailServer"_s,       u"MailAccount"_s,      u"MailPassword"_s,
            u"MailCaFile"_s,       u"WebFileServer"_s,    u"MakerSiteAddress"_s,
            u"OwnerNotice"_s,      u"OwnerLine"_s,        u"RegionName"_s,
            u"ReleasePlace"_s,     u"UpdaterProgram"_s};
        for (const QString& key : keys)
            QVERIFY2(!Settings::required(key).isEmpty(), qPrintable(key));
        QCOMPARE(Settings::value(u"InternetDbServer"_s),
                 u"db1.olymp.example.ru,db2.olymp.example.ru"_s);
        // The text has quotes inside and ends in a comma and a blank, so the example has to quote
        // and escape it: unquoted, it would be split at the comma and lose the blank.
        QCOMPARE(Settings::value(u"OwnerNotice"_s), u"© Образовательный центр \"Талвир\", "_s);
        QCOMPARE(Settings::value(u"DbTls"_s), u"on"_s);
        const QString enciphered = Settings::value(u"DbPasswordEnciphered"_s);
        // The enciphered password and the key in the example have to belong together: enciphering
        // the sample password with that key gives the same text.
        const qint32 key = Settings::value(u"DbPasswordKey"_s).toInt();
        QCOMPARE(enciphered, PasswordCipher::encipher(u"example-password"_s, key));
    }
};

QTEST_GUILESS_MAIN(TestInstallSettings)
#include "tst_installsettings.moc"
