#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include "XlsxReadBack.h"

// Reading an exported protocol back with openpyxl and holding it against the protocol as its
// description draws it, cell by cell.

// The protocols' folder beside the test program, and its removal (a link or a file of that name
// included; a link's target stays).
QString protocolsFolder();
void removeProtocolsFolder();

struct ProtocolValues {
    QString period;
    QString olympiad;
    QString area;
    QString chairman;
    QString date;
};

// One work as it must read back: the code as text, the class and the score as numbers (or texts
// when they are not numbers), and the number format the score is shown with.
struct ExpectedWork {
    QString fio;
    QVariant classStudy;
    QVariant result;
    QString resultFormat = QStringLiteral("General");
};

class Query;
// The works of the list as the protocol must show them, in the list's order.
QList<ExpectedWork> worksOf(const Query& list);

// Compares every cell of A1:I(last signature row), the merged ranges, the used size and the widths
// of columns A and B; a difference fails the running test with the cell named.
void compareProtocol(const QJsonObject& sheet, const ProtocolValues& values,
                     const QList<ExpectedWork>& works);
