// Where the Windows build keeps its settings and protocols: the administrator's file in
// %ProgramData%\Morvane under the user's in %APPDATA%\Morvane, key by key, and protocols beside the
// program while its folder takes files.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport.h"
#include "data/ADataEM.h"
#include "data/Settings.h"

using namespace Qt::StringLiterals;

class TestWindowsPaths : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;

    QString folder(const QString& name) const { return dir_.filePath(name); }

    static void write(const QString& path, const QMap<QString, QString>& values) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        QSettings settings(path, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
    }

  private Q_SLOTS:
    // Both folders as Windows names them for this process; no MORVANE_SETTINGS.
    void init() {
        qunsetenv("MORVANE_SETTINGS");
        qputenv("APPDATA", QDir::toNativeSeparators(folder(u"Roaming"_s)).toUtf8());
        qputenv("ProgramData", QDir::toNativeSeparators(folder(u"ProgramData"_s)).toUtf8());
    }

    void filesFollowTheSystemFolders() {
        QCOMPARE(Settings::filePath(), folder(u"Roaming/Morvane/morvane.ini"_s));
        QCOMPARE(Settings::systemFilePaths(),
                 QStringList{folder(u"ProgramData/Morvane/morvane.ini"_s)});
    }

    // The installer writes only the administrator's file; the user's keys win where it has them.
    void userKeysLieOverTheAdministrators() {
        write(folder(u"ProgramData/Morvane/morvane.ini"_s),
              {{u"WebFileServer"_s, u"https://files.example.ru"_s},
               {u"RegionName"_s, u"Новоречинский край"_s}});
        QCOMPARE(Settings::value(u"RegionName"_s), u"Новоречинский край"_s);
        QCOMPARE(Settings::required(u"WebFileServer"_s), u"https://files.example.ru"_s);
        write(folder(u"Roaming/Morvane/morvane.ini"_s), {{u"RegionName"_s, u"Свой регион"_s}});
        QCOMPARE(Settings::value(u"RegionName"_s), u"Свой регион"_s);
        QCOMPARE(Settings::value(u"WebFileServer"_s), u"https://files.example.ru"_s);
        QFile::remove(folder(u"Roaming/Morvane/morvane.ini"_s));
        QFile::remove(folder(u"ProgramData/Morvane/morvane.ini"_s));
        const QString missing = errorOf([] { Settings::required(u"WebFileServer"_s); });
        QVERIFY2(missing.contains(u"не найден"_s), qPrintable(missing));
    }

    // The named file still wins over both.
    void namedFileWins() {
        const QString named = folder(u"named.ini"_s);
        write(named, {{u"RegionName"_s, u"Из файла"_s}});
        qputenv("MORVANE_SETTINGS", named.toUtf8());
        QCOMPARE(Settings::filePath(), named);
        QCOMPARE(Settings::value(u"RegionName"_s), u"Из файла"_s);
    }

    // A program folder that takes files keeps the protocols beside the program.
    void protocolsBesideAWritableProgram() {
        const QString beside = QCoreApplication::applicationDirPath() + u"/Протоколы"_s;
        QVERIFY(QDir().mkpath(beside));
        QCOMPARE(QDir::fromNativeSeparators(TDataEM::DirectoryPath(u"Протоколы"_s)), beside);
    }
};

QTEST_MAIN(TestWindowsPaths)
#include "tst_windowspaths.moc"
