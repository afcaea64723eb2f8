// The protocol export's run against the test database, with real widgets offscreen: the list of
// works built as the score sheet builds it, a grid that follows the list's cursor, the status label
// over the progress bar, the message boxes recorded and the desktop's open action logged.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include "ProtocolCheck.h"
#include "TestSupport.h"
#include "data/ADataEM.h"
#include "data/QueryCatalogue.h"
#include "evaluation/ProtocolExport.h"
#include "hashing/Bcrypt.h"

using namespace Qt::StringLiterals;

namespace {

const QString kChairman = u"Иванова Елена Викторовна"_s;
const QString kFailed =
    u"Ошибка записи в MS Excel.\nСкорее всего у Вас не лицензионная версия MS Excel.\n"
    "РЕКОМЕНДАЦИЯ:\nПеред экспортом данных откройте MS Excel и создайте пустой лист.\n"_s;

// The works of an olympiad in an area in the active period, as the score sheet lists them.
void openList(bool onlyUnmarked = false, int eduID = 5, int areaID = 2,
              const QString& classes = u"9,10,11"_s) {
    Query* list = DataEM->GETcreateRaitngFinal;
    list->close();
    list->setSql({
        u"SELECT A.`id`,A.`classStudy`,"_s,
        u"concat((SELECT `PrefixEncrypt` FROM `vex_educationallist` WHERE `id`=%1),\"_\",B.`id`) as fio, A.`result`"_s
            .arg(eduID),
        u"FROM "_s + worksTable(TestDb::guarded()) + u" A,`vex_users` B, `vex_users4add` C"_s,
        u"WHERE A.`levelolimpID`=2"_s,
        u"and B.`roleID`=4"_s,
        u"and B.`isActive`=1"_s,
        u"and A.`classStudy` in (%1)"_s.arg(classes),
    });
    if (onlyUnmarked) list->addLine(u"and A.`result`=0"_s);
    for (const QString& line :
         {u"and C.`usersID`=B.`id`"_s, u"and A.`userID`=B.`id`"_s,
          u"and A.`educationlListID`=%1"_s.arg(eduID),
          u"and A.`periodID`=(SELECT `id` FROM `vex_periods` WHERE `active`=1)"_s,
          u"and B.`areaID`=%1"_s.arg(areaID), u"order by A.`classStudy`,fio"_s})
        list->addLine(line);
    list->open();
}

// The chairman signs in on the server as an expert of `areaID`, whose works the server then
// serves.
void signInOnServer(int areaID) {
    static const QString password = u"Пароль председателя"_s;
    TestDb::exec(u"DELETE FROM vex_users WHERE id=10"_s);
    TestDb::insertExpert({.email = u"chairman@test.ru"_s,
                          .password = QString::fromLatin1(TBCrypt::HashPassword(password)),
                          .surname = {},
                          .name = {},
                          .patronymic = {},
                          .area = areaID});
    ServerSession::Expert expert;
    if (DataEM->serverSession().signIn(u"chairman@test.ru"_s, password, &expert) !=
        ServerSession::SignIn::Ok)
        qFatal("the chairman did not sign in");
    DataEM->userID = 10;
}

// The chairman of `areaID`; on a guarded server signed in as its expert.
void signInTheChairman(int areaID) {
    if (TestDb::guarded()) signInOnServer(areaID);
    DataEM->areaID = areaID;
}

// Participants of area 2 (101 to 107) and one of area 3, with works of Математика (5) in the active
// period (2), one in the earlier period.
void loadFixture() {
    TestDb::resetSchema();
    TestDb::exec({
        u"INSERT INTO vex_periods (id, name, active) VALUES (1, '2025/2026', 0), "
        "(2, '2026/2027', 1)"_s,
        u"INSERT INTO vex_areas (id, name) VALUES (2, 'Городской округ Заречный'), "
        "(3, 'Соседний район')"_s,
    });
    TestDb::insertOlympiad({.id = 5, .open = std::nullopt});
    for (int participant = 101; participant <= 108; ++participant)
        TestDb::insertParticipant(
            {.id = participant, .area = participant == 108 ? 3 : 2, .gender = participant % 2});
    struct Row {
        int participant, period, classStudy;
        double result;
    };
    const QList<Row> works{{101, 2, 11, 0},  {102, 2, 9, 12.5}, {103, 2, 10, 7}, {104, 2, 9, 0},
                           {105, 2, 11, 31}, {106, 2, 10, 0},   {107, 1, 9, 99}, {108, 2, 9, 15}};
    for (int i = 0; i < works.size(); ++i)
        TestDb::insertWork({.id = i + 1,
                            .participant = works[i].participant,
                            .olympiad = 5,
                            .period = works[i].period,
                            .classStudy = works[i].classStudy,
                            .result = works[i].result});
    signInTheChairman(2);
}

QStringList filesIn(const QString& path) {
    return QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Records the label's text each time it is painted.
class PaintLog : public QObject {
  public:
    QStringList texts;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const QString text = static_cast<QLabel*>(watched)->text();
            if (texts.isEmpty() || texts.last() != text) texts << text;
        }
        return false;
    }
};

// The part of the score sheet that the export uses: the grid over the list (following its cursor
// as the data grid does), the progress bar at the bottom and the status label inside it.
struct Sheet {
    QWidget form;
    QTableView* grid = new QTableView(&form);
    QProgressBar* ProgressBar1 = new QProgressBar(&form);
    QLabel* Lb = new QLabel(ProgressBar1);

    Sheet() {
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(grid);
        layout->addWidget(ProgressBar1);
        grid->setModel(DataEM->SourceGETcreateRaitngFinal);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        QObject::connect(DataEM->GETcreateRaitngFinal, &Query::currentChanged, grid,
                         [this](int row) { grid->selectRow(row); });
        Lb->setAlignment(Qt::AlignCenter);
        Lb->hide();
        form.resize(600, 400);
        form.show();
        Lb->setGeometry(ProgressBar1->rect());
    }
    ProtocolWindow window() const {
        // A sheet without a kit: no maxima.
        return {DataEM->GETcreateRaitngFinal,   grid, Lb, ProgressBar1,
                [] { return u"Математика"_s; }, {}};
    }
    int selectedRow() const { return grid->selectionModel()->selectedRows().value(0).row(); }
};

// Makes a folder refuse new files, even to root; false when this system cannot.
bool refuseWriting(const QString& path) {
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    QFile probe(path + u"/probe"_s);
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QProcess::execute(u"chattr"_s, {u"+i"_s, path});
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            return false;
        }
    }
    return true;
}

void allowWriting(const QString& path) {
    if (!QFileInfo::exists(path)) return;
    QProcess::execute(u"chattr"_s, {u"-i"_s, path});
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Where an installed program, whose own folder takes no files, keeps its protocols: the user's
// documents folder (the test's home is a temporary folder).
QString documentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u"/Протоколы"_s;
}

}  // namespace

class TestProtocol : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<ScreenScript> screen_;
    std::unique_ptr<DesktopLog> desktop_;
    std::unique_ptr<Sheet> sheet_;

    QString exportNow() { return exportProtocol(sheet_->window()); }

  private Q_SLOTS:
    void initTestCase() {
        qputenv("HOME", QFile::encodeName(dir_.filePath(u"home"_s)));
        TestDb::writeSettings(dir_);
        DataEM = new TDataEM;
        DataEM->DataModuleCreate();
        QVERIFY(DataEM->connected());
        DataEM->userID = 10;
        DataEM->FIO = kChairman;
        loadFixture();
    }

    void cleanupTestCase() {
        delete DataEM;
        DataEM = nullptr;
    }

    void init() {
        allowWriting(protocolsFolder());
        removeProtocolsFolder();
        allowWriting(documentsFolder());
        QDir(dir_.filePath(u"home"_s)).removeRecursively();
        // On Windows the documents are the user's own (the tests' Wine prefix), not under HOME:
        // the protocols there are the test's alone.
        QFile::remove(documentsFolder());
        QDir(documentsFolder()).removeRecursively();
        screen_ = std::make_unique<ScreenScript>();
        desktop_ = std::make_unique<DesktopLog>();
        openList();
        sheet_ = std::make_unique<Sheet>();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet_->form));
        DataEM->GETcreateRaitngFinal->setRecNo(3);
        QCOMPARE(sheet_->selectedRow(), 2);
    }

    void cleanup() {
        sheet_.reset();
        desktop_.reset();
        screen_.reset();
        allowWriting(protocolsFolder());
        allowWriting(documentsFolder());
    }

    // The whole run: status texts while it goes, the progress record by record, the grid left
    // alone and back on its record, the message with the path, the file shown, and in the file the
    // list with the period, olympiad, area, chairman and date.
    void export_() {
        QProgressBar* bar = sheet_->ProgressBar1;
        QSignalSpy progress(bar, &QProgressBar::valueChanged);
        QSignalSpy cursor(DataEM->GETcreateRaitngFinal, &Query::currentChanged);
        PaintLog painted;
        sheet_->Lb->installEventFilter(&painted);
        QStringList shownWhileBoxOpen;
        screen_->onBox = [&](const ScreenScript::Box&) {
            shownWhileBoxOpen << sheet_->Lb->text() << QString::number(bar->value());
        };

        const QString path = exportNow();
        const QString expected = protocolsFolder() + u"/(0) Протокол.xlsx"_s;
        QCOMPARE(path, expected);
        QCOMPARE(screen_->texts(), QStringList{u"Таблица сохранена в файле:\n"_s +
                                               QDir::toNativeSeparators(expected)});
        QCOMPARE(screen_->boxes().first().kind, Dialogs::Kind::Information);
        // The box comes before the label is cleared; the progress is back at 0 by then.
        QCOMPARE(shownWhileBoxOpen, (QStringList{u"Сохранение таблицы MS Excel в файл"_s, u"0"_s}));
        QCOMPARE(desktop_->calls, QList<QStringList>{{expected}});
        QCOMPARE(filesIn(protocolsFolder()), QStringList{u"(0) Протокол.xlsx"_s});
        // Readable by others as any file the user makes (a shared installation's folder).
        const mode_t mask = umask(0);
        umask(mask);
        QCOMPARE(QFileInfo(expected).permissions().testFlag(QFile::ReadOther), !(mask & S_IROTH));

        QCOMPARE(painted.texts,
                 (QStringList{u"Создание экземпляра MS Excel"_s, u"Создание заголовков таблицы"_s,
                              u"Импорт данных"_s, u"Форматирование таблицы..."_s,
                              u"Сохранение таблицы MS Excel в файл"_s}));
        QVERIFY(sheet_->Lb->isHidden());
        QVERIFY(sheet_->Lb->text().isEmpty());

        const int n = DataEM->GETcreateRaitngFinal->recordCount();
        QCOMPARE(n, 6);
        QCOMPARE(bar->maximum(), n);
        QCOMPARE(bar->minimum(), 0);
        QList<int> positions;
        for (const QList<QVariant>& args : progress) positions << args.at(0).toInt();
        QCOMPARE(positions, (QList<int>{1, 2, 3, 4, 5, 6, 0}));

        QCOMPARE(cursor.count(), 0);
        QCOMPARE(DataEM->GETcreateRaitngFinal->recNo(), 3);
        QCOMPARE(sheet_->selectedRow(), 2);
        QVERIFY(sheet_->grid->updatesEnabled());

        const QJsonObject sheet = readBack(path);
        QCOMPARE(sheet[u"title"_s].toString(), protocolTitle());
        compareProtocol(sheet,
                        {u"2026/2027"_s, u"Математика"_s, u"Городской округ Заречный"_s, kChairman,
                         QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)},
                        worksOf(*DataEM->GETcreateRaitngFinal));
        QCOMPARE(QLocale::system().toString(QDate(2026, 12, 5), QLocale::ShortFormat),
                 u"05.12.2026"_s);
    }

    void emptyList() {
        DataEM->GETcreateRaitngFinal->close();
        QCOMPARE(exportNow(), QString());
        QCOMPARE(screen_->texts(), QStringList{u"Нет данных для импорта"_s});
        QCOMPARE(screen_->boxes().first().kind, Dialogs::Kind::Information);
        QVERIFY(!QFileInfo::exists(protocolsFolder()));
        QVERIFY(sheet_->Lb->isHidden());
    }

    // The lowest free number is taken; a link counts by what it points to, and a name that is
    // taken in any form is never replaced.
    void numbering_data() {
        QTest::addColumn<QStringList>("files");  // "name" a file, "name>target" a link
        QTest::addColumn<QString>("saved");
        QTest::newRow("empty folder") << QStringList() << u"(0) Протокол.xlsx"_s;
        QTest::newRow("(0) and (1)") << QStringList{u"(0) Протокол.xlsx"_s, u"(1) Протокол.xlsx"_s}
                                     << u"(2) Протокол.xlsx"_s;
        QTest::newRow("only (1)") << QStringList{u"(1) Протокол.xlsx"_s} << u"(0) Протокол.xlsx"_s;
        QTest::newRow("(0) links to a file")
            << QStringList{u"other.xlsx"_s, u"(0) Протокол.xlsx>other.xlsx"_s}
            << u"(1) Протокол.xlsx"_s;
        QTest::newRow("(0) is a broken link")
            << QStringList{u"(0) Протокол.xlsx>gone.xlsx"_s} << u"(1) Протокол.xlsx"_s;
    }
    void numbering() {
        QFETCH(QStringList, files);
        QFETCH(QString, saved);
        QVERIFY(QDir().mkpath(protocolsFolder()));
        for (const QString& f : files) {
            const QString name = f.section(u'>', 0, 0);
            const QString target = f.section(u'>', 1);
            if (target.isEmpty()) {
                QFile file(protocolsFolder() + u'/' + name);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("kept");
            } else {
                QVERIFY(QFile::link(target, protocolsFolder() + u'/' + name));
            }
        }
        QCOMPARE(exportNow(), protocolsFolder() + u'/' + saved);
        // The files are as they were (a link on Windows is a shortcut: a file of its own).
        for (const QString& f : files) {
            if (f.contains(u'>')) continue;
            QFile file(protocolsFolder() + u'/' + f);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("kept"));
        }
        QVERIFY(readBack(protocolsFolder() + u'/' + saved)[u"max_row"_s].toInt() > 0);
    }

    void twoExports() {
        QCOMPARE(exportNow(), protocolsFolder() + u"/(0) Протокол.xlsx"_s);
        QCOMPARE(exportNow(), protocolsFolder() + u"/(1) Протокол.xlsx"_s);
        QCOMPARE(filesIn(protocolsFolder()),
                 (QStringList{u"(0) Протокол.xlsx"_s, u"(1) Протокол.xlsx"_s}));
        QCOMPARE(desktop_->calls.size(), 2);
    }

    // A link to a folder serves as the folder.
    void folderIsALink() {
#ifdef Q_OS_WIN
        QSKIP("a link that Windows lets a user make is a shortcut, a file, not a folder");
#endif
        const QString real = dir_.filePath(u"Протоколы на сервере"_s);
        QVERIFY(QDir().mkpath(real));
        QVERIFY(QFile::link(real, protocolsFolder()));
        QCOMPARE(exportNow(), protocolsFolder() + u"/(0) Протокол.xlsx"_s);
        QCOMPARE(filesIn(real), QStringList{u"(0) Протокол.xlsx"_s});
    }

    // When the folder beside the program cannot be made (an installed program's folder takes no
    // new folder), the protocol goes to the documents folder; when that cannot be made either, the
    // message names it.
    void folderCannotBeCreated_data() {
        QTest::addColumn<bool>("documentsToo");
        QTest::newRow("beside the program") << false;
        QTest::newRow("in the documents too") << true;
    }
    void folderCannotBeCreated() {
        QFETCH(bool, documentsToo);
        QStringList blocked{protocolsFolder()};
        if (documentsToo) blocked << documentsFolder();
        for (const QString& path : blocked) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile blocker(path);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QSignalSpy progress(sheet_->ProgressBar1, &QProgressBar::valueChanged);

        const QString path = exportNow();

        QVERIFY(QFileInfo(protocolsFolder()).isFile());
        if (!documentsToo) {
            const QString expected = documentsFolder() + u"/(0) Протокол.xlsx"_s;
            QCOMPARE(path, expected);
            QCOMPARE(screen_->texts(), QStringList{u"Таблица сохранена в файле:\n"_s +
                                                   QDir::toNativeSeparators(expected)});
            QCOMPARE(desktop_->calls, QList<QStringList>{{expected}});
            QVERIFY(readBack(expected)[u"max_row"_s].toInt() > 0);
            return;
        }
        QCOMPARE(path, QString());
        QCOMPARE(screen_->texts(), QStringList{u"Невозможно создать папку "_s +
                                               QDir::toNativeSeparators(documentsFolder())});
        QCOMPARE(screen_->boxes().first().kind, Dialogs::Kind::Error);
        QVERIFY(sheet_->Lb->isHidden());
        QCOMPARE(progress.count(), 0);
        QCOMPARE(DataEM->GETcreateRaitngFinal->recNo(), 3);
        QVERIFY(desktop_->calls.isEmpty());
    }

    // A folder that takes no file and a database read that fails: the message with its cause, no
    // file, the window as before, and the export works again once the cause is gone.
    void failures_data() {
        QTest::addColumn<QString>("cause");
        // Neither the folder beside the program nor the one in the documents.
        QTest::newRow("folder takes no file")
            << u"Не удалось записать книгу в папку %1: нет прав на запись."_s.arg(
                   documentsFolder());
        QTest::newRow("database read fails") << u"vex_areas"_s;
    }
    void failures() {
        QFETCH(QString, cause);
        QVERIFY(QDir().mkpath(protocolsFolder()));
        QVERIFY(QDir().mkpath(documentsFolder()));
        const bool disk = cause.startsWith(u"Не удалось"_s);
        if (disk && !(refuseWriting(protocolsFolder()) && refuseWriting(documentsFolder())))
            QSKIP("this system lets every folder be written");
        if (!disk) TestDb::exec(u"RENAME TABLE vex_areas TO vex_areas_gone"_s);

        const QString path = exportNow();

        if (!disk) TestDb::exec(u"RENAME TABLE vex_areas_gone TO vex_areas"_s);
        allowWriting(protocolsFolder());
        allowWriting(documentsFolder());
        QCOMPARE(path, QString());
        QCOMPARE(screen_->boxes().size(), 1);
        QCOMPARE(screen_->boxes().first().kind, Dialogs::Kind::Error);
        const QString text = screen_->texts().first();
        QVERIFY2(text.startsWith(kFailed), qPrintable(text));
        QCOMPARE(text.count(u'\n'), 4);  // the cause is one last line
        QVERIFY2(text.section(u'\n', 4).contains(cause), qPrintable(text));
        QCOMPARE(filesIn(protocolsFolder()), QStringList());
        QCOMPARE(filesIn(documentsFolder()), QStringList());
        QVERIFY(desktop_->calls.isEmpty());
        QVERIFY(sheet_->Lb->isHidden());
        QVERIFY(sheet_->Lb->text().isEmpty());
        QCOMPARE(sheet_->ProgressBar1->value(), 0);
        QCOMPARE(DataEM->GETcreateRaitngFinal->recNo(), 3);
        QCOMPARE(sheet_->selectedRow(), 2);
        QVERIFY(sheet_->grid->updatesEnabled());

        screen_->clear();
        QCOMPARE(exportNow(), protocolsFolder() + u"/(0) Протокол.xlsx"_s);
    }

    // The table is the list as the window shows it: its filter and its order.
    void rowsFollowTheList_data() {
        QTest::addColumn<bool>("onlyUnmarked");
        QTest::addColumn<QString>("sortBy");
        QTest::newRow("as built") << false << QString();
        QTest::newRow("only unmarked works") << true << QString();
        QTest::newRow("sorted by score") << false << u"result"_s;
        QTest::newRow("unmarked, sorted by code") << true << u"fio"_s;
    }
    void rowsFollowTheList() {
        QFETCH(bool, onlyUnmarked);
        QFETCH(QString, sortBy);
        openList(onlyUnmarked);
        if (!sortBy.isEmpty()) DataEM->SortSQL(DataEM->GETcreateRaitngFinal, sortBy);
        DataEM->GETcreateRaitngFinal->setRecNo(2);
        const QList<ExpectedWork> works = worksOf(*DataEM->GETcreateRaitngFinal);
        QCOMPARE(works.size(), onlyUnmarked ? 3 : 6);

        const QJsonObject cells = readBack(exportNow())[u"cells"_s].toObject();
        QStringList codes, listed;
        for (int k = 1; k <= works.size(); ++k) {
            codes << cells[u"B%1"_s.arg(30 + k)].toObject()[u"value"_s].toString();
            listed << works[k - 1].fio;
        }
        QCOMPARE(codes, listed);
        QVERIFY(cells[u"B%1"_s.arg(31 + works.size())].toObject()[u"value"_s].isNull());
        QCOMPARE(DataEM->GETcreateRaitngFinal->recNo(), 2);
    }

    // The demo's protocol, cell by cell: the expert of Центральный район exports the mathematics
    // works of classes 5 to 11. With MORVANE_PROTOCOL_COPY set the file is also copied there (the
    // README's picture is made from it).
    void demoProtocol() {
        TestDb::resetSchema();
        TestDb::loadFiles({TestDb::sourceDir() + u"/db/demo.sql"_s});
        signInTheChairman(1);
        openList(false, 1, 1, u"5,6,7,8,9,10,11"_s);
        const QList<ExpectedWork> works = worksOf(*DataEM->GETcreateRaitngFinal);
        const QString path = exportNow();
        const QJsonObject sheet = readBack(path);
        const QString copy = qEnvironmentVariable("MORVANE_PROTOCOL_COPY");
        if (!copy.isEmpty()) {
            QFile::remove(copy);
            QVERIFY(QFile::copy(path, copy));
        }
        loadFixture();

        QVERIFY(works.size() >= 10);
        compareProtocol(sheet,
                        {u"2026/2027"_s, u"Математика"_s, u"Центральный район"_s, kChairman,
                         QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)},
                        works);
    }
};

QTEST_MAIN(TestProtocol)
#include "tst_protocol.moc"
