#include "evaluation/ProtocolLayout.h"

#include <algorithm>

#include "data/NumberFormat.h"
#include "spreadsheet/Workbook.h"

namespace {

// Columns of the sheet by letter.
constexpr int A = 1, B = 2, C = 3, D = 4, G = 7;

// A range text with the row numbers filled in: cells("C%1:I%1", row).
QString cells(const char* pattern, int r) { return QString::fromLatin1(pattern).arg(r); }
QString cells(const char* pattern, int r1, int r2) {
    return QString::fromLatin1(pattern).arg(r1).arg(r2);
}

}  // namespace

QString ProtocolLayout::span(int firstColumn, int r) const {
    return QStringLiteral("%1%3:%2%3")
        .arg(columnName(firstColumn), columnName(lastColumn()), QString::number(r));
}

void ProtocolLayout::write(int r, int column, const QString& text) {
    sheet_.writeText(r, column, text);
}

void ProtocolLayout::writeValue(int r, int column, const QVariant& value) {
    if (value.isNull()) {
        write(r, column, QString());
        return;
    }
    int decimals = 0;
    std::optional<double> number;
    if (NumberFormat::kindOf(value) == NumberFormat::Kind::Text) {
        number = NumberFormat::plainNumber(value.toString(), &decimals);
    } else {
        number = value.toDouble();
        decimals = NumberFormat::decimals(*number);
    }
    if (!number) {
        write(r, column, value.toString());
        return;
    }
    sheet_.writeNumber(r, column, *number, decimals > 0 ? decimals : -1);
}

void ProtocolLayout::select(const QString& range) { sheet_.select(range); }

void ProtocolLayout::mergeRange(const QString& range) {
    sheet_.select(range);
    sheet_.merge();
}

void ProtocolLayout::headingPhase(const std::function<QString()>& periodName,
                                  const QString& olympiadName,
                                  const std::function<QString()>& areaName,
                                  const QString& chairman) {
    // Title rows merged, the protocol's name wrapped and centred.
    const QString last = columnName(lastColumn());
    for (const QString& range : {span(A, 1), QStringLiteral("A2:B2"), span(C, 2),
                                 QStringLiteral("A3:B3"), span(C, 3), span(A, 4), span(A, 6)})
        mergeRange(range);
    sheet_.wrap();
    sheet_.alignHorizontally(HAlign::Center);
    sheet_.alignVertically(VAlign::Center);

    write(1, A, QStringLiteral("Муниципальный этап Всероссийской олимпиады школьников "));
    write(2, A, QStringLiteral("Год:"));
    write(2, C, periodName());
    write(3, A, QStringLiteral("Предмет:"));
    write(3, C, olympiadName);
    write(4, A, areaName());
    write(6, A, QStringLiteral("ПРОТОКОЛ ПРОВЕРКИ РЕШЕНИЙ ЗАДАНИЙ"));

    select(QStringLiteral("A1:") + last + QStringLiteral("9"));
    sheet_.bold();
    select(QStringLiteral("A1:") + last + QStringLiteral("6"));
    sheet_.alignHorizontally(HAlign::Center);
    sheet_.alignVertically(VAlign::Center);

    // The jury block.
    mergeRange(QStringLiteral("A8:B8"));
    write(8, A, QStringLiteral("Председатель жюри:"));
    write(8, C, chairman);
    mergeRange(QStringLiteral("A9:B9"));
    write(9, A, QStringLiteral("Члены жюри:"));

    sheet_.setColumnWidth(1, 15);
    sheet_.setColumnWidth(2, 20);

    for (const auto& [range, alignment] :
         {std::pair{QStringLiteral("A2:B2"), HAlign::Right},
          std::pair{QStringLiteral("A3:B3"), HAlign::Right},
          std::pair{QStringLiteral("A8:B8"), HAlign::Right},
          std::pair{QStringLiteral("C2:") + last + QStringLiteral("3"), HAlign::General},
          std::pair{QStringLiteral("A9:B9"), HAlign::Right}}) {
        select(range);
        sheet_.alignHorizontally(alignment);
    }

    // Lines for the chairman and the members in rows 8 to 28; row 29 stays empty.
    for (row = 8; row <= 28; ++row) {
        mergeRange(span(C, row));
        sheet_.bottomLine(span(C, row));
    }
    ++row;

    // The table header: the tasks by number before the sum.
    const int sum = D + int(maxima_.size());
    write(row, A, QStringLiteral("№ п/п"));
    write(row, B, QStringLiteral("Шифр участника"));
    write(row, C, QStringLiteral("Класс"));
    for (qsizetype task = 0; task < maxima_.size(); ++task) {
        sheet_.setColumnWidth(D + int(task), 6);
        sheet_.writeNumber(row, D + int(task), double(task + 1));
    }
    mergeRange(QStringLiteral("%1%3:%2%3").arg(columnName(sum), columnName(sum + 2)).arg(row));
    write(row, sum, QStringLiteral("Сумма баллов"));
    mergeRange(span(sum + 3, row));
    write(row, sum + 3, QStringLiteral("Примечание"));

    select(span(A, row));
    sheet_.wrap();
    sheet_.alignHorizontally(HAlign::Center);
    sheet_.alignVertically(VAlign::Center);
    sheet_.bold();
    if (!maxima_.isEmpty()) writeMaximaRow();
}

// Under the header: each task's maximum and the most a work can score.
void ProtocolLayout::writeMaximaRow() {
    ++row;
    const int sum = D + int(maxima_.size());
    double total = 0;
    mergeRange(QStringLiteral("A%1:C%1").arg(row));
    write(row, A, QStringLiteral("Максимальный балл"));
    for (qsizetype task = 0; task < maxima_.size(); ++task) {
        writeValue(row, D + int(task), maxima_.at(task));
        total += maxima_.at(task);
    }
    mergeRange(QStringLiteral("%1%3:%2%3").arg(columnName(sum), columnName(sum + 2)).arg(row));
    writeValue(row, sum, total);
    mergeRange(span(sum + 3, row));
    select(span(A, row));
    sheet_.bold();
}

void ProtocolLayout::dataPhaseRow(const QString& fio, const QVariant& classStudy,
                                  const QVariant& result, const QVariantList& marks) {
    const int sum = D + int(maxima_.size());
    mergeRange(QStringLiteral("%1%3:%2%3").arg(columnName(sum), columnName(sum + 2)).arg(row));
    mergeRange(span(sum + 3, row));
    write(row, A, QString::number(row - row1) + QLatin1Char('.'));
    write(row, B, fio);
    writeValue(row, C, classStudy);
    for (qsizetype task = 0; task < maxima_.size(); ++task)
        writeValue(row, D + int(task), marks.value(task));
    writeValue(row, sum, result);
}

namespace {

// The date line and the signature block below the table: an empty row, the date, "Подпись:" and
// the 21 signature lines.
constexpr int kBlockFirst = 2, kBlockLast = 24;

// Paper and the sheet's measures, in points. A4 less the margins the workbook keeps by default
// (0,7" left and right, 0,75" top and bottom). Column widths in characters become pixels as
// spreadsheet applications count them for their default font (7 pixels a character and 5 of
// padding), a pixel being 0,75 pt. Rows are reckoned at 16 pt, a little above the default 15 pt,
// so that a page never holds fewer rows than the breaks assume.
constexpr double kPrintableWidth = 595.28 - 2 * 0.7 * 72;
constexpr double kPrintableHeight = 841.89 - 2 * 0.75 * 72;
// The same turned (landscape).
constexpr double kLandscapeWidth = 841.89 - 2 * 0.7 * 72;
constexpr double kLandscapeHeight = 595.28 - 2 * 0.75 * 72;
// Below this scale a portrait page is too small to read: the page turns.
constexpr int kSmallestPortraitScale = 80;
constexpr double kDefaultColumnWidth = 8.43;
constexpr double kRowHeight = 16;
// The print scale that makes the columns 1 to `columns` one page of `width` points wide, with a
// little room to spare.
int scaleToWidth(const std::map<int, double>& widths, int columns, double width) {
    double pixels = 0;
    for (int column = 1; column <= columns; ++column) {
        const auto found = widths.find(column);
        pixels += int((found != widths.end() ? found->second : kDefaultColumnWidth) * 7 + 5);
    }
    return std::clamp(int(100 * width / (pixels * 0.75)) - 3, 10, 100);
}

}  // namespace

std::vector<int> ProtocolLayout::pageBreaks(int lastTableRow, int rowsPerPage, int headerRows) {
    const int blockFirst = lastTableRow + kBlockFirst;
    const int end = lastTableRow + kBlockLast;
    std::vector<int> breaks;
    // The first page has the whole heading; later ones start with the repeated header row.
    int pageLast = rowsPerPage;
    // A first page too short for the header rows and a work (a turned page) holds the heading
    // alone: the table starts the next page, header rows and all.
    if (pageLast <= kHeaderRow + headerRows) pageLast = kHeaderRow - 1;
    while (pageLast < end) {
        if (pageLast >= blockFirst)  // the block would straddle: it starts the next page
            pageLast = blockFirst - 1;
        breaks.push_back(pageLast);
        pageLast += rowsPerPage - headerRows;
    }
    return breaks;
}

void ProtocolLayout::formattingPhase(const QString& date, const QString& chairman) {
    const int last = row;

    // The whole table: centred, wrapped, in a grid of thin lines.
    const QString table =
        QStringLiteral("A%1:%2%3").arg(kHeaderRow).arg(columnName(lastColumn())).arg(last);
    select(table);
    sheet_.alignHorizontally(HAlign::Center);
    sheet_.wrap();
    sheet_.alignVertically(VAlign::Center);
    sheet_.gridLines(table);

    // The date below an empty row, then the signature block.
    row = last + 2;
    write(row, B, QStringLiteral("Дата: ") + date);
    mergeRange(cells("A%1:B%1", row + 1));
    write(row + 1, A, QStringLiteral("Подпись:"));
    mergeRange(cells("A%1:B%1", row + 2));
    write(row + 2, A, QStringLiteral("Председатель жюри: "));
    mergeRange(cells("A%1:B%1", row + 3));
    write(row + 3, A, QStringLiteral("Члены жюри: "));
    select(cells("A%1:B%2", row, row + 4));
    sheet_.alignHorizontally(HAlign::Right);
    sheet_.bold();

    // 21 signature lines, the chairman's first: name and line, then "/" and line (the last three
    // columns).
    const int slash = lastColumn() - 2;
    const QString name = QStringLiteral("C%1:") + columnName(slash - 1) + QStringLiteral("%1");
    row = row + 2;
    row1 = row;
    for (row = row1; row <= row1 + 20; ++row) {
        mergeRange(name.arg(row));
        if (row == row1) {
            write(row, C, chairman);
            sheet_.bold();
        }
        sheet_.bottomLine(name.arg(row));
        mergeRange(span(slash, row));
        sheet_.bottomLine(span(slash, row));
        write(row, slash, QStringLiteral("/"));
    }

    PageSetup page;
    page.a4Portrait = true;
    page.scalePercent = scaleToWidth(sheet_.columnWidths(), lastColumn(), kPrintableWidth);
    double height = kPrintableHeight;
    if (page.scalePercent < kSmallestPortraitScale) {
        page.landscape = true;
        page.scalePercent = scaleToWidth(sheet_.columnWidths(), lastColumn(), kLandscapeWidth);
        height = kLandscapeHeight;
    }
    const int headerRows = maxima_.isEmpty() ? 1 : 2;
    page.repeatRow = kHeaderRow;
    if (headerRows > 1) page.repeatLastRow = kHeaderRow + 1;
    page.breaks =
        pageBreaks(last, int(height / (kRowHeight * page.scalePercent / 100.0)), headerRows);
    sheet_.setPageSetup(page);
}
