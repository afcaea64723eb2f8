#pragma once

#include <QDialog>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "platform/Desktop.h"
#include "platform/Dialogs.h"

// The text of the Error that `work` raises, or an empty text when it raises none.
QString errorOf(const std::function<void()>& work);

// The test MariaDB that CTest's fixture starts: where it listens and how to fill it.
namespace TestDb {

// The server listens on two addresses, each with port 17001 (Internet profile) and 3306 (intranet
// profile); the test settings give the Internet profile host() and the intranet profile host2().
QString host();       // 127.0.0.2
QString host2();      // 127.0.1.2
QString password();   // the password of the login olimp
QString sourceDir();  // the project's source folder
// Whether the server runs db/guard.sql and the program guarded mode (a test of the legacy set runs
// a second time against a legacy server with DbGuard=off).
bool guarded();
// The root certificate of the CA that signed the test server's certificate (the setting DbCaFile).
QString caFile();

// Writes a settings file for the test server into `dir` and points MORVANE_SETTINGS at it.
// `overrides` replaces or adds keys (an empty value removes the key).
QString writeSettings(const QTemporaryDir& dir, const QMap<QString, QString>& overrides = {});

// Runs SQL files against olimp as the server's root (the schema, big fixtures).
void loadFiles(const QStringList& files);
// Runs statements as the server's root (server settings).
void execAsRoot(const QString& statement);
// Drops and creates every table of db/schema.sql.
void resetSchema();
// Ends every expert's session on a guarded server: their accounts' connections killed, the
// accounts dropped.
void endSessions();
// A new connection as the server's root, named `name`, for a test that needs a transaction of
// another session (in any thread: the connection belongs to the thread that opens it).
QSqlDatabase openAsRoot(const QString& name);
// Runs single statements on a connection of its own, as the server's root (fixtures).
void exec(const QString& statement);
void exec(const QStringList& statements);
// Runs one statement with `?` placeholders bound to `values`.
void exec(const QString& statement, const QVariantList& values);
// The first column of the first row of a reading statement.
QVariant scalar(const QString& statement);
// The first row of a reading statement.
QVariantList row(const QString& statement);

// ---- the rows most tests build on, written as the server's root ----
// A field left out takes the value most tests want; a null QVariant writes NULL. A test that
// needs a row of another kind still types it.

// An account of vex_users: an expert of the municipal stage by default.
struct Expert {
    int id = 10;
    QVariant email = QStringLiteral("expert@test.ru");
    QVariant password = QStringLiteral("x");  // what the column holds (a bcrypt hash, or not)
    QVariant surname = QStringLiteral("Иванова");
    QVariant name = QStringLiteral("Елена");
    QVariant patronymic = QStringLiteral("Викторовна");
    QVariant phone = {};
    int area = 2;
    bool active = true;
    int role = 10;  // 10 an expert, 4 a participant
};
void insertExpert(const Expert& expert = {});
// Expert 11 of district 2, Петров Пётр Петрович (blocked@test.ru), whose account is blocked.
Expert blockedExpert(const QVariant& password = QStringLiteral("x"));
// A second expert of a district, Петров Сергей Алексеевич (second@test.ru).
Expert secondExpert(int id, int area);

// A participant (role 4) of `area` with the additional data the score sheet joins (gender 0 a
// girl, 1 a boy; ovz 1: health limitations).
struct Participant {
    int id = 0;
    int area = 2;
    int gender = 0;
    int ovz = 0;
    bool active = true;
};
void insertParticipant(const Participant& participant);

// An olympiad of vex_educationallist with its marking permission (none when `open` is empty).
struct Olympiad {
    int id = 1;
    QString name = QStringLiteral("Математика");
    int subject = 1;
    QVariant prefix = QStringLiteral("MAT");  // PrefixEncrypt
    bool elementary = false;                  // for the 4th grade
    std::optional<bool> open = true;          // levelMunicipal 1 or 0
};
void insertOlympiad(const Olympiad& olympiad = {});
// Opens or closes marking of an olympiad, as the region's administrator does.
void setMarkingOpen(int olympiad, bool open);

// A participant's work (an application) at the municipal stage (level 2).
struct Work {
    int id = 0;
    int participant = 0;
    int olympiad = 1;
    int period = 2;
    int classStudy = 9;
    double result = 0;
    int level = 2;
};
void insertWork(const Work& work);

// Kills the session of the connection named `connection` (the program's: TDataEM's
// connectionName()) as the server's root, the way a server restart or an administrator drops it.
void killSession(const QString& connection);

}  // namespace TestDb

// Whether the test program runs under Wine (which differs from Windows where a test says so).
bool underWine();

// Linux programs the tests read their results with (openpyxl, LibreOffice, the mail server's
// script). A test program for Windows runs under Wine, which starts Linux programs but hands back
// neither their output nor their exit code: there they run through /bin/sh, which writes both into
// files that the test program waits for.
namespace Linux {

// The Linux path of a file of the test program (under Wine, Wine's own conversion).
QString path(const QString& programPath);
// Runs `program` with `arguments` (paths already Linux paths) and returns its standard output;
// a failure or no end within `timeoutMs` ends the test program with the program's error output.
QByteArray run(const QString& program, const QStringList& arguments, int timeoutMs = 60000);

}  // namespace Linux

// Stands in for the screen: records every message box and answers every modal dialog.
class ScreenScript : public Dialogs::Script {
  public:
    struct Box {
        Dialogs::Kind kind;
        QString text;
    };
    using Answer = std::function<int(QDialog&)>;

    ScreenScript();
    ~ScreenScript() override;

    // Answers for the next dialogs, in order; without one a dialog is rejected.
    void answer(const Answer& answer) { answers_ << answer; }
    const QList<Box>& boxes() const { return boxes_; }
    QStringList texts() const;
    QStringList dialogs() const { return dialogs_; }  // objectNames of the dialogs run
    void clear() {
        boxes_.clear();
        dialogs_.clear();
    }
    // Called when a box is shown, with the box; tests use it to look at the screen at that moment.
    std::function<void(const Box&)> onBox;

    void box(Dialogs::Kind kind, const QString& text) override;
    int dialog(QDialog& dialog) override;

  private:
    QList<Box> boxes_;
    QStringList dialogs_;
    QList<Answer> answers_;
};

// Records the desktop's open actions.
class DesktopLog : public Desktop::Recorder {
  public:
    DesktopLog() { Desktop::setRecorder(this); }
    ~DesktopLog() override { Desktop::setRecorder(nullptr); }
    void opened(const QString& target, const QStringList& parameters) override {
        calls << QStringList{target} + parameters;
    }
    QList<QStringList> calls;
};
