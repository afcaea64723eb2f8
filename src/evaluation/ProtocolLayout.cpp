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
    for (const char* range : {"A1:I1", "A2:B2", "C2:I2", "A3:B3", "C3:I3", "A4:I4", "A6:I6"})
        mergeRange(QString::fromLatin1(range));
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

    select(QStringLiteral("A1:I9"));
    sheet_.bold();
    select(QStringLiteral("A1:I6"));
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
         {std::pair{"A2:B2", HAlign::Right}, std::pair{"A3:B3", HAlign::Right},
          std::pair{"A8:B8", HAlign::Right}, std::pair{"C2:I3", HAlign::General},
          std::pair{"A9:B9", HAlign::Right}}) {
        select(QString::fromLatin1(range));
        sheet_.alignHorizontally(alignment);
    }

    // Lines for the chairman and the members in rows 8 to 28; row 29 stays empty.
    for (row = 8; row <= 28; ++row) {
        mergeRange(cells("C%1:I%1", row));
        sheet_.bottomLine(cells("C%1:I%1", row));
    }
    ++row;

    // The table header.
    write(row, A, QStringLiteral("№ п/п"));
    write(row, B, QStringLiteral("Шифр участника"));
    write(row, C, QStringLiteral("Класс"));
    mergeRange(cells("D%1:F%1", row));
    write(row, D, QStringLiteral("Сумма баллов"));
    mergeRange(cells("G%1:I%1", row));
    write(row, G, QStringLiteral("Примечание"));

    select(cells("A%1:I%1", row));
    sheet_.wrap();
    sheet_.alignHorizontally(HAlign::Center);
    sheet_.alignVertically(VAlign::Center);
    sheet_.bold();
}

void ProtocolLayout::dataPhaseRow(const QString& fio, const QVariant& classStudy,
                                  const QVariant& result) {
    mergeRange(cells("D%1:F%1", row));
    mergeRange(cells("G%1:I%1", row));
    write(row, A, QString::number(row - row1) + QLatin1Char('.'));
    write(row, B, fio);
    writeValue(row, C, classStudy);
    writeValue(row, D, result);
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
constexpr double kDefaultColumnWidth = 8.43;
constexpr double kRowHeight = 16;
constexpr int kColumns = 9;  // A to I

// The print scale that makes the columns one page wide, with a little room to spare.
int scaleToWidth(const std::map<int, double>& widths) {
    double pixels = 0;
    for (int column = 1; column <= kColumns; ++column) {
        const auto found = widths.find(column);
        pixels += int((found != widths.end() ? found->second : kDefaultColumnWidth) * 7 + 5);
    }
    return std::clamp(int(100 * kPrintableWidth / (pixels * 0.75)) - 3, 10, 100);
}

}  // namespace

std::vector<int> ProtocolLayout::pageBreaks(int lastTableRow, int rowsPerPage) {
    const int blockFirst = lastTableRow + kBlockFirst;
    const int end = lastTableRow + kBlockLast;
    std::vector<int> breaks;
    // The first page has the whole heading; later ones start with the repeated header row.
    int pageLast = rowsPerPage;
    while (pageLast < end) {
        if (pageLast >= blockFirst)  // the block would straddle: it starts the next page
            pageLast = blockFirst - 1;
        breaks.push_back(pageLast);
        pageLast += rowsPerPage - 1;
    }
    return breaks;
}

void ProtocolLayout::formattingPhase(const QString& date, const QString& chairman) {
    const int last = row;

    // The whole table: centred, wrapped, in a grid of thin lines.
    select(cells("A%1:I%2", kHeaderRow, last));
    sheet_.alignHorizontally(HAlign::Center);
    sheet_.wrap();
    sheet_.alignVertically(VAlign::Center);
    sheet_.gridLines(cells("A%1:I%2", kHeaderRow, last));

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

    // 21 signature lines, the chairman's first: name and line, then "/" and line.
    row = row + 2;
    row1 = row;
    for (row = row1; row <= row1 + 20; ++row) {
        mergeRange(cells("C%1:F%1", row));
        if (row == row1) {
            write(row, C, chairman);
            sheet_.bold();
        }
        sheet_.bottomLine(cells("C%1:F%1", row));
        mergeRange(cells("G%1:I%1", row));
        sheet_.bottomLine(cells("G%1:I%1", row));
        write(row, G, QStringLiteral("/"));
    }

    PageSetup page;
    page.a4Portrait = true;
    page.scalePercent = scaleToWidth(sheet_.columnWidths());
    page.repeatRow = kHeaderRow;
    page.breaks =
        pageBreaks(last, int(kPrintableHeight / (kRowHeight * page.scalePercent / 100.0)));
    sheet_.setPageSetup(page);
}
