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
