// The live score sheet on a list of 10,000 works: what one refresh costs the window's thread (the
// question built, the answer compared with the rows and the changed ones taken), and the refresh
// as the reader's thread sees it (its statements, wall time), when nothing changed and when 100
// works changed since the last look. Printed: median and 99th percentile of each, in ms; target
// for the window's thread with nothing changed: at most 2 ms.
// It starts a private MariaDB of its own (scripts/mariadb, 127.0.0.42 unless MORVANE_BENCH_DB_HOST
// says otherwise), fills it, and stops it at the end.
//   scripts/bench live [REFRESHES]
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchServer.h"
#include "data/ADataEM.h"
#include "data/PasswordCipher.h"
#include "dbcontrols/DBLookupComboBox.h"
#include "evaluation/LiveRefresh.h"
#include "evaluation/UnitCreateRatingFinal.h"
#include "platform/Dialogs.h"

namespace {

constexpr int kWorks = 10000;
constexpr int kChanged = 100;

QString dbHost() {
    const QString h = qEnvironmentVariable("MORVANE_BENCH_DB_HOST");
    return h.isEmpty() ? QStringLiteral("127.0.0.42") : h;
}
QString dbDir() { return QStringLiteral(MORVANE_BENCH_BUILD_DIR "/benchlive"); }

QString password() { return serverPassword(dbDir()); }

// Statements as the server's root, through a file.
void asRoot(const std::string& statements) {
    QTemporaryFile file;
    if (!file.open()) qFatal("no file for the statements");
    file.write(statements.data(), qint64(statements.size()));
    file.flush();
    mariadb({QStringLiteral("load"), dbDir(), file.fileName()});
}

// 10,000 works of one olympiad in area 1, classes 5 to 11, about half of them marked.
void fill() {
    std::string sql =
        "INSERT INTO vex_periods (id, name, active) VALUES (1, '2026/2027', 1);\n"
        "INSERT INTO vex_educationallist (id, nameEdu, ElementarySchool, SubjectsID, "
        "PrefixEncrypt) VALUES (1, 'Математика', 0, 1, 'MAT');\n"
        "INSERT INTO vex_permission (educationlListID, levelMunicipal) VALUES (1, 1);\n";
    for (int start = 0; start < kWorks; start += 1000) {
        std::string users =
            "INSERT INTO vex_users (id, email, surname, name, areaID, roleID, "
            "isActive) VALUES ";
        std::string more = "INSERT INTO vex_users4add (usersID, gender, ovz) VALUES ";
        std::string works =
            "INSERT INTO vex_application (id, userID, educationlListID, periodID, "
            "levelolimpID, classStudy, result) VALUES ";
        for (int i = start; i < start + 1000; ++i) {
            const std::string id = std::to_string(100 + i), sep = i > start ? "," : "";
            users += sep + "(" + id + ",'p" + id + "@bench','S','N',1,4,1)";
            more += sep + "(" + id + "," + std::to_string(i % 2) + ",0)";
            works += sep + "(" + std::to_string(i + 1) + "," + id + ",1,1,2," +
                     std::to_string(5 + i % 7) + "," +
                     (i % 2 ? std::to_string(i % 40) + ".5" : "0") + ")";
        }
        sql += users + ";\n" + more + ";\n" + works + ";\n";
    }
    asRoot(sql);
}

struct Figures {
    std::vector<double> gui;     // ms of the window's thread
    std::vector<double> reader;  // ms of the reader's thread
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void print(const char* what, const Figures& f) {
    std::printf(
        "%-44s window's thread median %.3f ms, p99 %.3f ms; reader median %.2f ms, "
        "p99 %.2f ms\n",
        what, percentile(f.gui, 0.5), percentile(f.gui, 0.99), percentile(f.reader, 0.5),
        percentile(f.reader, 0.99));
}

// One refresh of `live` with its reader's work done by `reader` on this thread, each side timed.
void refresh(LiveRefresh& live, LiveReader& reader, Figures& f) {
    QElapsedTimer clock;
    clock.start();
    const LiveRequest request = live.question();
    qint64 gui = clock.nsecsElapsed();
    clock.restart();
    const LiveAnswer answer = reader.read(request);
    f.reader.push_back(double(clock.nsecsElapsed()) / 1e6);
    if (!answer.lost.isEmpty()) qFatal("%s", qPrintable(answer.lost));
    clock.restart();
    live.take(answer);
    gui += clock.nsecsElapsed();
    f.gui.push_back(double(gui) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int refreshes = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
    NoBoxes noBoxes;
    Dialogs::setScript(&noBoxes);

    mariadb({QStringLiteral("start"), dbDir(), dbHost(), QStringLiteral("17001")});
    mariadb({QStringLiteral("load"), dbDir(), QStringLiteral(MORVANE_SOURCE_DIR "/db/schema.sql")});
    fill();

    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("morvane.ini"));
    {
        const qint32 key = 4242;
        QSettings ini(settings, QSettings::IniFormat);
        ini.setValue(QStringLiteral("InternetDbServer"), dbHost());
        ini.setValue(QStringLiteral("IntranetDbServer"), dbHost());
        ini.setValue(QStringLiteral("DbPasswordEnciphered"),
                     PasswordCipher::encipher(password(), key));
        ini.setValue(QStringLiteral("DbPasswordKey"), QString::number(key));
        ini.setValue(QStringLiteral("DbCaFile"), dbDir() + QStringLiteral("/certs/ca.pem"));
        // The benchmark drives the refreshes itself.
        ini.setValue(QStringLiteral("LiveRefreshSeconds"), QStringLiteral("0"));
    }
    qputenv("MORVANE_SETTINGS", settings.toUtf8());
    DataEM = new TDataEM;
    DataEM->DataModuleCreate();
    DataEM->userID = 10;
    DataEM->areaID = 1;
    auto* form = new TFormCreateRatingFinal;
    form->DBLookupComboBox1->setKeyValue(1);
    for (int n = 1; n <= 11; ++n) form->classBox(n)->setChecked(true);
    form->show();
    form->readData();
    if (form->GETcreateRaitngFinal->recordCount() != kWorks) qFatal("the list is not whole");
    LiveRefresh& live = *form->live();
    LiveReader reader(QStringLiteral("bench-live"));
    refresh(live, reader, *new Figures);  // the first look: the jury's count, the baseline

    Figures still;
    for (int i = 0; i < refreshes; ++i) refresh(live, reader, still);
    Figures changed;
    for (int i = 0; i < std::max(10, refreshes / 10); ++i) {
        // Another expert changes 100 works of the list meanwhile.
        asRoot("UPDATE vex_application SET result=result+1 WHERE id % 100 = 7;\n");
        refresh(live, reader, changed);
    }
    std::printf("Live refresh of a 10,000-work list (fingerprint: no history on this server)\n");
    print("nothing changed:", still);
    print("100 works changed:", changed);
    std::printf("ratio %.2f (window's thread, nothing changed, median, against the 2 ms target)\n",
                percentile(still.gui, 0.5) / 2.0);

    delete form;
    delete DataEM;
    mariadb({QStringLiteral("stop"), dbDir()});
    return 0;
}
