// Help pages, the maker's site, the about box, the version note and the update check, against the
// real test database with the real windows offscreen; the desktop's open actions are recorded.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>

#include "platform/SystemMessage.h"
#endif

#include "ProgramRun.h"
#include "app/FileVersion.h"
#include "app/UnitAbout.h"
#include "app/UnitMainEM.h"
#include "app/UnitUpdate.h"
#include "data/ADataEM.h"
#include "platform/Application.h"

using namespace Qt::StringLiterals;

namespace {

const QString kUpToDate =
    u"У Вас установлена последняя версии программы.\nОбновление не требуется"_s;
const QString kBuilt = QStringLiteral(MORVANE_EXECUTABLE);

#ifdef Q_OS_WIN
// The system's message for an error code, as the program words its failure text.
QString failure(int code) {
    return u"GetFileVersionInfo failed: (%1) %2"_s.arg(code).arg(systemMessage(code));
}
#else
QString failure(int code) {
    return u"GetFileVersionInfo failed: (%1) %2"_s.arg(code).arg(
        QString::fromLocal8Bit(std::strerror(code)));
}
#endif

// A program's file name as it lies in the folder: Windows programs end in .exe.
QString program(const QString& name) {
#ifdef Q_OS_WIN
    return name + u".exe"_s;
#else
    return name;
#endif
}

void setStoredVersion(const QString& version) {
    TestDb::exec(u"DELETE FROM vex_updatearm"_s);
    if (!version.isNull())
        TestDb::exec(
            u"INSERT INTO vex_updatearm (roleID, Version) VALUES (4, 'v9.9.9 build 9'), "
            "(10, ?)"_s,
            {version});
}

}  // namespace

class TestHelp : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    std::unique_ptr<ProgramRun> run_;

    TFormMainEM& main() { return *FormMainEM; }

    // A copy of the built executable, changed by `edit`.
    QString patchedCopy(const QString& name, const std::function<void(QByteArray&)>& edit) {
        QFile in(kBuilt);
        if (!in.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(kBuilt));
        QByteArray bytes = in.readAll();
        edit(bytes);
        const QString path = dir_.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

  private Q_SLOTS:
    void initTestCase() {
        TestDb::resetSchema();
        setStoredVersion(u"v3.0.0 build 2"_s);
    }

    void init() {
        run_ = std::make_unique<ProgramRun>(dir_);
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    void cleanup() { run_.reset(); }

    // Each command hands exactly its address to the desktop and reports nothing.
    void webAddresses_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("address");
        QTest::newRow("online help")
            << u"onLine1"_s << u"http://127.0.0.1:17002/help10v3/index.htm"_s;
        QTest::newRow("user guide")
            << u"N137"_s << u"http://127.0.0.1:17002/help10v3/help10v3.pdf"_s;
        QTest::newRow("maker's site") << u"N146"_s << u"https://talvir.example"_s;
        // The footer only names the site in its hint: a click on it opens nothing.
        QTest::newRow("footer") << u"Panel1"_s << QString();
    }
    void webAddresses() {
        QFETCH(QString, command);
        QFETCH(QString, address);
        // Signed out: these items need no sign-in.
        if (command == u"Panel1"_s) {
            QTest::mouseClick(main().Panel1, Qt::LeftButton);
        } else {
            QAction* item = main().menuItem(command);
            QVERIFY(item->isEnabled());
            item->trigger();
        }
        QCOMPARE(run_->desktop.calls,
                 address.isEmpty() ? QList<QStringList>{} : QList<QStringList>{{address}});
        QCOMPARE(run_->screen.texts(), QStringList());
    }

    // An installation without the address is told so; nothing is opened.
    void missingAddress_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("setting");
        QTest::newRow("online help") << u"onLine1"_s << u"WebFileServer"_s;
        QTest::newRow("user guide") << u"N137"_s << u"WebFileServer"_s;
        QTest::newRow("maker's site") << u"N146"_s << u"MakerSiteAddress"_s;
    }
    void missingAddress() {
        QFETCH(QString, command);
        QFETCH(QString, setting);
        const QString file = TestDb::writeSettings(dir_, {{setting, QString()}});
        main().menuItem(command)->trigger();
        QCOMPARE(run_->screen.texts(),
                 QStringList{u"В файле настроек %1 не задана настройка %2."_s.arg(file, setting)});
        QCOMPARE(run_->desktop.calls, QList<QStringList>());
    }

    void aboutBox() {
        QList<TAboutBox*> shown;
        run_->screen.answer([&](QDialog& d) {
            auto& box = dynamic_cast<TAboutBox&>(d);
            shown << &box;
            // The maker's site opens while the box stays open.
            QTest::mouseClick(box.Label3, Qt::LeftButton);
            return int(QDialog::Accepted);
        });
        run_->screen.answer([&](QDialog& d) {
            shown << &dynamic_cast<TAboutBox&>(d);
            return int(QDialog::Rejected);
        });
        main().menuItem(u"N139"_s)->trigger();
        main().menuItem(u"N139"_s)->trigger();
        QCOMPARE(run_->screen.dialogs(), (QStringList{u"AboutBox"_s, u"AboutBox"_s}));
        QCOMPARE(run_->desktop.calls, QList<QStringList>{QStringList{u"https://talvir.example"_s}});

        // A new box each time, none released before the program ends.
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.at(0) != shown.at(1));
        QCOMPARE(main().findChildren<TAboutBox*>().size(), 2);
        QCOMPARE(AboutBox, shown.at(1));

        const TAboutBox& box = *shown.at(0);
        QCOMPARE(box.windowTitle(), u"О программе"_s);
        QCOMPARE(box.size(), QSize(587, 304));
        QCOMPARE(box.minimumSize(), box.maximumSize());
        QCOMPARE(box.Version->text(), u"Версия 3.0"_s);
        QCOMPARE(
            box.Label2->text(),
            u"Экспертная оценка результатов образовательных мероприятий Демонстрационный регион"_s);
        QCOMPARE(box.Label1->text(), u"Рабочее место эксперта муниципального этапа ВСОШ"_s);
        QCOMPARE(box.Label3->text(), u"© Образовательный центр \"Талвир\""_s);
        QCOMPARE(box.Label3->statusTip(), u"Открыть сайт \"Талвир\" в браузере по умолчанию"_s);
        QCOMPARE(box.Label3->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(box.Comments->text(), u"Новоречинск, 2023"_s);
        QCOMPARE(box.OKButton->text(), u"Закрыть"_s);
        QCOMPARE(box.OKButton->statusTip(), u"Закрыть окно \"O программе\""_s);
        QVERIFY(box.OKButton->isDefault());
        for (const QLabel* label : {box.Label1, box.Label2})
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(box.Label3->palette().color(QPalette::WindowText), QColor(Qt::black));
        QCOMPARE(box.ProgramIcon->size(), QSize(89, 89));
        QVERIFY(box.ProgramIcon->hasScaledContents());
        QVERIFY(!box.ProgramIcon->pixmap().isNull());
    }

    // The panel's two bevels: the outer one lowered (dark above and to the left, light below and
    // to the right), the inner one raised (the other way round), so the frame reads as a groove.
    void aboutBoxBevels() {
        TAboutBox box;
        const QImage image = box.Panel1->grab().toImage();
        const QRgb dark = box.Panel1->palette().color(QPalette::Dark).rgb();
        const QRgb light = box.Panel1->palette().color(QPalette::Light).rgb();
        QVERIFY(dark != light);
        const int w = image.width(), h = image.height(), x = w / 2, y = h / 2;
        // outer, then inner line of each side
        QCOMPARE(image.pixel(x, 0), dark);
        QCOMPARE(image.pixel(x, 1), light);
        QCOMPARE(image.pixel(0, y), dark);
        QCOMPARE(image.pixel(1, y), light);
        QCOMPARE(image.pixel(x, h - 1), light);
        QCOMPARE(image.pixel(x, h - 2), dark);
        QCOMPARE(image.pixel(w - 1, y), light);
        QCOMPARE(image.pixel(w - 2, y), dark);
    }

    // Without a region the subtitle stands alone.
    void aboutBoxWithoutRegion() {
        TestDb::writeSettings(dir_, {{u"RegionName"_s, QString()}});
        TAboutBox box;
        QCOMPARE(box.Label2->text(),
                 u"Экспертная оценка результатов образовательных мероприятий"_s);
    }

    void fileVersion_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("version");
        QTest::newRow("built executable") << kBuilt << u"v3.0.0 build 2"_s;
        QTest::newRow("this test program")
            << QCoreApplication::applicationFilePath() << u"v3.0.0 build 2"_s;
#ifdef Q_OS_WIN
        // The version resource: a library built without one, a file that is no program.
        QTest::newRow("library without a version resource")
            << QStringLiteral(MORVANE_NO_RESOURCE_DLL) << failure(ERROR_RESOURCE_TYPE_NOT_FOUND);
        QTest::newRow("missing file")
            << dir_.filePath(u"missing"_s) << failure(ERROR_FILE_NOT_FOUND);
        QTest::newRow("not an executable")
            << TestDb::sourceDir() + u"/db/schema.sql"_s << failure(ERROR_BAD_FORMAT);
#else
        const QString updater = QFileInfo(kBuilt).dir().filePath(u"morvane-update"_s);
        QTest::newRow("executable without the note") << updater << failure(ENODATA);
        QTest::newRow("missing file") << dir_.filePath(u"missing"_s) << failure(ENOENT);
        QTest::newRow("folder") << dir_.path() << failure(EISDIR);
        QTest::newRow("not an executable")
            << TestDb::sourceDir() + u"/db/schema.sql"_s << failure(ENOEXEC);
#endif
    }
    void fileVersion() {
        QFETCH(QString, path);
        QFETCH(QString, version);
#ifdef Q_OS_WIN
        // Which code the system gives for a file without a version resource differs between
        // Windows and Wine (Wine: 1812 for all of them): the failure text is what counts.
        if (version.startsWith(u"GetFileVersionInfo failed: ("_s) && !version.contains(u"(2)"_s)) {
            const QString text = FileVersion(path);
            QVERIFY2(text.startsWith(u"GetFileVersionInfo failed: ("_s), qPrintable(text));
            return;
        }
#endif
        QCOMPARE(FileVersion(path), version);
    }

    // Copies of the built executable whose note carries other numbers, each one distinct, so that
    // a number read from the wrong half of a word shows.
    void fileVersionNumbers_data() {
        QTest::addColumn<quint32>("major");
        QTest::addColumn<quint32>("minor");
        QTest::addColumn<quint32>("release");
        QTest::addColumn<quint32>("build");
        QTest::addColumn<QString>("version");
        QTest::newRow("5.7.11.13") << 5u << 7u << 11u << 13u << u"v5.7.11 build 13"_s;
        QTest::newRow("largest numbers")
            << 65535u << 65534u << 65533u << 65532u << u"v65535.65534.65533 build 65532"_s;
        QTest::newRow("zero major") << 0u << 1u << 2u << 3u << u"v0.1.2 build 3"_s;
    }
    void fileVersionNumbers() {
        QFETCH(quint32, major);
        QFETCH(quint32, minor);
        QFETCH(quint32, release);
        QFETCH(quint32, build);
        QFETCH(QString, version);
#ifdef Q_OS_WIN
        // The fixed file information of the version resource: its signature, the structure's
        // version, then the file version's two words.
        const QString copy = patchedCopy(u"numbers.exe"_s, [&](QByteArray& b) {
            const QByteArray signature("\xBD\x04\xEF\xFE", 4);
            const quint32 words[2] = {qToLittleEndian((major << 16) | minor),
                                      qToLittleEndian((release << 16) | build)};
            const qsizetype at = b.indexOf(signature);
            QVERIFY(at >= 0);
            std::memcpy(b.data() + at + 8, words, sizeof words);
        });
#else
        const QString copy = patchedCopy(u"numbers"_s, [&](QByteArray& b) {
            const QByteArray header("\x08\0\0\0\x08\0\0\0\x01\0\0\0Morvane\0", 20);
            const quint32 words[2] = {qToLittleEndian((major << 16) | minor),
                                      qToLittleEndian((release << 16) | build)};
            int found = 0;
            for (qsizetype at = b.indexOf(header); at >= 0; at = b.indexOf(header, at + 1)) {
                std::memcpy(b.data() + at + header.size(), words, sizeof words);
                ++found;
            }
            QVERIFY(found > 0);
        });
#endif
        QCOMPARE(FileVersion(copy), version);
    }

    // Damaged copies of the built executable.
#ifdef Q_OS_WIN
    void fileVersionOfDamagedFiles() {
        for (const QString& text :
             {FileVersion(patchedCopy(u"truncated.exe"_s, [](QByteArray& b) { b.truncate(200); })),
              FileVersion(patchedCopy(u"empty.exe"_s, [](QByteArray& b) { b.clear(); }))})
            QVERIFY2(text.startsWith(u"GetFileVersionInfo failed: ("_s), qPrintable(text));
    }
#else
    void fileVersionOfDamagedFiles() {
        QCOMPARE(FileVersion(patchedCopy(u"truncated"_s, [](QByteArray& b) { b.truncate(200); })),
                 failure(ENOEXEC));
        QCOMPARE(FileVersion(patchedCopy(u"empty"_s, [](QByteArray& b) { b.clear(); })),
                 failure(ENOEXEC));
        // Our note, but its description is one word instead of two: no version at all.
        const QString shortNote = patchedCopy(u"short note"_s, [](QByteArray& b) {
            const QByteArray header("\x08\0\0\0\x08\0\0\0\x01\0\0\0Morvane\0", 20);
            // Every copy of the note's bytes, wherever the compiler put them besides.
            for (qsizetype at = b.indexOf(header); at >= 0; at = b.indexOf(header, at + 1))
                b[at + 4] = 4;
        });
        QCOMPARE(FileVersion(shortNote), QString());
    }
#endif

    void updateCheck_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<bool>("upToDate");
        QTest::newRow("equal") << u"v3.0.0 build 2"_s << kBuilt << true;
        QTest::newRow("newer stored") << u"v3.0.0 build 3"_s << kBuilt << false;
        QTest::newRow("older stored") << u"v3.0.0 build 1"_s << kBuilt << false;
        QTest::newRow("capital V") << u"V3.0.0 build 2"_s << kBuilt << false;
        QTest::newRow("trailing blank") << u"v3.0.0 build 2 "_s << kBuilt << false;
        QTest::newRow("no row") << QString() << kBuilt << false;
        QTest::newRow("empty version") << u""_s << kBuilt << false;
        QTest::newRow("failure text")
            << u"v3.0.0 build 2"_s << dir_.filePath(u"missing"_s) << false;
    }
    void updateCheck() {
        QFETCH(QString, stored);
        QFETCH(QString, executable);
        QFETCH(bool, upToDate);
        setStoredVersion(stored);
        const qsizetype queries = DataEM->queries().size();
        runGuarded([&] { checkUpdate(executable, 4711); });
        setStoredVersion(u"v3.0.0 build 2"_s);
        QCOMPARE(DataEM->queries().size(), queries);  // nothing left behind
        if (upToDate) {
            QCOMPARE(run_->screen.boxes().size(), 1);
            QCOMPARE(run_->screen.boxes().at(0).kind, Dialogs::Kind::Information);
            QCOMPARE(run_->screen.texts(), QStringList{kUpToDate});
            QCOMPARE(run_->desktop.calls, QList<QStringList>());
        } else {
            QCOMPARE(run_->screen.texts(), QStringList());
            const QString updater =
                QCoreApplication::applicationDirPath() + u'/' + program(u"morvane-update"_s);
            QCOMPARE(run_->desktop.calls,
                     QList<QStringList>{(QStringList{updater, executable, u"4711"_s})});
        }
    }

    // The menu item checks the running program and hands over the main window's handle.
    void updateCheckFromTheMenu() {
        runGuarded([this] { main().N4Click(); });
        QCOMPARE(run_->screen.texts(), QStringList{kUpToDate});
        setStoredVersion(u"v3.0.1 build 1"_s);
        runGuarded([this] { main().N4Click(); });
        setStoredVersion(u"v3.0.0 build 2"_s);
        QCOMPARE(run_->desktop.calls.size(), 1);
        QCOMPARE(run_->desktop.calls.at(0),
                 (QStringList{
                     QCoreApplication::applicationDirPath() + u'/' + program(u"morvane-update"_s),
                     QCoreApplication::applicationFilePath(), QString::number(main().winId())}));
    }

    // The updater is only ever looked for beside the executable.
    void updaterPath_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("name");
        QTest::newRow("named") << u"Sorvint"_s << program(u"Sorvint"_s);
        QTest::newRow("not set") << QString() << program(u"morvane-update"_s);
        QTest::newRow("with a folder") << u"../bin/Sorvint"_s << program(u"Sorvint"_s);
        QTest::newRow("absolute") << u"/tmp/Sorvint"_s << program(u"Sorvint"_s);
        QTest::newRow("with its suffix") << u"Sorvint.exe"_s << u"Sorvint.exe"_s;
    }
    void updaterPath() {
        QFETCH(QString, setting);
        QFETCH(QString, name);
        TestDb::writeSettings(dir_, {{u"UpdaterProgram"_s, setting}});
        QCOMPARE(::updaterPath(), QCoreApplication::applicationDirPath() + u'/' + name);
    }

    // A failing statement goes to the error box and starts nothing.
    void updateCheckWithoutTheTable() {
        TestDb::exec(u"RENAME TABLE vex_updatearm TO vex_updatearm_away"_s);
        runGuarded([this] { main().N4Click(); });
        TestDb::exec(u"RENAME TABLE vex_updatearm_away TO vex_updatearm"_s);
        QCOMPARE(run_->screen.boxes().size(), 1);
        QCOMPARE(run_->screen.boxes().at(0).kind, Dialogs::Kind::Error);
        QVERIFY(run_->screen.texts().at(0).contains(u"vex_updatearm"_s));
        QCOMPARE(run_->desktop.calls, QList<QStringList>());
    }

    // The build puts the updater beside the executable.
    void updaterInstalled() {
        const QFileInfo updater(QFileInfo(kBuilt).dir().filePath(program(u"morvane-update"_s)));
        QVERIFY(updater.isFile());
        QVERIFY(updater.isExecutable());
    }

    // The settings lines the program prints for a typed database password (no display needed)
    // sign the program in to the test server: it reads back what it enciphered.
    void encipheredPasswordSignsIn() {
        run_.reset();
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        tool.setProcessEnvironment(env);
        tool.start(kBuilt, {u"--encipher-password"_s});
        tool.write(TestDb::password().toUtf8() + '\n');
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        // Lines as a console shows them: ended by CR LF on Windows.
        QMap<QString, QString> printed;
        for (const QString& line :
             QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            printed.insert(line.section(u'=', 0, 0),
                           line.section(u'=', 1).chopped(line.endsWith(u'\r')));
        QCOMPARE(printed.keys(), (QStringList{u"DbPasswordEnciphered"_s, u"DbPasswordKey"_s}));
        QVERIFY(!printed.value(u"DbPasswordEnciphered"_s).contains(TestDb::password()));

        run_ = std::make_unique<ProgramRun>(dir_, printed);
        QCOMPARE(run_->screen.texts(), QStringList());
        QVERIFY(DataEM->connected());
    }

    // With nothing on standard input there is no password to encipher: no settings lines, and
    // the program fails.
    void encipherWithoutInputFails() {
        QProcess tool;
        tool.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        tool.start(kBuilt, {u"--encipher-password"_s});
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 1);
        QCOMPARE(tool.readAllStandardOutput(), QByteArray());
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
