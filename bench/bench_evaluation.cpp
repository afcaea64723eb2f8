// The score sheet on lists of 10,000 and 100,000 works of one olympiad and area, against the
// MariaDB C API on the same server and statements:
//   - the rebuild of the list by readData (statement, open, model reset of the grid) against the
//     same statement run with mysql_real_query, mysql_store_result and a walk over every row;
//   - one score written through the grid's model (the checked write: only over the value shown,
//     while marking is open) against the same statement prepared once through the C API.
// Then, with db/guard.sql in force and the expert signed in on the server, the task kits:
//   - the rebuild of a list of 10,000 works with a kit of 8 tasks (a mark per task and work)
//     against the list of 10,000 works without tasks (target at most 1.3);
//   - one mark's checked write through the grid's model against one score's (target at most 1.1).
// It starts a private MariaDB of its own (scripts/mariadb, 127.0.0.40 unless MORVANE_BENCH_DB_HOST
// says otherwise), fills it, prints the medians of the wall time and the ratios, and stops the
// server.
#include <benchmark/benchmark.h>
#include <mysql.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchServer.h"
#include "BenchSupport.h"
#include "data/ADataEM.h"
#include "data/PasswordCipher.h"
#include "data/ServerSession.h"
#include "dbcontrols/DBGrid.h"
#include "dbcontrols/DBLookupComboBox.h"
#include "evaluation/UnitCreateRatingFinal.h"
#include "platform/Dialogs.h"

namespace {

constexpr int kWorks = 10000;  // olympiad 1
constexpr int kMany = 100000;  // olympiad 2
constexpr int kArea = 1;

QString dbHost() {
    const QString h = qEnvironmentVariable("MORVANE_BENCH_DB_HOST");
    return h.isEmpty() ? QStringLiteral("127.0.0.40") : h;
}
QString dbDir() { return QStringLiteral(MORVANE_BENCH_BUILD_DIR "/benchdb"); }

QString password() { return serverPassword(dbDir()); }

MYSQL* cApi = nullptr;

void run(const std::string& statement) {
    if (mysql_real_query(cApi, statement.data(), statement.size()) != 0)
        qFatal("%s\n%s", statement.c_str(), mysql_error(cApi));
}

// The works: users of role 4 in one area, classes 5 to 11, about half of them marked. Every user
// has a work in olympiad 2; the first 10,000 have one in olympiad 1 too.
// The workstation's login may not insert: the statements go to the server's root through a file.
void fill() {
    QTemporaryFile file;
    if (!file.open()) qFatal("no file for the works");
    auto run = [&file](const std::string& statement) {
        file.write(statement.data(), qint64(statement.size()));
        file.write(";\n");
    };
    run("INSERT INTO vex_periods (id, name, active) VALUES (1, '2026/2027', 1)");
    run("INSERT INTO vex_educationallist (id, nameEdu, ElementarySchool, SubjectsID, "
        "PrefixEncrypt) VALUES (1, 'Математика', 0, 1, 'MAT'), (2, 'Физика', 0, 2, 'FIZ')");
    run("INSERT INTO vex_permission (educationlListID, levelMunicipal) VALUES (1, 1), (2, 1)");
    for (int start = 0; start < kMany; start += 1000) {
        std::string users =
            "INSERT INTO vex_users (id, email, surname, name, areaID, roleID, "
            "isActive) VALUES ";
        std::string more = "INSERT INTO vex_users4add (usersID, gender, ovz) VALUES ";
        std::string works =
            "INSERT INTO vex_application (userID, educationlListID, periodID, "
            "levelolimpID, classStudy, result) VALUES ";
        for (int i = start; i < start + 1000; ++i) {
            const std::string id = std::to_string(100 + i), sep = i > start ? "," : "";
            users += sep + "(" + id + ",'p" + id + "@bench','S','N',1,4,1)";
            more += sep + "(" + id + "," + std::to_string(i % 2) + "," + (i % 20 ? "0" : "1") + ")";
            const std::string work = "1,2," + std::to_string(5 + i % 7) + "," +
                                     (i % 2 ? std::to_string(i % 40) + ".5" : "0") + ")";
            works += sep + "(" + id + ",2," + work;
            if (i < kWorks) works += ",(" + id + ",1," + work;
        }
        run(users);
        run(more);
        run(works);
    }
    file.flush();
    mariadb({QStringLiteral("load"), dbDir(), file.fileName()});
}

// A score sheet of the olympiad, with every class, and the statement of its list.
struct Sheet {
    TFormCreateRatingFinal* form = nullptr;
    std::string statement;
    int works = 0;
};
// Olympiads 1 and 2, and (index 2) olympiad 3 with its task kit.
Sheet sheets[3];

void ReadData(benchmark::State& state) {
    const Sheet& sheet = sheets[state.range(0)];
    for (auto _ : state) {
        sheet.form->readData();
        if (sheet.form->GETcreateRaitngFinal->recordCount() != sheet.works)
            state.SkipWithError("readData did not list every work");
    }
}

void CApiList(benchmark::State& state) {
    const Sheet& sheet = sheets[state.range(0)];
    for (auto _ : state) {
        run(sheet.statement);
        MYSQL_RES* result = mysql_store_result(cApi);
        const unsigned columns = mysql_num_fields(result);
        std::size_t bytes = 0;
        int rows = 0;
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            const unsigned long* lengths = mysql_fetch_lengths(result);
            for (unsigned c = 0; c < columns; ++c) bytes += row[c] ? lengths[c] : 0;
            ++rows;
        }
        mysql_free_result(result);
        benchmark::DoNotOptimize(bytes);
        if (rows != sheet.works) state.SkipWithError("the C API did not list every work");
    }
}

// The grid's path: the model of the grid takes the value of the result cell of one row.
void GridWrite(benchmark::State& state) {
    TFormCreateRatingFinal* form = sheets[0].form;
    QAbstractItemModel* model = form->DBGrid1->model();
    const QModelIndex cell = model->index(kWorks / 2, form->DBGrid1->columnOf("result"));
    double value = cell.data().toDouble();  // each turn writes a value other than the shown one
    for (auto _ : state) {
        value = value == 1 ? 2 : 1;  // a changed value, so that it is really written
        if (!model->setData(cell, value)) state.SkipWithError("the grid refused the value");
    }
}

// The same checked statement, prepared once, with the value seen and the new one bound. It writes
// another row than the grid's, so that neither finds the other's score.
void CApiWrite(benchmark::State& state) {
    const Query& list = *sheets[0].form->GETcreateRaitngFinal;
    long long id = list.value(kWorks / 2 + 1, 0).toLongLong();
    run("SELECT `result` FROM `vex_application` WHERE `id`=" + std::to_string(id));
    MYSQL_RES* stored = mysql_store_result(cApi);
    double seen = std::stod(mysql_fetch_row(stored)[0]), value = 0;
    mysql_free_result(stored);
    const std::string text =
        "UPDATE `olimp`.`vex_application` W SET W.`result`=? WHERE W.`id`=? AND W.`result`<=>? "
        "AND ((SELECT 1 FROM `vex_permission` P WHERE P.`educationlListID`=W.`educationlListID` "
        "AND P.`levelMunicipal`=1 LIMIT 1) IS NOT NULL)";
    MYSQL_STMT* stmt = mysql_stmt_init(cApi);
    if (mysql_stmt_prepare(stmt, text.data(), text.size()) != 0)
        qFatal("C API: %s", mysql_stmt_error(stmt));
    MYSQL_BIND binds[3] = {};
    binds[0].buffer_type = MYSQL_TYPE_DOUBLE;
    binds[0].buffer = &value;
    binds[1].buffer_type = MYSQL_TYPE_LONGLONG;
    binds[1].buffer = &id;
    binds[2].buffer_type = MYSQL_TYPE_DOUBLE;
    binds[2].buffer = &seen;
    mysql_stmt_bind_param(stmt, binds);
    for (auto _ : state) {
        value = seen == 1 ? 2 : 1;
        if (mysql_stmt_execute(stmt) != 0 || mysql_stmt_affected_rows(stmt) != 1)
            state.SkipWithError("the C API did not write the score");
        seen = value;
    }
    mysql_stmt_close(stmt);
}

// ---- task kits --------------------------------------------------------------------------------

constexpr int kTasks = 8;
const char* const kExpertPassword = "Bench-Expert-1";

// Olympiad 3: the first 10,000 users' works again, each with a mark for every task of the kit of
// group 1 (every class), the result their sum; expert 10 of the area with a password. The marks
// are loaded between two loads of db/guard.sql (the first makes the kit's tables, the second the
// marks' triggers dropped for the load), as a region's data would be there before the night.
void fillKits() {
    QTemporaryFile file;
    if (!file.open()) qFatal("no file for the marks");
    auto run = [&file](const std::string& statement) {
        file.write(statement.data(), qint64(statement.size()));
        file.write(";\n");
    };
    run("DROP TRIGGER IF EXISTS guard_mark_insert");
    run("DROP TRIGGER IF EXISTS guard_mark_inserted");
    run("INSERT INTO vex_educationallist (id, nameEdu, ElementarySchool, SubjectsID, "
        "PrefixEncrypt) VALUES (3, 'Информатика', 0, 3, 'INF')");
    run("INSERT INTO vex_permission (educationlListID, levelMunicipal) VALUES (3, 1)");
    run("INSERT INTO vex_summingup (id, EduID, isActive, class1, class2, class3, class4, class5, "
        "class6, class7, class8, class9, class10, class11, gender, ovz) VALUES "
        "(1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1)");
    std::string kit = "INSERT INTO vex_task_kit (groupID, taskNo, maxScore) VALUES ";
    for (int t = 1; t <= kTasks; ++t) kit += (t > 1 ? ",(1," : "(1,") + std::to_string(t) + ",10)";
    run(kit);
    run("INSERT INTO vex_users (id, email, password, surname, name, areaID, roleID, isActive) "
        "VALUES (10, 'expert@bench', ENCRYPT('" +
        std::string(kExpertPassword) + "', '$2a$04$abcdefghijklmnopqrstuu'), 'E', 'E', " +
        std::to_string(kArea) + ", 10, 1)");
    for (int start = 0; start < kWorks; start += 1000) {
        std::string works =
            "INSERT INTO vex_application (id, userID, educationlListID, periodID, "
            "levelolimpID, classStudy, result) VALUES ";
        std::string marks = "INSERT INTO vex_task_mark (applicationID, taskNo, mark) VALUES ";
        for (int i = start; i < start + 1000; ++i) {
            const std::string sep = i > start ? "," : "", id = std::to_string(1000000 + i);
            int sum = 0;
            for (int t = 1; t <= kTasks; ++t) {
                const int mark = (i + t) % 11;
                sum += mark;
                marks += (t > 1 ? std::string(",") : sep) + "(" + id + "," + std::to_string(t) +
                         "," + std::to_string(mark) + ")";
            }
            works += sep + "(" + id + "," + std::to_string(100 + i) + ",3,1,2," +
                     std::to_string(5 + i % 7) + "," + std::to_string(sum) + ")";
        }
        run(works);
        run(marks);
    }
    // The server's statistics of the tables as a region's server would have them before the
    // night, rather than those of tables filled a moment ago.
    run("ANALYZE TABLE vex_application, vex_users, vex_users4add, vex_task_mark");
    file.flush();
    const QString guard = QStringLiteral(MORVANE_SOURCE_DIR "/db/guard.sql");
    mariadb({QStringLiteral("load"), dbDir(), guard, file.fileName(), guard});
}

// Opens the score sheet of `olympiad` with every class and reads its list once.
void openSheet(Sheet& sheet, int olympiad, int works) {
    sheet.works = works;
    sheet.form = new TFormCreateRatingFinal;
    sheet.form->DBLookupComboBox1->setKeyValue(olympiad);
    for (int n = 1; n <= 11; ++n) sheet.form->classBox(n)->setChecked(true);
    sheet.form->show();
    sheet.form->readData();
    sheet.statement = sheet.form->GETcreateRaitngFinal->text().toStdString();
}

// The score sheet of olympiad 3 on the group with the kit: its list has the marks.
Sheet& kitSheet = sheets[2];

// One mark, as the grid writes a confirmed cell: the model of the grid takes the value.
void MarkWrite(benchmark::State& state) {
    TFormCreateRatingFinal* form = kitSheet.form;
    QAbstractItemModel* model = form->DBGrid1->model();
    const QModelIndex cell = model->index(kWorks / 2, form->DBGrid1->columnOf("t3"));
    double value = cell.data().toDouble();
    for (auto _ : state) {
        value = value == 1 ? 2 : 1;
        if (!model->setData(cell, value)) state.SkipWithError("the grid refused the mark");
    }
}

void timed(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
}
BENCHMARK(ReadData)->Name("list_10000/readData")->Arg(0)->Apply(timed);
BENCHMARK(CApiList)->Name("list_10000/C_API")->Arg(0)->Apply(timed);
BENCHMARK(ReadData)->Name("list_100000/readData")->Arg(1)->Apply(timed);
BENCHMARK(CApiList)->Name("list_100000/C_API")->Arg(1)->Apply(timed);
BENCHMARK(GridWrite)->Name("score_write/grid")->Apply(timed)->Unit(benchmark::kMicrosecond);
BENCHMARK(CApiWrite)->Name("score_write/C_API")->Apply(timed)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadData)->Name("kits/list_10000/readData")->Arg(0)->Apply(timed);
BENCHMARK(ReadData)->Name("kits/list_10000x8/readData")->Arg(2)->Apply(timed);
BENCHMARK(GridWrite)->Name("kits/score_write/grid")->Apply(timed)->Unit(benchmark::kMicrosecond);
BENCHMARK(MarkWrite)->Name("kits/mark_write/grid")->Apply(timed)->Unit(benchmark::kMicrosecond);

// The line of one ratio between two medians.
void printRatio(MedianReporter& reporter, const char* what, const std::string& ours,
                const std::string& theirs, const char* unit, double target) {
    auto& m = reporter.medians;
    if (!m.count(ours) || !m.count(theirs)) return;
    std::printf(
        "%s, median wall time: ours %.3f %s, C API %.3f %s, ratio %.3f (target at most "
        "%.2f)\n",
        what, m[ours], unit, m[theirs], unit, m[ours] / m[theirs], target);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    NoBoxes noBoxes;
    Dialogs::setScript(&noBoxes);

    // The server, its schema and the works: the lists and scores first on a server without the
    // guard, read and written by the login itself as the C API does (a run before this one left
    // its guard behind, so the server starts afresh).
    if (QDir(dbDir()).exists()) {
        mariadb({QStringLiteral("stop"), dbDir()});
        QDir(dbDir()).removeRecursively();
    }
    qputenv("MORVANE_DB_GUARD", "off");
    mariadb({QStringLiteral("start"), dbDir(), dbHost(), QStringLiteral("17001")});
    mariadb({QStringLiteral("load"), dbDir(), QStringLiteral(MORVANE_SOURCE_DIR "/db/schema.sql")});
    // Both sides over TLS, verified against the server's own CA.
    const QByteArray ca = (dbDir() + QStringLiteral("/certs/ca.pem")).toUtf8();
    cApi = mysql_init(nullptr);
    mysql_ssl_set(cApi, nullptr, nullptr, ca.constData(), nullptr, nullptr);
    if (!mysql_real_connect(cApi, qPrintable(dbHost()), "olimp", qPrintable(password()), "olimp",
                            17001, nullptr, CLIENT_FOUND_ROWS))
        qFatal("C API: %s", mysql_error(cApi));
    mysql_set_character_set(cApi, "utf8mb4");
    fill();

    // The program's side: the data module on the same server, a signed-in expert of the area and
    // a score sheet with every class.
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("morvane.ini"));
    {
        const qint32 key = 4242;
        const QString hex = PasswordCipher::encipher(password(), key);
        QSettings ini(settings, QSettings::IniFormat);
        ini.setValue(QStringLiteral("InternetDbServer"), dbHost());
        ini.setValue(QStringLiteral("IntranetDbServer"), dbHost());
        ini.setValue(QStringLiteral("DbPasswordEnciphered"), hex);
        ini.setValue(QStringLiteral("DbPasswordKey"), QString::number(key));
        ini.setValue(QStringLiteral("DbCaFile"), QString::fromUtf8(ca));
        ini.setValue(QStringLiteral("DbGuard"), QStringLiteral("off"));
    }
    qputenv("MORVANE_SETTINGS", settings.toUtf8());
    DataEM = new TDataEM;
    DataEM->DataModuleCreate();
    DataEM->userID = 10;
    DataEM->areaID = kArea;
    for (int k = 0; k < 2; ++k) openSheet(sheets[k], k + 1, k == 0 ? kWorks : kMany);

    MedianReporter reporter(true);
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter, "^(list|score)");
    printRatio(reporter, "List rebuild (10,000 works)", "list_10000/readData", "list_10000/C_API",
               "ms", 1.30);
    printRatio(reporter, "List rebuild (100,000 works)", "list_100000/readData",
               "list_100000/C_API", "ms", 1.30);
    printRatio(reporter, "One score write", "score_write/grid", "score_write/C_API", "us", 1.10);

    // The task kits, on a guarded server, the expert signed in on it.
    fillKits();
    {
        QSettings ini(settings, QSettings::IniFormat);
        ini.setValue(QStringLiteral("DbGuard"), QStringLiteral("on"));
    }
    DataEM->changeNET(0);
    ServerSession::Expert expert;
    if (DataEM->serverSession().signIn(QStringLiteral("expert@bench"),
                                       QString::fromLatin1(kExpertPassword),
                                       &expert) != ServerSession::SignIn::Ok)
        qFatal("the bench expert could not sign in");
    // A sheet decides when it opens whether it reads through the guard's views: the list without
    // tasks is opened again beside the kit's.
    delete sheets[0].form;
    openSheet(sheets[0], 1, kWorks);
    kitSheet.works = kWorks;
    kitSheet.form = new TFormCreateRatingFinal;
    kitSheet.form->DBLookupComboBox1->setKeyValue(3);
    kitSheet.form->DBLookupListGroup->setKeyValue(1);
    kitSheet.form->show();
    kitSheet.form->initGroup();
    if (kitSheet.form->kit().size() != kTasks) qFatal("the kit's sheet has no kit");
    benchmark::RunSpecifiedBenchmarks(&reporter, "^kits/");
    benchmark::Shutdown();
    auto& m = reporter.medians;
    auto ratio = [&m](const char* what, const std::string& ours, const std::string& theirs,
                      const char* unit, double target) {
        if (!m.count(ours) || !m.count(theirs)) return;
        std::printf(
            "%s, median wall time: %.3f %s against %.3f %s, ratio %.3f (target at most "
            "%.2f)\n",
            what, m[ours], unit, m[theirs], unit, m[ours] / m[theirs], target);
    };
    ratio("List rebuild with 8 tasks (10,000 works) against the list without tasks",
          "kits/list_10000x8/readData", "kits/list_10000/readData", "ms", 1.30);
    ratio("One mark write against one score write (guarded)", "kits/mark_write/grid",
          "kits/score_write/grid", "us", 1.10);

    for (Sheet& sheet : sheets) delete sheet.form;
    delete DataEM;
    mysql_close(cApi);
    mariadb({QStringLiteral("stop"), dbDir()});
    return 0;
}
