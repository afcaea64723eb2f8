#pragma once

#include <QString>
#include <QStringList>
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

// The score sheet's checked write on a list of `GETcreateRaitngFinal`: the score and nothing else,
// over the value the list fetched, and only while marking is open for the work's olympiad. The
// window, the load benchmark and the cluster test all write through it.
void setScoreWrite(Query& list);
