#pragma once

#include <QString>
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// An in-memory workbook of one worksheet, driven the way a spreadsheet application is driven: cells
// are written one by one, a range is selected and the selection is merged or formatted, lines and
// column widths are set on ranges and columns. Every operation changes the state of each cell it
// reaches at once, so the order of the operations is what counts. The workbook is saved as .xlsx
// with libxlsxwriter. Nothing here shows anything: errors are raised as Error.

// A rectangle of cells. Rows and columns count from 1; the text form is "C2:I2" or "A1".
struct CellRange {
    int firstRow = 1;
    int firstColumn = 1;
    int lastRow = 1;
    int lastColumn = 1;

    // Reads "C2:I2" or "B33"; a text that names no range on a sheet raises an error.
    static CellRange parse(const QString& text);
    QString text() const;
    bool isSingleCell() const { return firstRow == lastRow && firstColumn == lastColumn; }
    bool operator==(const CellRange&) const = default;
};

// The column letters of a column number: 1 "A", 26 "Z", 27 "AA".
QString columnName(int column);

enum class HAlign : unsigned char { General, Center, Right };
enum class VAlign : unsigned char { Bottom, Center };

// How a cell looks. Edges are thin continuous lines.
struct CellLook {
    bool bold = false;
    bool wrap = false;
    HAlign horizontal = HAlign::General;
    VAlign vertical = VAlign::Bottom;
    bool topEdge = false;
    bool bottomEdge = false;
    bool leftEdge = false;
    bool rightEdge = false;
    // Numbers are shown with this many decimals; -1 is the general number format.
    signed char decimals = -1;

    auto operator<=>(const CellLook&) const = default;
};

// A cell in 16 bytes: a protocol holds hundreds of thousands of them until it is saved. Its text
// lies in the sheet's text pool (Worksheet::text reads it).
struct Cell {
    enum class Kind : unsigned char { Empty, Text, Number };
    Kind kind = Kind::Empty;
    unsigned short look = 0;  // index into the sheet's looks; 0 is the plain look
    int merge = -1;           // index of the merged area that covers the cell, or -1
    union {
        double number = 0;   // Kind::Number
        std::uint32_t text;  // Kind::Text: index into the sheet's texts
    };
};
static_assert(sizeof(Cell) == 16);

// How the sheet goes onto paper. No cell changes with it.
struct PageSetup {
    bool a4Portrait = false;
    bool landscape = false;  // with a4Portrait: A4 turned, for a sheet too wide for portrait
    int scalePercent = 100;
    int repeatRow = 0;        // the row printed at the top of every page, 0 for none
    int repeatLastRow = 0;    // the last of those rows, when more than one (0: repeatRow alone)
    std::vector<int> breaks;  // a new page starts below each of these rows
};

class Worksheet {
  public:
    Worksheet();

    const QString& name() const { return name_; }

    // Write cell. A cell inside a merged area other than its upper-left one cannot take a value.
    void writeText(int row, int column, const QString& text);
    // `decimals` >= 0 shows the number with that many decimals, -1 in the general format.
    void writeNumber(int row, int column, double value, int decimals = -1);

    // Select range: the following merge, wrap, alignment and bold act on it.
    void select(const QString& range);
    const CellRange& selection() const { return selection_; }

    // Merges the selection into one area. The upper-left cell keeps its value, the others lose
    // theirs; merged areas that the selection overlaps become part of the new area. Merging a
    // single cell changes nothing.
    void merge();
    void wrap();
    void alignHorizontally(HAlign alignment);
    void alignVertically(VAlign alignment);
    void bold();

    // Width of a column in character units; columns never set keep the default width.
    void setColumnWidth(int column, double width);
    // A thin line along the bottom edge of every cell of the range.
    void bottomLine(const QString& range);
    // Thin lines along every edge of every cell of the range: the outline and the inner grid.
    void gridLines(const QString& range);

    void setPageSetup(const PageSetup& page) { page_ = page; }
    const PageSetup& pageSetup() const { return page_; }

    // Reading the sheet back.
    int rowCount() const { return int(rows_.size()); }
    // The cell, or nullptr when nothing ever reached it.
    const Cell* cell(int row, int column) const;
    const CellLook& look(const Cell& cell) const { return looks_[cell.look]; }
    // The text of a text cell; empty for other cells.
    QString text(const Cell& cell) const;
    // The same as UTF-8 ending in a zero byte, as the file takes it; valid while the sheet is
    // not written to.
    const char* textUtf8(const Cell& cell) const;
    const std::vector<CellLook>& looks() const { return looks_; }
    // The merged areas, in the order they were made.
    std::vector<CellRange> merges() const;
    const std::map<int, double>& columnWidths() const { return widths_; }

    // Walks the sheet row by row: visit(row, column, cell) for every cell that was reached.
    template <typename Visit>
    void forEachCell(Visit visit) const {
        for (int r = 0; r < int(rows_.size()); ++r)
            for (int c = 0; c < int(rows_[r].size()); ++c) visit(r + 1, c + 1, rows_[r][c]);
    }
    // The merged area of an index (Cell::merge), and whether it is still a merged area.
    const CellRange& mergeArea(int index) const { return mergeAreas_[index]; }
    bool mergeLive(int index) const { return mergeLive_[index]; }
    int mergeCount() const { return int(mergeAreas_.size()); }

  private:
    Cell& at(int row, int column);
    Cell& valueCell(int row, int column);
    // Gives every cell of `range` the look that `change` makes of its present look.
    template <typename Change>
    void restyle(const CellRange& range, Change change);
    unsigned short lookIndex(const CellLook& look);
    std::uint32_t keepText(const QString& text);

    QString name_;
    std::vector<std::vector<Cell>> rows_;
    // The texts of the cells as UTF-8, each ending in a zero byte, one after another; a cell holds
    // the index of its text's start. A text written over stays until the sheet goes: a layout
    // writes a cell once or twice.
    std::string textPool_;
    std::vector<std::uint32_t> textStarts_;
    std::vector<CellLook> looks_;
    std::map<CellLook, unsigned short> lookIndex_;
    std::vector<CellRange> mergeAreas_;
    std::vector<bool> mergeLive_;
    std::map<int, double> widths_;
    CellRange selection_;
    PageSetup page_;
};

// Why a file could not be written to a folder, from the system's error number, in the user's words.
QString fileErrorText(int errnum);

class Workbook {
  public:
    Worksheet& sheet() { return sheet_; }
    const Worksheet& sheet() const { return sheet_; }

    // The document's title property.
    void setTitle(const QString& title) { title_ = title; }
    const QString& title() const { return title_; }

    // Writes the workbook to `path` as .xlsx, replacing what is there. A failure raises an error
    // that names the folder and the cause; what it wrote so far may be left at `path`.
    void saveAs(const QString& path) const;

  private:
    Worksheet sheet_;
    QString title_;
};
