// The package's files, unpacked into a temporary root with dpkg-deb -x, run as installed: the
// version they print without a display, and a whole run offscreen against the test database: an
// expert signs in and exports a protocol while the folder of the program is read-only, so the
// protocol goes to the documents folder. The program is the packaged binary; a small library
// loaded with LD_PRELOAD (UnpackedDriver.cpp) works its windows and reports what it saw.
//
// Root writes into any folder, whatever its mode, so as root the program runs as the unprivileged
// user nobody (setpriv), under a root-owned /usr/bin as on an installed system; as another user
// the folder is made read-only.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ProtocolCheck.h"
#include "TestSupport.h"
#include "app/FileVersion.h"
#include "evaluation/ProtocolExport.h"

using namespace Qt::StringLiterals;

namespace {

const QString kLogin = u"ivanova.ev@demo-mo.ru"_s;  // the demo's expert of Центральный район
const QString kPassword = u"Demo-2026!"_s;
const QString kUnprivileged = u"nobody"_s;

struct Run {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
        int timeout = 60000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    Run r;
    if (!p.waitForFinished(timeout)) {
        p.kill();
        p.waitForFinished();
        r.errors = u"did not end: "_s;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    r.errors += QString::fromUtf8(p.readAllStandardError());
    return r;
}

// What the program needs of its surroundings and nothing of the test's: no display, no settings.
QProcessEnvironment bareEnvironment() {
    QProcessEnvironment env;
    env.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
    env.insert(u"LANG"_s, u"ru_RU.UTF-8"_s);
    env.insert(u"LC_ALL"_s, u"ru_RU.UTF-8"_s);
    return env;
}

QString packageFile() {
    const QDir dir(qEnvironmentVariable("MORVANE_PACKAGE_DIR"));
    const QStringList debs = dir.entryList({u"morvane_*.deb"_s}, QDir::Files);
    if (debs.size() != 1) qFatal("no single package in %s", qPrintable(dir.path()));
    return dir.filePath(debs.first());
}

bool give(const QString& path, const QString& user) {
    return QProcess::execute(u"chown"_s, {u"-R"_s, user + u':', path}) == 0;
}

}  // namespace

class TestUnpacked : public QObject {
    Q_OBJECT

    // As root the program runs as nobody, who must reach it: under /tmp, whatever TMPDIR says.
    QTemporaryDir dir_{::geteuid() == 0 ? u"/tmp/morvane-unpacked-XXXXXX"_s
                                        : QDir::tempPath() + u"/morvane-unpacked-XXXXXX"_s};
    QString root_;
    QString program_;

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        root_ = dir_.filePath(u"root"_s);
        QVERIFY(QDir().mkpath(root_));
        // The unprivileged user must reach the files of the root.
        QVERIFY(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ExeOwner | QFile::ReadOther |
                                                       QFile::ExeOther));
        QCOMPARE(QProcess::execute(u"dpkg-deb"_s, {u"-x"_s, packageFile(), root_}), 0);
        program_ = root_ + u"/usr/bin/morvane"_s;
        QVERIFY(QFileInfo(program_).isExecutable());
        QVERIFY(QFileInfo(root_ + u"/usr/bin/morvane-update"_s).isExecutable());
    }

    // Without a display, --version prints the version that the update check reads from the file,
    // which is the project's and the package's version; --help prints the options.
    void versionAndHelpWithoutDisplay() {
        const QStringList v = QString::fromLatin1(MORVANE_PROJECT_VERSION).split(u'.');
        const QString version = u"v%1.%2.%3 build %4"_s.arg(v[0], v[1], v[2], v[3]);
        QCOMPARE(FileVersion(program_), version);

        const Run r = run(program_, {u"--version"_s}, bareEnvironment());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.lines, QStringList{u"morvane "_s + version});

        QProcess deb;
        deb.start(u"dpkg-deb"_s, {u"-f"_s, packageFile(), u"Version"_s});
        QVERIFY(deb.waitForFinished());
        QCOMPARE(QString::fromUtf8(deb.readAllStandardOutput()).trimmed(),
                 QString::fromLatin1(MORVANE_PROJECT_VERSION));

        const Run help = run(program_, {u"--help"_s}, bareEnvironment());
        QCOMPARE(help.exitCode, 0);
        const QString text = help.lines.join(u'\n');
        QVERIFY2(text.contains(u"--version"_s) && text.contains(u"--help"_s), qPrintable(text));
        // In Russian, from Debian's Qt translations.
        QVERIFY2(text.startsWith(u"Использование: "_s), qPrintable(text));
    }

    // The administrator's settings only (/etc/xdg/morvane.ini of the root, nothing of the user);
    // the program's folder is not writable for the user, so the protocol goes to the documents
    // folder of a Russian desktop (xdg-user-dirs' "Документы"), and the message names it.
    void exportIntoDocumentsWhenTheProgramsFolderIsReadOnly() {
        TestDb::resetSchema();
        TestDb::loadFiles({TestDb::sourceDir() + u"/db/demo.sql"_s});

        const QString etc = root_ + u"/etc/xdg"_s;
        QVERIFY(QDir().mkpath(etc));
        {
            QTemporaryDir settingsDir;
            const QString written = TestDb::writeSettings(settingsDir);
            QVERIFY(QFile::rename(written, etc + u"/morvane.ini"_s));
            qunsetenv("MORVANE_SETTINGS");
        }
        QVERIFY(QFile::setPermissions(etc + u"/morvane.ini"_s,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

        const QString home = root_ + u"/home/expert"_s;
        QVERIFY(QDir().mkpath(home + u"/.config"_s));
        {
            QFile dirs(home + u"/.config/user-dirs.dirs"_s);
            QVERIFY(dirs.open(QIODevice::WriteOnly));
            dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n");
        }
        // The driver sits where the unprivileged user can read it, whatever the build folder.
        const QString driver = root_ + u"/driver.so"_s;
        QVERIFY(QFile::copy(QStringLiteral(MORVANE_DRIVER), driver));

        QProcessEnvironment env = bareEnvironment();
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_CONFIG_DIRS"_s, etc);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"LD_PRELOAD"_s, driver);
        env.insert(u"MORVANE_DRIVER_LOGIN"_s, kLogin);
        env.insert(u"MORVANE_DRIVER_PASSWORD"_s, kPassword);
        QString program = program_;
        QStringList arguments;
        if (::geteuid() == 0) {
            QVERIFY(give(home, kUnprivileged));
            program = u"setpriv"_s;
            arguments = QStringList{u"--reuid="_s + kUnprivileged, u"--regid=nogroup"_s,
                                    u"--clear-groups"_s, u"--"_s, program_};
        } else {
            QVERIFY(QFile::setPermissions(
                root_ + u"/usr/bin"_s,
                QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        }

        const Run r = run(program, arguments, env, 180000);

        const QString expected = home + u"/Документы/Протоколы/(0) Протокол.xlsx"_s;
        const QStringList wanted{
            u"translated: "_s + kUndo,
            u"dialog: FormAnnPrewiew"_s,  // the demo's announcement, shown after the sign-in
            u"box: Таблица сохранена в файле:\n"_s + expected,
            u"opened: "_s + expected,
        };
        QVERIFY2(r.lines.join(u'\n') == wanted.join(u'\n'),
                 qPrintable(r.lines.join(u'\n') + u"\n---\n"_s + r.errors));
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!QFileInfo::exists(root_ + u"/usr/bin/Протоколы"_s));
        const QJsonObject sheet = readBack(expected);
        QCOMPARE(sheet[u"title"_s].toString(), protocolTitle());
        QVERIFY(sheet[u"max_row"_s].toInt() > 30);
    }

  private:
    const QString kUndo = u"&Отменить действие"_s;
};

QTEST_GUILESS_MAIN(TestUnpacked)
#include "tst_unpacked.moc"
