/*
 * Fills and questions the test database, writes the program's settings and stands in for the
 * screen. Single statements share one cached root connection, test-admin; SQL files go through the
 * scripts/mariadb client outside Windows and through that same connection on Windows. The insert
 * helpers turn a struct into bound INSERTs. Environment variables tell where the server's folder,
 * its addresses and the sources are. A failed statement or started program ends the whole test
 * program through qFatal, so callers have no error to check.
 */
#include "TestSupport.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>

#include "data/PasswordCipher.h"
#include "error/Error.h"

using namespace Qt::StringLiterals;

// Only Error is caught; an exception of another type passes on to the caller. An Error with an
// empty text looks the same as no error.
QString errorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const Error& e) {
        return e.text();
    }
    return {};
}

namespace TestDb {
namespace {

QString dbDir() { return qEnvironmentVariable("MORVANE_TEST_DB_DIR"); }

// The root password of the test server, from the client file that scripts/mariadb keeps.
QString rootPassword() {
    QFile f(dbDir() + QStringLiteral("/client.cnf"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no client.cnf in %s (is the mariadb fixture running?)", qPrintable(dbDir()));
    // mid(9) skips the nine characters of "password=", so password=abc gives abc. The first such
    // line wins, whatever section of the file it stands in.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("password=")) return QString::fromUtf8(line.mid(9)).trimmed();
    qFatal("no root password in %s/client.cnf", qPrintable(dbDir()));
}

// Fixtures are written as the server's root through its socket: the login olimp has only the
// workstation's rights.
QSqlDatabase rootConnection(const QString& name) {
    // An open connection is reused; a closed one is set up and opened again under its name,
    // because addDatabase on a name in use would replace the connection and invalidate its
    // handles. The false keeps database() from opening it before the settings below are in place.
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen()) return db;
    }
    QSqlDatabase db = QSqlDatabase::contains(name)
                          ? QSqlDatabase::database(name, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
#ifdef Q_OS_WIN
    // A Windows test program (under Wine) reaches no socket of the Linux server: root comes over
    // verified TLS by the server's name, which the Windows build's fixture lets it do from the
    // loopback addresses only.
    db.setHostName(QStringLiteral("host={%1};ssl-verify-server-cert=1;ssl-ca={%2}")
                       .arg(host(), QDir::toNativeSeparators(caFile())));
    db.setPort(17001);
#else
    // The client library takes the socket only for the host name localhost; a numeric address
    // would make it connect over TCP.
    db.setHostName(QStringLiteral("localhost"));
    db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + dbDir() + QStringLiteral("/sock"));
#endif
    db.setUserName(QStringLiteral("root"));
    db.setPassword(rootPassword());
    db.setDatabaseName(QStringLiteral("olimp"));
    if (!db.open()) qFatal("test database: %s", qPrintable(db.lastError().text()));
    return db;
}

QSqlDatabase adminConnection() { return rootConnection(QStringLiteral("test-admin")); }

}  // namespace

// A name that is already open gives back the same session, so a test that needs a separate
// transaction must choose a name of its own, other than test-admin.
QSqlDatabase openAsRoot(const QString& name) { return rootConnection(name); }

QString host() {
    const QString h = qEnvironmentVariable("MORVANE_TEST_DB_HOST");
    return h.isEmpty() ? QStringLiteral("127.0.0.2") : h;
}

QString host2() {
    const QString h = qEnvironmentVariable("MORVANE_TEST_DB_HOST2");
    return h.isEmpty() ? QStringLiteral("127.0.1.2") : h;
}

QString password() {
    QFile f(dbDir() + QStringLiteral("/olimp.password"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no test database password in %s (is the mariadb fixture running?)",
               qPrintable(dbDir()));
    return QString::fromUtf8(f.readAll()).trimmed();
}

QString sourceDir() { return qEnvironmentVariable("MORVANE_SOURCE_DIR"); }

// An unset variable counts as guarded; only the exact text "off" turns it off.
bool guarded() { return qEnvironmentVariable("MORVANE_TEST_DB_GUARD") != u"off"; }

QString caFile() { return dbDir() + QStringLiteral("/certs/ca.pem"); }

QString writeSettings(const QTemporaryDir& dir, const QMap<QString, QString>& overrides) {
    const qint32 key = 40503;
    QMap<QString, QString> values{
        {QStringLiteral("InternetDbServer"), host()},
        {QStringLiteral("IntranetDbServer"), host2()},
        {QStringLiteral("DbPasswordEnciphered"), PasswordCipher::encipher(password(), key)},
        {QStringLiteral("DbPasswordKey"), QString::number(key)},
        {QStringLiteral("DbCaFile"), caFile()},
        {QStringLiteral("OwnerNotice"), QStringLiteral("© Образовательный центр \"Талвир\", ")},
        {QStringLiteral("WebFileServer"), QStringLiteral("http://127.0.0.1:17002")},
        {QStringLiteral("MakerSiteAddress"), QStringLiteral("https://talvir.example")},
        {QStringLiteral("OwnerLine"), QStringLiteral("© Образовательный центр \"Талвир\"")},
        {QStringLiteral("RegionName"), QStringLiteral("Демонстрационный регион")},
        {QStringLiteral("ReleasePlace"), QStringLiteral("Новоречинск, 2023")},
        {QStringLiteral("UpdaterProgram"), QStringLiteral("morvane-update")},
    };
    // Set before the overrides are applied, so a test can still replace or remove DbGuard.
    if (!guarded()) values[QStringLiteral("DbGuard")] = QStringLiteral("off");
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        if (it.value().isEmpty())
            values.remove(it.key());
        else
            values[it.key()] = it.value();
    }
    const QString path = dir.filePath(QStringLiteral("morvane.ini"));
    // QSettings keeps the keys it finds in an existing file, so without this the keys of an
    // earlier call in the same folder would survive, even those an override now removes.
    QFile::remove(path);
    {
        // The block ends the QSettings object, whose destructor writes the pending values, before
        // the path is handed on.
        QSettings settings(path, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
    }
    // The variable holds for the whole process: a later call redirects every later reader, and the
    // file lasts only as long as `dir`.
    qputenv("MORVANE_SETTINGS", path.toUtf8());
    return path;
}

#ifdef Q_OS_WIN
namespace {

// The statements of an SQL file as the mariadb client reads them: ended by the delimiter, which
// DELIMITER lines change (for the bodies of procedures and triggers).
QStringList statementsOf(const QString& text) {
    // Works line by line and sees a delimiter only at the end of a line, so "SELECT 1; SELECT 2;"
    // on one line stays one statement. After "DELIMITER //" a line "SET x=1;" is only collected,
    // and "END //" completes the statement.
    QStringList statements;
    QString delimiter = QStringLiteral(";");
    QString current;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        // Inside a statement such lines are kept as part of its text, so a comment in a
        // procedure's body reaches the server.
        if (current.trimmed().isEmpty()) {
            // Between statements: comments are no statement, DELIMITER is the client's own.
            if (trimmed.isEmpty() || trimmed.startsWith(u"--"_s)) continue;
            if (trimmed.startsWith(u"DELIMITER "_s, Qt::CaseInsensitive)) {
                delimiter = trimmed.mid(10).trimmed();
                continue;
            }
        }
        current += line + u'\n';
        if (trimmed.endsWith(delimiter)) {
            QString statement = current.trimmed();
            // The delimiter belongs to the client, not to SQL: "END //" is sent as "END ". A
            // delimiter alone on its line with nothing before it yields no statement.
            statement.chop(delimiter.size());
            if (!statement.trimmed().isEmpty()) statements << statement;
            current.clear();
        }
    }
    // A last statement without a delimiter is still run.
    if (!current.trimmed().isEmpty()) statements << current;
    return statements;
}

}  // namespace

// No mariadb client can be started from a Windows program under Wine: the files' statements go
// through the root connection one by one.
void loadFiles(const QStringList& files) {
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
        for (const QString& statement : statementsOf(QString::fromUtf8(file.readAll()))) {
            // All files run in the one admin session, so a session variable set by one statement
            // holds for the following ones and for later exec() calls.
            QSqlQuery q(adminConnection());
            if (!q.exec(statement))
                qFatal("%s: %s\n%s", qPrintable(path), qPrintable(statement.left(400)),
                       qPrintable(q.lastError().text()));
        }
    }
}
#else
void loadFiles(const QStringList& files) {
    QProcess p;
    // The script's output goes straight to the test program's own, so the message below needs to
    // name only the files.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(sourceDir() + QStringLiteral("/scripts/mariadb"),
            QStringList{QStringLiteral("load"), dbDir()} + files);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        qFatal("loading %s failed", qPrintable(files.join(QLatin1Char(' '))));
}
#endif

// The statement travels as a file, so it runs the way the schema does; outside Windows that is a
// separate client session, whose session variables do not reach the admin connection.
void execAsRoot(const QString& statement) {
    QTemporaryFile file;
    if (!file.open()) qFatal("no temporary file for a statement");
    file.write(statement.toUtf8() + ";\n");
    // The file is opened again by its name, outside Windows by another process, so the buffered
    // bytes must be written first. It is deleted when this function returns, after the load.
    file.flush();
    loadFiles({file.fileName()});
}

void resetSchema() {
    // Whether the guard is restored too depends on vex_guard_session being on the server, not on
    // guarded(): without that table the reset ends after the schema.
    loadFiles({sourceDir() + QStringLiteral("/db/schema.sql")});
    // A guarded server: dropping vex_application dropped its triggers, and the record of the
    // scores and failures belongs to the tables that are gone.
    if (scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                              "TABLE_SCHEMA='olimp' AND TABLE_NAME='vex_guard_session'"))
            .toInt() == 0)
        return;
    // The file first: it makes again whatever a test dropped.
    loadFiles({sourceDir() + QStringLiteral("/db/guard.sql")});
    // Sessions end only after guard.sql has run, since this needs the guard's table and procedure
    // in place.
    endSessions();
    // The marks go without their triggers, which would rewrite the works' results.
    exec({QStringLiteral("TRUNCATE TABLE vex_task_mark"),
          QStringLiteral("TRUNCATE TABLE vex_task_kit"),
          QStringLiteral("DELETE FROM vex_score_history"),
          QStringLiteral("DELETE FROM vex_guard_failure"),
          QStringLiteral("DELETE FROM vex_guard_pending")});
}

void endSessions() {
    // Needs a server with the guard's table; without it the SELECT fails and ends the test
    // program.
    QSqlQuery q(adminConnection());
    if (!q.exec(QStringLiteral("SELECT account FROM vex_guard_session")))
        qFatal("sessions: %s", qPrintable(q.lastError().text()));
    // The names are copied out first, so no call runs on the connection while the result is still
    // being read.
    QStringList accounts;
    while (q.next()) accounts << q.value(0).toString();
    for (const QString& account : accounts)
        exec(QStringLiteral("CALL guard_end_session(?)"), {account});
}

void exec(const QString& statement) {
    QSqlQuery q(adminConnection());
    if (!q.exec(statement))
        qFatal("%s\n%s", qPrintable(statement), qPrintable(q.lastError().text()));
}

void exec(const QString& statement, const QVariantList& values) {
    QSqlQuery q(adminConnection());
    // Values are bound by position, so their order must follow the placeholders. A failed prepare
    // is reported below, without running the statement.
    bool ok = q.prepare(statement);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!ok || !q.exec()) qFatal("%s\n%s", qPrintable(statement), qPrintable(q.lastError().text()));
}

void exec(const QStringList& statements) {
    // The list is not wrapped in a transaction: when one statement fails, those before it have
    // already taken effect.
    for (const QString& s : statements) exec(s);
}

QVariant scalar(const QString& statement) {
    QSqlQuery q(adminConnection());
    // An empty result is fatal just like an SQL error, so a row that may be absent is asked for
    // with COUNT(*), as resetSchema() does. A NULL column comes back as a null QVariant.
    if (!q.exec(statement) || !q.next())
        qFatal("%s\n%s", qPrintable(statement), qPrintable(q.lastError().text()));
    return q.value(0);
}

QVariantList row(const QString& statement) {
    QSqlQuery q(adminConnection());
    if (!q.exec(statement) || !q.next())
        qFatal("%s\n%s", qPrintable(statement), qPrintable(q.lastError().text()));
    QVariantList values;
    for (int i = 0; i < q.record().count(); ++i) values << q.value(i);
    return values;
}

void insertExpert(const Expert& e) {
    exec(QStringLiteral("INSERT INTO vex_users (id, email, password, surname, name, patronymic, "
                        "phone, areaID, roleID, isActive) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {e.id, e.email, e.password, e.surname, e.name, e.patronymic, e.phone, e.area, e.role,
          int(e.active)});
}

// Builds the struct only; the row exists once insertExpert() gets it. Fields not named keep
// Expert's defaults, here area 2 and role 10.
Expert blockedExpert(const QVariant& password) {
    return {.id = 11,
            .email = QStringLiteral("blocked@test.ru"),
            .password = password,
            .surname = QStringLiteral("Петров"),
            .name = QStringLiteral("Пётр"),
            .patronymic = QStringLiteral("Петрович"),
            .active = false};
}

// The empty password is written as NULL in place of the default "x", and the account stays active.
Expert secondExpert(int id, int area) {
    return {.id = id,
            .email = QStringLiteral("second@test.ru"),
            .password = {},
            .surname = QStringLiteral("Петров"),
            .name = QStringLiteral("Сергей"),
            .patronymic = QStringLiteral("Алексеевич"),
            .area = area};
}

// Two rows make one participant: the account first, then the additional data that refers to its id
// through usersID.
void insertParticipant(const Participant& p) {
    exec(QStringLiteral("INSERT INTO vex_users (id, areaID, roleID, isActive) VALUES (?, ?, 4, ?)"),
         {p.id, p.area, int(p.active)});
    exec(QStringLiteral("INSERT INTO vex_users4add (usersID, gender, ovz) VALUES (?, ?, ?)"),
         {p.id, p.gender, p.ovz});
}

void insertOlympiad(const Olympiad& o) {
    exec(QStringLiteral("INSERT INTO vex_educationallist (id, nameEdu, ElementarySchool, "
                        "SubjectsID, PrefixEncrypt) VALUES (?, ?, ?, ?, ?)"),
         {o.id, o.name, int(o.elementary), o.subject, o.prefix});
    // `open` has three states: true writes levelMunicipal 1, false writes 0, and an empty value
    // writes no permission row at all.
    if (o.open)
        exec(QStringLiteral(
                 "INSERT INTO vex_permission (educationlListID, levelMunicipal) VALUES (?, ?)"),
             {o.id, int(*o.open)});
}

// Changes an existing permission row only. For an olympiad inserted with an empty `open` it
// matches nothing, and no error is raised.
void setMarkingOpen(int olympiad, bool open) {
    exec(QStringLiteral("UPDATE vex_permission SET levelMunicipal=? WHERE educationlListID=?"),
         {int(open), olympiad});
}

void insertWork(const Work& w) {
    // The values follow the column list, not the struct: the level comes before the class and the
    // result here, but last in Work.
    exec(QStringLiteral("INSERT INTO vex_application (id, userID, educationlListID, periodID, "
                        "levelolimpID, classStudy, result) VALUES (?, ?, ?, ?, ?, ?, ?)"),
         {w.id, w.participant, w.olympiad, w.period, w.level, w.classStudy, w.result});
}

void killSession(const QString& connection) {
    // CONNECTION_ID() answers for the session that asks, so it is asked on the connection to be
    // killed, while KILL runs on the admin connection. The killed side learns of its loss only
    // when it next uses the link.
    QSqlQuery id(QSqlDatabase::database(connection, false));
    if (!id.exec(QStringLiteral("SELECT CONNECTION_ID()")) || !id.next())
        qFatal("no session id on %s: %s", qPrintable(connection),
               qPrintable(id.lastError().text()));
    exec(QStringLiteral("KILL %1").arg(id.value(0).toLongLong()));
}

}  // namespace TestDb

bool underWine() {
#ifdef Q_OS_WIN
    // Wine's ntdll exports this function and that of Windows does not, so finding it is the test.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

#ifdef Q_OS_WIN
namespace Linux {

QString path(const QString& programPath) {
    using Convert = char*(__cdecl*)(const wchar_t*);
    static const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) qFatal("Linux programs are started under Wine only");
    const std::wstring name =
        QDir::toNativeSeparators(QFileInfo(programPath).absoluteFilePath()).toStdWString();
    char* converted = convert(name.c_str());
    if (!converted) qFatal("no Linux path for %s", qPrintable(programPath));
    const QString result = QString::fromUtf8(converted);
    // Wine allocates the converted name on the process heap and leaves freeing it to the caller,
    // so it is copied into `result` first.
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

namespace {

QString shellQuoted(const QString& text) {
    // A single quote cannot stand inside single quotes in the shell, so each one closes the text,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    return u'\'' + QString(text).replace(u"'"_s, u"'\\''"_s) + u'\'';
}

QByteArray contentOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

QByteArray run(const QString& program, const QStringList& arguments, int timeoutMs) {
    QTemporaryDir dir;
    QStringList command{shellQuoted(program)};
    for (const QString& a : arguments) command << shellQuoted(a);
    // The exit code goes into status.part, and mv then gives the file its final name in one step,
    // so the loop below cannot find a status file that is still empty. All values go into one
    // arg() call, so a "%1" inside the command is not taken for a placeholder.
    const QString script =
        u"PATH=/usr/sbin:/usr/bin:/sbin:/bin; export PATH; %1 >%2 2>%3; echo $? >%4.part; "
        "mv %4.part %4"_s.arg(command.join(u' '), shellQuoted(path(dir.filePath(u"out"_s))),
                              shellQuoted(path(dir.filePath(u"err"_s))),
                              shellQuoted(path(dir.filePath(u"status"_s))));
    // The script is one double-quoted argument of the Windows command line, so its own double
    // quotes are escaped. CreateProcessW may write into the line, hence a buffer that can be
    // changed.
    std::wstring line =
        (u"/bin/sh -c \""_s + QString(script).replace(u'"', u"\\\""_s) + u'"').toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        qFatal("cannot start /bin/sh for %s", qPrintable(program));
    // Closing the handles does not stop the process; from here on its end is known only from the
    // status file.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(dir.filePath(u"status"_s))) {
        if (clock.elapsed() > timeoutMs) qFatal("%s did not end", qPrintable(program));
        QThread::msleep(100);
    }
    if (contentOf(dir.filePath(u"status"_s)).trimmed() != "0")
        qFatal("%s failed: %s", qPrintable(program), contentOf(dir.filePath(u"err"_s)).constData());
    return contentOf(dir.filePath(u"out"_s));
}

}  // namespace Linux
#else
namespace Linux {

QString path(const QString& programPath) { return QFileInfo(programPath).absoluteFilePath(); }

QByteArray run(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess p;
    p.start(program, arguments);
    // Three ways to fail: no start or no end in time, a crash, and a nonzero exit code. The crash
    // is checked first because the exit code means nothing after one.
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

}  // namespace Linux
#endif

// Registers itself as the single script that boxes and dialogs go to, and the destructor leaves
// none registered, so only one ScreenScript should live at a time.
ScreenScript::ScreenScript() { Dialogs::setScript(this); }

ScreenScript::~ScreenScript() { Dialogs::setScript(nullptr); }

QStringList ScreenScript::texts() const {
    QStringList out;
    for (const Box& b : boxes_) out << b.text;
    return out;
}

void ScreenScript::box(Dialogs::Kind kind, const QString& text) {
    // Recorded before the callback, so onBox already finds this box in boxes(). The callback gets
    // a reference into the list and must not use it after calling clear().
    boxes_ << Box{kind, text};
    if (onBox) onBox(boxes_.last());
}

int ScreenScript::dialog(QDialog& dialog) {
    // The name is recorded even when no answer is left and the dialog is rejected.
    dialogs_ << dialog.objectName();
    if (answers_.isEmpty()) return QDialog::Rejected;
    // The answer leaves the queue before it runs, so a dialog that it opens in turn takes the next
    // one. Its return value becomes the dialog's result.
    return answers_.takeFirst()(dialog);
}
