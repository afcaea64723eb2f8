/*
 * Builds a one-sheet workbook in memory and writes it as .xlsx through libxlsxwriter. Cells hold
 * only small indexes: texts go to an append-only pool, looks to a table of distinct looks, merged
 * areas to a list in which replaced areas are marked dead. Writing, merging and restyling all
 * reach cells through `at`, which grows the sheet on demand, while reading never grows it. Saving
 * switches the thread to C-locale numbers, then sends widths, page setup, merges and cells to the
 * library in that order, because cells must overwrite what the merges put down. The file is
 * complete only after the final close.
 */
#include "spreadsheet/Workbook.h"

#include <locale.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "error/Error.h"

namespace {

// The size of a sheet in the .xlsx format.
constexpr int kMaxRow = 1048576;
constexpr int kMaxColumn = 16384;

void checkCell(int row, int column) {
    if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn)
        throw Error(
            QStringLiteral("Ячейки в строке %1, столбце %2 нет на листе.").arg(row).arg(column));
}

// Reads a cell's column letters and row digits ("AB12") from `text` at `i`, moving `i` past them.
bool readCell(QStringView text, qsizetype& i, int& row, int& column) {
    // Letters are digits 1 to 26 in base 26, so "AB" is 1 * 26 + 2 = 28. Three letters at most
    // keep the number small ("ZZZ" is 18278); whether the cell lies on the sheet is for the caller
    // to check.
    column = 0;
    int letters = 0;
    for (; i < text.size() && text[i] >= u'A' && text[i] <= u'Z' && letters < 3; ++i, ++letters)
        column = column * 26 + (text[i].unicode() - u'A' + 1);
    // The first digit must be 1 to 9, which turns away row 0 and leading zeros.
    if (letters == 0 || i >= text.size() || text[i] < u'1' || text[i] > u'9') return false;
    qint64 r = 0;
    // Eight digits always fit an int. A ninth stays unread, and the caller then fails on the
    // leftover character.
    for (int digits = 0; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < 8;
         ++i, ++digits)
        r = r * 10 + (text[i].unicode() - u'0');
    row = int(r);
    return true;
}

}  // namespace

// ---- CellRange ---------------------------------------------------------------------------------

QString columnName(int column) {
    // There is no digit for zero, so 1 is taken off before each division: 28 gives 27 % 26 = 1,
    // "B", then 27 / 26 = 1, "A", together "AB". Zero or a negative number gives an empty name.
    QString name;
    for (; column > 0; column = (column - 1) / 26)
        name.prepend(QChar(char16_t(u'A' + (column - 1) % 26)));
    return name;
}

// Accepts one cell or two opposite corners in any order. Lower-case letters, blanks and trailing
// characters make it throw.
CellRange CellRange::parse(const QString& text) {
    CellRange r;
    qsizetype i = 0;
    bool ok = readCell(text, i, r.firstRow, r.firstColumn);
    // A single cell is a range whose corners are equal; the second corner is overwritten only when
    // a colon follows.
    r.lastRow = r.firstRow;
    r.lastColumn = r.firstColumn;
    if (ok && i < text.size())
        ok = text[i++] == u':' && readCell(text, i, r.lastRow, r.lastColumn) && i == text.size();
    if (!ok) throw Error(QStringLiteral("«%1» не является диапазоном ячеек.").arg(text));
    // Rows and columns are ordered separately, so "I2:C5" becomes C2:I5. After that only the last
    // row and column need checking against the sheet's size.
    if (r.firstRow > r.lastRow) std::swap(r.firstRow, r.lastRow);
    if (r.firstColumn > r.lastColumn) std::swap(r.firstColumn, r.lastColumn);
    if (r.lastRow > kMaxRow || r.lastColumn > kMaxColumn)
        throw Error(QStringLiteral("Диапазон «%1» выходит за границы листа.").arg(text));
    return r;
}

QString CellRange::text() const {
    const QString first = columnName(firstColumn) + QString::number(firstRow);
    if (isSingleCell()) return first;
    return first + QLatin1Char(':') + columnName(lastColumn) + QString::number(lastRow);
}

// ---- Worksheet ---------------------------------------------------------------------------------

Worksheet::Worksheet() : name_(QStringLiteral("Лист1")) { lookIndex(CellLook{}); }

// Creates whatever is missing up to the cell: on an empty sheet, row 5, column 3 makes four rows
// without cells and a fifth with three. The reference holds only until the same row grows again.
Cell& Worksheet::at(int row, int column) {
    checkCell(row, column);
    if (int(rows_.size()) < row) rows_.resize(row);
    std::vector<Cell>& cells = rows_[row - 1];
    if (int(cells.size()) < column) {
        // A table's rows are alike: a new row takes room for as many cells as the row above.
        if (cells.capacity() == 0 && row > 1)
            cells.reserve(std::max(rows_[row - 2].size(), size_t(column)));
        // The cells to the left come into being along with the wanted one, as empty cells with the
        // plain look.
        cells.resize(column);
    }
    return cells[column - 1];
}

// Looks without creating, so callers must expect nullptr beyond the end of a row or of the sheet.
// The pointer is good until that row grows.
const Cell* Worksheet::cell(int row, int column) const {
    if (row < 1 || row > int(rows_.size())) return nullptr;
    const std::vector<Cell>& cells = rows_[row - 1];
    return column >= 1 && column <= int(cells.size()) ? &cells[column - 1] : nullptr;
}

// The check for writing a value: a cell covered by a merged area is accepted only if it is the
// area's upper-left one. A cell's merge index names a live area, since `merge` renumbers every
// cell of the areas it absorbs.
Cell& Worksheet::valueCell(int row, int column) {
    Cell& c = at(row, column);
    if (c.merge >= 0) {
        const CellRange& area = mergeAreas_[c.merge];
        if (area.firstRow != row || area.firstColumn != column)
            throw Error(QStringLiteral("Ячейка %1 входит в объединённую область %2: значение "
                                       "пишется в её левую верхнюю ячейку.")
                            .arg(CellRange{row, column, row, column}.text(), area.text()));
    }
    return c;
}

// Starts are kept in 32 bits to hold a Cell at 16 bytes, so the pool must stay within that range.
// The check comes before any change, and a text that does not fit leaves the pool as it was.
std::uint32_t Worksheet::keepText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    constexpr size_t kMost = std::numeric_limits<std::uint32_t>::max();
    if (textPool_.size() + size_t(utf8.size()) + 1 > kMost)
        throw Error(QStringLiteral("Тексты ячеек не помещаются в лист."));
    textStarts_.push_back(std::uint32_t(textPool_.size()));
    textPool_.append(utf8.constData(), size_t(utf8.size()));
    textPool_.push_back('\0');
    return std::uint32_t(textStarts_.size() - 1);
}

// A text ends where the next one starts, less its zero byte. With "ab" and "c" the starts are 0
// and 3 and the pool has 5 bytes: the lengths are 3 - 1 - 0 = 2 and 5 - 1 - 3 = 1. This works only
// while texts are appended in order and never removed.
QString Worksheet::text(const Cell& cell) const {
    if (cell.kind != Cell::Kind::Text) return {};
    const size_t start = textStarts_[cell.text];
    const size_t end =
        cell.text + 1 < textStarts_.size() ? textStarts_[cell.text + 1] : textPool_.size();
    return QString::fromUtf8(textPool_.data() + start, qsizetype(end - 1 - start));
}

// Cells of other kinds give an empty string, so `writeMerges` can pass any upper-left cell without
// asking its kind.
const char* Worksheet::textUtf8(const Cell& cell) const {
    return cell.kind == Cell::Kind::Text ? textPool_.data() + textStarts_[cell.text] : "";
}

// The cell keeps its look, so formatting may come before or after the text. The kind is set last:
// if the pool is full, the cell still holds its old value.
void Worksheet::writeText(int row, int column, const QString& text) {
    Cell& c = valueCell(row, column);
    c.text = keepText(text);
    c.kind = Cell::Kind::Text;
}

// Number and text index share storage, and the kind tells which is meant. Decimals are clamped to
// -1..30, so 40 becomes 30 and -5 becomes the general format.
void Worksheet::writeNumber(int row, int column, double value, int decimals) {
    Cell& c = valueCell(row, column);
    c.kind = Cell::Kind::Number;
    c.number = value;
    const int shown = qBound(-1, decimals, 30);
    // A copy, because other cells may share this entry; changing it in place would change them
    // too.
    CellLook l = looks_[c.look];
    if (l.decimals != shown) {
        l.decimals = static_cast<signed char>(shown);
        c.look = lookIndex(l);
    }
}

void Worksheet::select(const QString& range) { selection_ = CellRange::parse(range); }

// Grows the selection until it contains every merged area it touches, then makes one new area of
// it. Live areas therefore never overlap.
void Worksheet::merge() {
    CellRange area = selection_;
    if (area.isSingleCell()) return;
    // Merged areas that the new one overlaps become part of it; the area may grow over more.
    std::vector<int> absorbed;
    // Each growth restarts the scan, as the new edge may touch further areas. Selecting B2:C2 over
    // a merged C2:D3 gives B2:D3, and D3's row and column are then searched as well. An area is
    // absorbed once, so the loop ends.
    for (bool grown = true; grown;) {
        grown = false;
        for (int r = area.firstRow; r <= area.lastRow && !grown; ++r)
            for (int c = area.firstColumn; c <= area.lastColumn && !grown; ++c) {
                const Cell* x = cell(r, c);
                if (!x || x->merge < 0 ||
                    std::find(absorbed.begin(), absorbed.end(), x->merge) != absorbed.end())
                    continue;
                absorbed.push_back(x->merge);
                const CellRange& other = mergeAreas_[x->merge];
                const CellRange before = area;
                area.firstRow = std::min(area.firstRow, other.firstRow);
                area.firstColumn = std::min(area.firstColumn, other.firstColumn);
                area.lastRow = std::max(area.lastRow, other.lastRow);
                area.lastColumn = std::max(area.lastColumn, other.lastColumn);
                grown = !(area == before);
            }
    }
    // Absorbed areas stay in the list, only marked dead: cells refer to areas by position, and
    // removing one would shift the others.
    for (const int index : absorbed) mergeLive_[index] = false;
    const int index = int(mergeAreas_.size());
    mergeAreas_.push_back(area);
    mergeLive_.push_back(true);
    for (int r = area.firstRow; r <= area.lastRow; ++r)
        for (int c = area.firstColumn; c <= area.lastColumn; ++c) {
            // Going through `at` creates every cell of the area, which `writeMerges` relies on
            // when it dereferences them unchecked. The covered cells lose their values but keep
            // their looks.
            Cell& x = at(r, c);
            x.merge = index;
            if (r == area.firstRow && c == area.firstColumn) continue;
            x.kind = Cell::Kind::Empty;
            x.number = 0;
        }
}

std::vector<CellRange> Worksheet::merges() const {
    std::vector<CellRange> live;
    for (size_t i = 0; i < mergeAreas_.size(); ++i)
        if (mergeLive_[i]) live.push_back(mergeAreas_[i]);
    return live;
}

// Equal looks share one index, so comparing indexes is enough to compare looks. The constructor
// registers the plain look first, which makes it index 0, the value a new Cell starts with. The
// limit keeps indexes within an unsigned short.
unsigned short Worksheet::lookIndex(const CellLook& look) {
    const auto found = lookIndex_.find(look);
    if (found != lookIndex_.end()) return found->second;
    if (looks_.size() >= 60000) throw Error(QStringLiteral("Слишком много разных форматов ячеек."));
    const auto index = static_cast<unsigned short>(looks_.size());
    looks_.push_back(look);
    lookIndex_.emplace(look, index);
    return index;
}

// Creates every cell of the range, even empty ones, so a very large range costs memory: a full
// column alone is 1048576 cells of 16 bytes, with their row vectors on top.
template <typename Change>
void Worksheet::restyle(const CellRange& range, Change change) {
    // A range has few distinct looks: each is changed and looked up once.
    std::vector<std::pair<unsigned short, unsigned short>> done;
    for (int r = range.firstRow; r <= range.lastRow; ++r)
        for (int c = range.firstColumn; c <= range.lastColumn; ++c) {
            Cell& x = at(r, c);
            auto hit = std::find_if(done.begin(), done.end(),
                                    [&](const auto& pair) { return pair.first == x.look; });
            if (hit == done.end()) {
                // Works on a copy, since `lookIndex` may append to the table and move its entries.
                CellLook l = looks_[x.look];
                change(l);
                done.emplace_back(x.look, lookIndex(l));
                // Adding to `done` may have moved it, so the old iterator cannot be used.
                hit = done.end() - 1;
            }
            x.look = hit->second;
        }
}

// Wrap, bold and edges are only ever switched on, while an alignment replaces the previous one.
void Worksheet::wrap() {
    restyle(selection_, [](CellLook& l) { l.wrap = true; });
}

void Worksheet::alignHorizontally(HAlign alignment) {
    restyle(selection_, [alignment](CellLook& l) { l.horizontal = alignment; });
}

void Worksheet::alignVertically(VAlign alignment) {
    restyle(selection_, [alignment](CellLook& l) { l.vertical = alignment; });
}

void Worksheet::bold() {
    restyle(selection_, [](CellLook& l) { l.bold = true; });
}

void Worksheet::setColumnWidth(int column, double width) {
    // Row 1 is always valid, so this tests the column alone.
    checkCell(1, column);
    // Written as a negated range test so that NaN is refused too.
    if (!(width >= 0 && width <= 255))
        throw Error(QStringLiteral("Ширина столбца %1 должна быть от 0 до 255.").arg(column));
    widths_[column] = width;
}

// Takes its own range and leaves the selection alone.
void Worksheet::bottomLine(const QString& range) {
    restyle(CellRange::parse(range), [](CellLook& l) { l.bottomEdge = true; });
}

void Worksheet::gridLines(const QString& range) {
    restyle(CellRange::parse(range),
            [](CellLook& l) { l.topEdge = l.bottomEdge = l.leftEdge = l.rightEdge = true; });
}

// ---- Saving ------------------------------------------------------------------------------------

QString fileErrorText(int errnum) {
    switch (errnum) {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return QStringLiteral("на диске нет свободного места");
        case EACCES:
        case EPERM:
            return QStringLiteral("нет прав на запись");
        case EROFS:
            return QStringLiteral("диск доступен только для чтения");
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("папки нет");
        case EIO:
            return QStringLiteral("ошибка ввода-вывода на диске");
        case ENOMEM:
            return QStringLiteral("не хватает памяти");
        default:
            // The system's message comes in the local 8-bit encoding, not necessarily UTF-8.
            return QString::fromLocal8Bit(std::strerror(errnum));
    }
}

namespace {

// Frees the workbook when an error leaves the Writer before `close` has taken it over.
struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

// The C locale's numbers for this thread while the object lives.
#ifdef _WIN32
// Windows' C run-time has no locale objects: a locale of the thread's own, switched and put back.
class NumbersInCLocale {
  public:
    // The per-thread mode comes first; otherwise setlocale would change the numbers of the whole
    // process. The current name is copied into a string because a later setlocale call may
    // overwrite the returned buffer.
    NumbersInCLocale() : mode_(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE)) {
        const char* current = setlocale(LC_NUMERIC, nullptr);
        previous_ = current ? current : "C";
        if (!setlocale(LC_NUMERIC, "C"))
            throw Error(QStringLiteral("Не удалось переключить формат чисел для записи книги."));
    }
    // The locale goes back before the thread mode, so that this setlocale call still touches only
    // this thread.
    ~NumbersInCLocale() {
        setlocale(LC_NUMERIC, previous_.c_str());
        _configthreadlocale(mode_);
    }
    NumbersInCLocale(const NumbersInCLocale&) = delete;
    NumbersInCLocale& operator=(const NumbersInCLocale&) = delete;

  private:
    int mode_;
    std::string previous_;
};
#else
class NumbersInCLocale {
  public:
    // Takes a copy of the global locale and replaces only its numeric part. `previous_` is
    // initialised from `c_`, so `c_` must stay declared first.
    NumbersInCLocale()
        : c_(newlocale(LC_NUMERIC_MASK, "C", duplocale(LC_GLOBAL_LOCALE))),
          previous_(c_ ? uselocale(c_) : nullptr) {
        if (!c_)
            throw Error(QStringLiteral("Не удалось переключить формат чисел для записи книги."));
    }
    // The thread must leave the locale before it is freed.
    ~NumbersInCLocale() {
        uselocale(previous_);
        freelocale(c_);
    }
    NumbersInCLocale(const NumbersInCLocale&) = delete;
    NumbersInCLocale& operator=(const NumbersInCLocale&) = delete;

  private:
    locale_t c_;
    locale_t previous_;
};
#endif

// Carries one save: construct, `write`, then `close`, once each. It refers to the sheet without
// copying it, so the sheet must outlive it and stay unchanged meanwhile.
class Writer {
  public:
    Writer(const Worksheet& sheet, const QString& title, const QString& path)
        : sheet_(sheet), path_(path), file_(QFile::encodeName(path)) {
        book_.reset(workbook_new(file_.constData()));
        if (!book_) fail(ENOMEM, LXW_ERROR_MEMORY_MALLOC_FAILED);
        const QByteArray title8 = title.toUtf8();
        lxw_doc_properties properties{};
        properties.title = const_cast<char*>(title8.constData());
        check(workbook_set_properties(book_.get(), &properties));
        ws_ = workbook_add_worksheet(book_.get(), sheet.name().toUtf8().constData());
        if (!ws_) fail(0, LXW_ERROR_MEMORY_MALLOC_FAILED);
        // One empty slot per look, filled by `format` on first use.
        formats_.assign(sheet.looks().size(), nullptr);
    }

    // Merges go before cells: merging a range writes all its cells with the upper-left look, and
    // `writeCell` then overwrites those that differ. The library counts rows and columns from 0,
    // hence the - 1 throughout.
    void write() {
        for (const auto& [column, width] : sheet_.columnWidths())
            check(worksheet_set_column(ws_, lxw_col_t(column - 1), lxw_col_t(column - 1), width,
                                       nullptr));
        writePageSetup();
        writeMerges();
        sheet_.forEachCell(
            [this](int row, int column, const Cell& cell) { writeCell(row, column, cell); });
    }

    void writePageSetup() {
        const PageSetup& page = sheet_.pageSetup();
        if (page.a4Portrait) {
            worksheet_set_paper(ws_, 9);  // A4
            if (page.landscape)
                worksheet_set_landscape(ws_);
            else
                worksheet_set_portrait(ws_);
        }
        worksheet_set_print_scale(ws_, uint16_t(page.scalePercent));
        // `repeatLastRow` of 0 falls back to `repeatRow`: 2 and 0 give zero-based rows 1 to 1,
        // while 2 and 3 give 1 to 2.
        if (page.repeatRow > 0)
            check(
                worksheet_repeat_rows(ws_, lxw_row_t(page.repeatRow - 1),
                                      lxw_row_t(std::max(page.repeatRow, page.repeatLastRow) - 1)));
        if (page.breaks.empty()) return;
        // Zero-terminated; a break at row n starts a new page below the n-th row.
        std::vector<lxw_row_t> breaks(page.breaks.begin(), page.breaks.end());
        breaks.push_back(0);
        check(worksheet_set_h_pagebreaks(ws_, breaks.data()));
    }

    void close() {
        // Cleared so that an error left by some earlier call is not reported as the cause of this
        // one.
        errno = 0;
        // Ownership is given up first, or the destructor would free the workbook a second time.
        // Nothing can be written through this Writer afterwards.
        const lxw_error error = workbook_close(book_.release());  // frees the workbook in any case
        if (error != LXW_NO_ERROR) fail(errno, error);
    }

  private:
    // A system error number takes precedence, as it says more to the user; with 0 the library's
    // own message is used.
    [[noreturn]] void fail(int errnum, lxw_error error) const {
        const QString cause = errnum ? fileErrorText(errnum)
                                     : QStringLiteral("ошибка библиотеки libxlsxwriter: ") +
                                           QString::fromUtf8(lxw_strerror(error));
        throw Error(QStringLiteral("Не удалось записать книгу в папку %1: %2.")
                        .arg(QDir::toNativeSeparators(QFileInfo(path_).absolutePath()), cause));
    }
    void check(lxw_error error) const {
        if (error != LXW_NO_ERROR) fail(0, error);
    }

    // One format per look, made when a cell first needs it; the plain look needs none unless a
    // cell must keep it against the format of its merged area.
    lxw_format* format(unsigned short look, bool explicitPlain = false) {
        if (look == 0 && !explicitPlain) return nullptr;
        // A reference to the slot, so the assignment below also stores the format for later cells.
        lxw_format*& f = formats_[look];
        if (f) return f;
        f = workbook_add_format(book_.get());
        if (!f) fail(ENOMEM, LXW_ERROR_MEMORY_MALLOC_FAILED);
        const CellLook& l = sheet_.looks()[look];
        if (l.bold) format_set_bold(f);
        if (l.wrap) format_set_text_wrap(f);
        // General and Bottom are the library's defaults and need no call.
        if (l.horizontal == HAlign::Center) format_set_align(f, LXW_ALIGN_CENTER);
        if (l.horizontal == HAlign::Right) format_set_align(f, LXW_ALIGN_RIGHT);
        if (l.vertical == VAlign::Center) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        if (l.topEdge) format_set_top(f, LXW_BORDER_THIN);
        if (l.bottomEdge) format_set_bottom(f, LXW_BORDER_THIN);
        if (l.leftEdge) format_set_left(f, LXW_BORDER_THIN);
        if (l.rightEdge) format_set_right(f, LXW_BORDER_THIN);
        if (l.decimals == 0) format_set_num_format(f, "0");
        // Two decimals give "0.00"; -1 sets no number format.
        if (l.decimals > 0) format_set_num_format(f, ("0." + std::string(l.decimals, '0')).c_str());
        return f;
    }

    // A merged area whose cells all look alike is written by the merge alone (text included);
    // otherwise every cell of it is written afterwards with its own look.
    void writeMerges() {
        // Dead areas get a slot too, so that a cell's merge index can be used here directly.
        uniform_.assign(size_t(sheet_.mergeCount()), false);
        for (int i = 0; i < sheet_.mergeCount(); ++i) {
            if (!sheet_.mergeLive(i)) continue;
            const CellRange& a = sheet_.mergeArea(i);
            const Cell& anchor = *sheet_.cell(a.firstRow, a.firstColumn);
            bool same = true;
            for (int r = a.firstRow; r <= a.lastRow && same; ++r)
                for (int c = a.firstColumn; c <= a.lastColumn && same; ++c)
                    same = sheet_.cell(r, c)->look == anchor.look;
            // `writeCell` reads this to decide which cells the merge has already settled.
            uniform_[i] = same;
            check(worksheet_merge_range(ws_, lxw_row_t(a.firstRow - 1),
                                        lxw_col_t(a.firstColumn - 1), lxw_row_t(a.lastRow - 1),
                                        lxw_col_t(a.lastColumn - 1), sheet_.textUtf8(anchor),
                                        format(anchor.look)));
        }
    }

    void writeCell(int row, int column, const Cell& cell) {
        const bool merged = cell.merge >= 0 && sheet_.mergeLive(cell.merge);
        // Numbers go through even in a uniform area, because the merge call takes only a string
        // and left the upper-left cell empty.
        if (merged && uniform_[size_t(cell.merge)] && cell.kind != Cell::Kind::Number) return;
        const auto r = lxw_row_t(row - 1);
        const auto c = lxw_col_t(column - 1);
        switch (cell.kind) {
            case Cell::Kind::Text:
                check(worksheet_write_string(ws_, r, c, sheet_.textUtf8(cell), format(cell.look)));
                break;
            case Cell::Kind::Number:
                check(worksheet_write_number(ws_, r, c, cell.number, format(cell.look)));
                break;
            case Cell::Kind::Empty:
                // A plain empty cell outside merges is skipped, so cells created just to fill a
                // row leave nothing in the file. Inside a mixed area it needs an explicit plain
                // format: next to a bold upper-left cell it would otherwise keep the bold format
                // from the merge.
                if (cell.look != 0 || merged)
                    check(worksheet_write_blank(ws_, r, c, format(cell.look, merged)));
                break;
        }
    }

    const Worksheet& sheet_;
    QString path_;
    QByteArray file_;
    std::unique_ptr<lxw_workbook, WorkbookFree> book_;
    // The sheet and the formats belong to `book_` and go with it; they are never freed here.
    lxw_worksheet* ws_ = nullptr;
    std::vector<lxw_format*> formats_;
    std::vector<bool> uniform_;
};

}  // namespace

void Workbook::saveAs(const QString& path) const {
    // libxlsxwriter prints numbers and widths with the C library, which follows the user's locale:
    // a Russian desktop would put "12,5" into the file, and no spreadsheet reads that back.
    const NumbersInCLocale cLocale;
    // Declared after the locale object, so it is destroyed before the locale is put back, also
    // when an error is thrown. The library produces most of the file in `close`, which must
    // therefore still run under the C locale.
    Writer writer(sheet_, title_, path);
    writer.write();
    writer.close();
}
