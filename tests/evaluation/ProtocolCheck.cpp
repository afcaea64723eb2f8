/*
 * Builds, cell by cell, the sheet a protocol is expected to be and compares it with a sheet read
 * back as JSON. worksOf turns the rows of a query into expected works; compareProtocol lays them
 * out with the protocol's values in an Expected, whose cells and merged ranges must then equal the
 * sheet's. The JSON has to use the same keys, and null for an absent attribute, as Expected::put
 * does. Two helpers name the protocols folder beside the running program and clear it.
 */
#include "ProtocolCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "TestSupport.h"
#include "data/Query.h"

using namespace Qt::StringLiterals;

QString protocolsFolder() { return QCoreApplication::applicationDirPath() + u"/Протоколы"_s; }

// A symbolic link or a plain file standing at the folder's path is removed itself, so what a link
// points to keeps its contents. A folder goes with everything in it, and a missing one is no
// error.
void removeProtocolsFolder() {
    const QFileInfo info(protocolsFolder());
    if (info.isSymLink() || info.isFile())
        QFile::remove(info.filePath());
    else
        QDir(info.filePath()).removeRecursively();
}

// Takes the works in the query's row order, which becomes their numbering in the table. The column
// names are looked up by exact letter case here.
QList<ExpectedWork> worksOf(const Query& list) {
    const int fio = int(list.fieldNames().indexOf(u"fio"_s));
    const int classStudy = int(list.fieldNames().indexOf(u"classStudy"_s));
    const int result = int(list.fieldNames().indexOf(u"result"_s));
    QList<ExpectedWork> works;
    for (int row = 0; row < list.recordCount(); ++row) {
        ExpectedWork w;
        w.fio = list.value(row, fio).toString();
        w.classStudy = list.value(row, classStudy).toInt();
        // A whole score reads back as an integer; a fraction shows as many decimals as its text.
        const double score = list.value(row, result).toDouble();
        const QString text = list.value(row, result).toString();
        w.result = score == int(score) ? QVariant(int(score)) : QVariant(score);
        // The number format follows the text, not the value: "12.50" gives 12.5 with the format
        // "0.00", and "14.0" gives the integer 14 with "0.0". Without a point the work keeps its
        // default format.
        if (text.contains(u'.'))
            w.resultFormat = u"0."_s + QString(text.size() - text.indexOf(u'.') - 1, u'0');
        works << w;
    }
    return works;
}

namespace {

// The look of a cell as the protocol's tables give it.
struct Look {
    bool bold = false;
    QString horizontal;  // empty: general
    bool verticalCentre = false;
    bool wrap = false;
    bool bottom = false;  // a thin line under the cell
    bool grid = false;    // thin lines on every edge
};

// A look from its words: "bold", "center", "right", "vcenter", "wrap", "bottom", "grid".
Look look(const char* words) {
    Look l;
    for (const QString& w : QString::fromLatin1(words).split(u' ', Qt::SkipEmptyParts)) {
        if (w == u"bold"_s)
            l.bold = true;
        else if (w == u"center"_s || w == u"right"_s)
            l.horizontal = w;
        else if (w == u"vcenter"_s)
            l.verticalCentre = true;
        else if (w == u"wrap"_s)
            l.wrap = true;
        else if (w == u"bottom"_s)
            l.bottom = true;
        else if (w == u"grid"_s)
            l.grid = true;
        else
            qFatal("unknown look word %s", qPrintable(w));
    }
    return l;
}

// The expected sheet: cells maps an address such as "B30" to its attributes, and merges lists
// ranges such as "A1:I1". Putting a cell again replaces what was there, so the order of calls
// matters wherever ranges overlap.
class Expected {
  public:
    QJsonObject cells;
    QStringList merges;

    void put(const QString& cell, const QJsonValue& value, const Look& look,
             const QString& format = u"General"_s) {
        auto line = [](bool on) { return on ? QJsonValue(u"thin"_s) : QJsonValue(); };
        QJsonObject c{
            {u"value"_s, value},
            {u"type"_s, value.isString() ? u"s"_s : u"n"_s},
            {u"bold"_s, look.bold},
            {u"horizontal"_s, look.horizontal.isEmpty() ? QJsonValue() : look.horizontal},
            {u"vertical"_s, look.verticalCentre ? QJsonValue(u"center"_s) : QJsonValue()},
            {u"wrap"_s, look.wrap},
            {u"top"_s, line(look.grid)},
            {u"bottom"_s, line(look.grid || look.bottom)},
            {u"left"_s, line(look.grid)},
            {u"right"_s, line(look.grid)},
            {u"format"_s, format},
        };
        cells[cell] = c;
    }
    // A merged range: the text in its upper-left cell, the rest hidden.
    void merged(const QString& first, const QString& last, int row, const QJsonValue& value,
                const Look& look, const QString& format = u"General"_s) {
        const QString range = first + QString::number(row) + u':' + last + QString::number(row);
        merges << range;
        // Columns are single letters and a range lies within one row. Cells after the first carry
        // just the merged mark and a null value, so their look is not compared.
        for (char16_t c = first.at(0).unicode(); c <= last.at(0).unicode(); ++c) {
            const QString cell = QString(QChar(c)) + QString::number(row);
            if (c == first.at(0).unicode())
                put(cell, value, look, format);
            else
                cells[cell] = QJsonObject{{u"merged"_s, true}, {u"value"_s, QJsonValue()}};
        }
    }
    // Cells of a row that nothing reached or that carry only a look.
    void plain(const QString& from, const QString& to, int row, const Look& look = {}) {
        for (char16_t c = from.at(0).unicode(); c <= to.at(0).unicode(); ++c)
            put(QString(QChar(c)) + QString::number(row), QJsonValue(), look);
    }
};

QJsonValue json(const QVariant& v) { return QJsonValue::fromVariant(v); }

}  // namespace

// QCOMPARE and QVERIFY2 return from this function alone on a failure: the rest of the sheet is
// then not compared, while the calling test goes on.
void compareProtocol(const QJsonObject& sheet, const ProtocolValues& p,
                     const QList<ExpectedWork>& works) {
    const int n = int(works.size());
    // L is the table's last row and D the row of the date, with one blank row between. Three works
    // give L = 33 and D = 35; with none, L is the heading row 30 and D is 32.
    const int L = 30 + n;
    const int D = L + 2;
    Expected e;

    // The fixed part.
    const Look title = look("bold center vcenter");
    const Look label = look("bold right vcenter");
    const Look value = look("bold vcenter");
    e.merged(u"A"_s, u"I"_s, 1, u"Муниципальный этап Всероссийской олимпиады школьников "_s, title);
    e.merged(u"A"_s, u"B"_s, 2, u"Год:"_s, label);
    e.merged(u"C"_s, u"I"_s, 2, p.period, value);
    e.merged(u"A"_s, u"B"_s, 3, u"Предмет:"_s, label);
    e.merged(u"C"_s, u"I"_s, 3, p.olympiad, value);
    e.merged(u"A"_s, u"I"_s, 4, p.area, title);
    e.plain(u"A"_s, u"I"_s, 5, title);
    const Look heading = look("bold center vcenter wrap");
    e.merged(u"A"_s, u"I"_s, 6, u"ПРОТОКОЛ ПРОВЕРКИ РЕШЕНИЙ ЗАДАНИЙ"_s, heading);
    e.plain(u"A"_s, u"I"_s, 7, look("bold"));
    e.merged(u"A"_s, u"B"_s, 8, u"Председатель жюри:"_s, look("bold right"));
    e.merged(u"C"_s, u"I"_s, 8, p.chairman, look("bold bottom"));
    e.merged(u"A"_s, u"B"_s, 9, u"Члены жюри:"_s, look("bold right"));
    e.merged(u"C"_s, u"I"_s, 9, QJsonValue(), look("bold bottom"));
    // Nineteen underlined blank lines continue the list of jury members; here A and B stay
    // unmerged, unlike in rows 8 and 9.
    for (int r = 10; r <= 28; ++r) {
        e.plain(u"A"_s, u"B"_s, r);
        e.merged(u"C"_s, u"I"_s, r, QJsonValue(), look("bottom"));
    }
    e.plain(u"A"_s, u"I"_s, 29);

    // The table.
    const Look header = look("bold center vcenter wrap grid");
    e.put(u"A30"_s, u"№ п/п"_s, header);
    e.put(u"B30"_s, u"Шифр участника"_s, header);
    e.put(u"C30"_s, u"Класс"_s, header);
    e.merged(u"D"_s, u"F"_s, 30, u"Сумма баллов"_s, header);
    e.merged(u"G"_s, u"I"_s, 30, u"Примечание"_s, header);
    const Look body = look("center vcenter wrap grid");
    for (int k = 1; k <= n; ++k) {
        const ExpectedWork& w = works[k - 1];
        const int r = 30 + k;
        // The number is text because of its point, "1." for the first work, so the cell's type is
        // "s".
        e.put(u"A%1"_s.arg(r), u"%1."_s.arg(k), body);
        // A work without a code is expected as an empty cell, not as one holding an empty string.
        e.put(u"B%1"_s.arg(r), w.fio.isEmpty() ? QJsonValue() : QJsonValue(w.fio), body);
        e.put(u"C%1"_s.arg(r), json(w.classStudy), body);
        e.merged(u"D"_s, u"F"_s, r, json(w.result), body, w.resultFormat);
        e.merged(u"G"_s, u"I"_s, r, QJsonValue(), body);
    }
    e.plain(u"A"_s, u"I"_s, L + 1);

    // The date and the signature block.
    const Look sign = look("bold right");
    e.put(u"A%1"_s.arg(D), QJsonValue(), sign);
    e.put(u"B%1"_s.arg(D), u"Дата: "_s + p.date, sign);
    e.plain(u"C"_s, u"I"_s, D);
    e.merged(u"A"_s, u"B"_s, D + 1, u"Подпись:"_s, sign);
    e.plain(u"C"_s, u"I"_s, D + 1);
    e.merged(u"A"_s, u"B"_s, D + 2, u"Председатель жюри: "_s, sign);
    e.merged(u"A"_s, u"B"_s, D + 3, u"Члены жюри: "_s, sign);
    e.plain(u"A"_s, u"B"_s, D + 4, sign);
    // Twenty-one signature lines, the first for the chairman. Columns A and B of the first three
    // were filled above, so blanks start after D + 4 and do not overwrite the labels.
    for (int r = D + 2; r <= D + 22; ++r) {
        if (r > D + 4) e.plain(u"A"_s, u"B"_s, r);
        if (r == D + 2)
            e.merged(u"C"_s, u"F"_s, r, p.chairman, look("bold bottom"));
        else
            e.merged(u"C"_s, u"F"_s, r, QJsonValue(), look("bottom"));
        e.merged(u"G"_s, u"I"_s, r, u"/"_s, look("bottom"));
    }

    // The last signature line ends the sheet: with three works that is row 57. Column 9 is I.
    QCOMPARE(sheet[u"max_row"_s].toInt(), D + 22);
    QCOMPARE(sheet[u"max_column"_s].toInt(), 9);
    QStringList merges;
    for (const QJsonValue& m : sheet[u"merges"_s].toArray()) merges << m.toString();
    // Sorting is by characters, not by row number, so "C10:I10" comes before "C2:I2". The sheet's
    // own list is compared as it comes and must already be in this order.
    e.merges.sort();
    QCOMPARE(merges, e.merges);
    const QJsonObject widths = sheet[u"widths"_s].toObject();
    QCOMPARE(widths.keys(), (QStringList{u"A"_s, u"B"_s}));
    // A width of w characters is stored as w plus the cell padding, as spreadsheets store it.
    QCOMPARE(widths[u"A"_s].toDouble(), 15.7109375);
    QCOMPARE(widths[u"B"_s].toDouble(), 20.7109375);

    const QJsonObject cells = sheet[u"cells"_s].toObject();
    // Equal counts catch cells that the sheet has beyond the expected ones, which the loop below
    // would not visit.
    QCOMPARE(cells.size(), e.cells.size());
    for (auto it = e.cells.begin(); it != e.cells.end(); ++it) {
        // A cell missing from the sheet reads as an empty object and so fails the comparison, with
        // both sides printed under its address.
        const QJsonObject actual = cells[it.key()].toObject();
        const QJsonObject expected = it.value().toObject();
        QVERIFY2(
            actual == expected,
            qPrintable(it.key() + u"\n  read:     "_s +
                       QString::fromUtf8(QJsonDocument(actual).toJson(QJsonDocument::Compact)) +
                       u"\n  expected: "_s +
                       QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Compact))));
    }
}
