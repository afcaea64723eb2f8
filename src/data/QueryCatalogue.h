#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "data/Query.h"

// The fixed statements of the data module: name, text lines and declared parameters.
struct ParamDef {
    QString name;
    FieldType type;
    int maxLength = 0;  // texts only; 0 means no limit
};

struct QueryDef {
    QString name;
    QStringList lines;
    QVector<ParamDef> params;
};

const QVector<QueryDef>& queryCatalogue();

// The statement of `def` on a server with db/guard.sql (guarded mode): the expert's own rows are
// read and written through the server's views of them, the same statements otherwise.
QStringList guardedLines(const QueryDef& def);

// A statement that a command runs once on a query of its own (`TDataEM::ownQuery`): its text and
// its parameters, each declared as the catalogue declares them and with the value it is bound to.
// The builders below make them; only integers of the program's own enter a text, what the user
// typed is always a parameter.
struct BoundParam {
    ParamDef def;
    QVariant value;
};
struct Statement {
    QStringList lines;
    QVector<BoundParam> params;
};

// Gives `q` the text of `statement`, and binds each parameter as its declaration says.
void setStatement(Query& q, const Statement& statement);

// The active expert (role 10) whose login is `login`: `id` and `email`, the lowest id first. Legacy
// mode only (guarded, the server keeps the e-mail addresses).
Statement activeExpertStatement(const QString& login);
// The menu items of the experts' role with their permission: `MenuItem`, `permission`.
Statement menuPermissionStatement();
// The version of the program published for the experts: `Version`.
Statement storedVersionStatement();
// Makes the signed-in expert's row of additional data in the municipal area `area`; guarded, the
// server makes it for the expert its session is bound to.
Statement additionalRowStatement(bool guarded, int userID, int area);
// The expert's subject areas as the list `subjects`, in the active period.
Statement subjectsInsertStatement(int userID, const QList<int>& subjects);
// The statements that replace the expert's subject areas with `subjects`, in one transaction:
// guarded the server's procedure, otherwise the delete and the insert.
QVector<Statement> subjectsSaveStatements(bool guarded, int userID, const QList<int>& subjects);

// The largest score an expert may type: anything above is a key held down, never a score. The
// workstation refuses it before the round trip; db/guard.sql refuses it too (tst_guard holds the
// two together).
constexpr double kMaxScore = 1000;

// What an expert reads when marking of an olympiad is closed: the workstation says it when the
// sheet opens, db/guard.sql refuses a write with it (`guard_marking_closed`; tst_guard holds the
// two together), and the workstation knows the refusal by it.
QString markingClosedText();

// The score sheet's checked write on a list of `GETcreateRaitngFinal`: the score and nothing else,
// over the value the list fetched, and only while marking is open for the work's olympiad. The
// window, the load benchmark and the cluster test all write through it. A session account of a
// guarded server (`guarded`) writes through the view of its district's works.
void setScoreWrite(Query& list, bool guarded);

// The works as a statement of a guarded server names them: the view of the session's district.
QString worksTable(bool guarded);
// The task marks a session reads and writes: on a guarded server the view of the expert's
// district, never the table.
QString marksTable(bool guarded);
// The works with their marks, a row per mark and a work without marks once (its `taskNo` and
// `mark` NULL): the list of a sheet with a kit reads it in one pass over the works. Kits exist on
// a guarded server only (readKit): the view of the expert's district.
QString workMarksTable();
