// The protocol of 10,000 works: the layout on the in-memory worksheet and its save (the export
// without the window) against raw libxlsxwriter writing the same cells, merges and formats
// directly. Afterwards the ratio of the medians, and the peak memory of a whole export for growing
// numbers of works, each measured in a child process of its own.
//
//   bench_protocol [--protocol_samples=DIR] [Google Benchmark flags]
// --protocol_samples writes both workbooks for 3 works into DIR, for comparing them by eye or tool.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "evaluation/ProtocolExport.h"
#include "evaluation/ProtocolLayout.h"
#include "spreadsheet/Workbook.h"

namespace {

// One generated list goes through two writers: exportOf, by way of Workbook and ProtocolLayout,
// and rawExport, by direct library calls. main takes one of three paths: sample files, the memory
// child, or the benchmarks followed by the ratios and memoryGrowth, which starts this same binary
// again and lands in memoryChild. The writers must stay in step, because a cell, merge or format
// changed in only one of them makes the ratios compare different work.
constexpr int kWorks = 10000;

// A work as the list holds it: the code a text, the class and the score numbers.
struct Work {
    QString fio;
    QVariant classStudy, result;
};

const QString kPeriod = QStringLiteral("2026/2027");
const QString kOlympiad = QStringLiteral("Математика");
const QString kArea = QStringLiteral("Городской округ Заречный");
const QString kChairman = QStringLiteral("Иванова Елена Викторовна");
const QString kDate = QStringLiteral("15.12.2026");

// Works as the list gives them: codes, classes 5 to 11, whole and half scores.
std::vector<Work> works(int n) {
    std::vector<Work> list;
    list.reserve(size_t(n));
    // The values depend on i alone, so each run gets the same list. For example, i = 3 gives
    // MAT_1003, class 8 and score 3.5, and i = 7 gives class 5 again and score 7.5.
    for (int i = 0; i < n; ++i)
        list.push_back({QStringLiteral("MAT_%1").arg(1000 + i), QVariant(5 + i % 7),
                        QVariant(i % 50 + (i % 4 == 3 ? 0.5 : 0.0))});
    return list;
}

// The export without the window: the three phases and the save under the first free number.
QString exportOf(const std::vector<Work>& list, const QString& folder) {
    Workbook book;
    book.setTitle(protocolTitle());
    ProtocolLayout layout(book.sheet());
    layout.headingPhase([] { return kPeriod; }, kOlympiad, [] { return kArea; }, kChairman);
    // row1 keeps the row where the heading phase stopped, so it must be taken before the loop
    // moves row on. The loop increments first and writes second, which puts the first work one row
    // below row1.
    layout.row1 = layout.row;
    for (const Work& w : list) {
        ++layout.row;
        layout.dataPhaseRow(w.fio, w.classStudy, w.result);
    }
    layout.formattingPhase(kDate, kChairman);
    return saveProtocol(book, folder);
}

// ---- The same sheet written by hand with libxlsxwriter -----------------------------------------

struct RawWork {
    // UTF-8, the form libxlsxwriter takes; converting it in rawWorks keeps that cost out of the
    // timed raw loop.
    std::string fio;
    double classStudy;
    double result;
    bool half;
};

std::vector<RawWork> rawWorks(const std::vector<Work>& list) {
    std::vector<RawWork> raw;
    // The int cast drops the fraction: 3.5 differs from 3 and sets half, while 12.0 equals 12 and
    // leaves it false. Scores must fit an int, and works() stays at or below 49.5.
    for (const Work& w : list)
        raw.push_back({w.fio.toStdString(), w.classStudy.toDouble(), w.result.toDouble(),
                       w.result.toDouble() != int(w.result.toDouble())});
    return raw;
}

// The workbook owns the returned format and frees it in workbook_close. An h of 0 sets no
// horizontal alignment, and a null number keeps the default number format.
lxw_format* look(lxw_workbook* wb, bool bold, uint8_t h, bool vcenter, bool wrap, bool bottom,
                 bool grid, const char* number = nullptr) {
    lxw_format* f = workbook_add_format(wb);
    if (bold) format_set_bold(f);
    if (h) format_set_align(f, h);
    // The library stores horizontal and vertical alignment separately, so this second call does
    // not replace the first.
    if (vcenter) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (wrap) format_set_text_wrap(f);
    if (grid) format_set_border(f, LXW_BORDER_THIN);
    // Comes after the border, which sets all four sides at once. The callers below ask for a grid
    // or a bottom line, never both.
    if (bottom) format_set_bottom(f, LXW_BORDER_THIN);
    if (number) format_set_num_format(f, number);
    return f;
}

// Aborts on a library error, so a failed write cannot pass as a measured export.
void check(lxw_error e) {
    if (e != LXW_NO_ERROR) {
        std::fprintf(stderr, "libxlsxwriter: %s\n", lxw_strerror(e));
        std::abort();
    }
}

void rawExport(const std::vector<RawWork>& list, const std::string& path) {
    const std::string period = kPeriod.toStdString(), olympiad = kOlympiad.toStdString(),
                      area = kArea.toStdString(), chairman = kChairman.toStdString(),
                      date = "Дата: " + kDate.toStdString(), title = protocolTitle().toStdString();
    // With the default options the cells stay in memory until workbook_close writes the file. That
    // is why finished rows can still be overwritten below, and why memory grows with the number of
    // works.
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_doc_properties properties{};
    // The field is a plain char pointer although the library only reads the text, hence the cast.
    // The other properties are null from the initialiser and are left out.
    properties.title = const_cast<char*>(title.c_str());
    check(workbook_set_properties(wb, &properties));
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Лист1");
    const uint8_t C = LXW_ALIGN_CENTER, R = LXW_ALIGN_RIGHT;
    // Formats are created once per export and shared by the cells; calling look for each cell
    // would add a format to the workbook every time.
    lxw_format* fTitle = look(wb, true, C, true, false, false, false);
    lxw_format* fLabel = look(wb, true, R, true, false, false, false);
    lxw_format* fValue = look(wb, true, 0, true, false, false, false);
    lxw_format* fHeading = look(wb, true, C, true, true, false, false);
    lxw_format* fBold = look(wb, true, 0, false, false, false, false);
    lxw_format* fSign = look(wb, true, R, false, false, false, false);
    lxw_format* fBoldLine = look(wb, true, 0, false, false, true, false);
    lxw_format* fLine = look(wb, false, 0, false, false, true, false);
    lxw_format* fHeader = look(wb, true, C, true, true, false, true);
    lxw_format* fBody = look(wb, false, C, true, true, false, true);
    lxw_format* fBodyHalf = look(wb, false, C, true, true, false, true, "0.0");

    // Ranges are first row, first column, last row, last column, counted from zero, so 0, 0, 0, 8
    // is A1:I1.
    check(worksheet_merge_range(ws, 0, 0, 0, 8,
                                "Муниципальный этап Всероссийской олимпиады школьников ", fTitle));
    check(worksheet_merge_range(ws, 1, 0, 1, 1, "Год:", fLabel));
    check(worksheet_merge_range(ws, 1, 2, 1, 8, period.c_str(), fValue));
    check(worksheet_merge_range(ws, 2, 0, 2, 1, "Предмет:", fLabel));
    check(worksheet_merge_range(ws, 2, 2, 2, 8, olympiad.c_str(), fValue));
    check(worksheet_merge_range(ws, 3, 0, 3, 8, area.c_str(), fTitle));
    // This row is not merged, so each of its nine cells needs the format itself. The library
    // stores a blank cell only when it carries a format.
    for (lxw_col_t c = 0; c < 9; ++c) check(worksheet_write_blank(ws, 4, c, fTitle));
    check(worksheet_merge_range(ws, 5, 0, 5, 8, "ПРОТОКОЛ ПРОВЕРКИ РЕШЕНИЙ ЗАДАНИЙ", fHeading));
    for (lxw_col_t c = 0; c < 9; ++c) check(worksheet_write_blank(ws, 6, c, fBold));
    check(worksheet_merge_range(ws, 7, 0, 7, 1, "Председатель жюри:", fSign));
    check(worksheet_merge_range(ws, 7, 2, 7, 8, chairman.c_str(), fBoldLine));
    check(worksheet_merge_range(ws, 8, 0, 8, 1, "Члены жюри:", fSign));
    check(worksheet_merge_range(ws, 8, 2, 8, 8, "", fBoldLine));
    // Nineteen ruled lines over C to I. Row index 28 stays empty before the table header at 29.
    for (lxw_row_t r = 9; r <= 27; ++r) check(worksheet_merge_range(ws, r, 2, r, 8, "", fLine));
    check(worksheet_set_column(ws, 0, 0, 15, nullptr));
    check(worksheet_set_column(ws, 1, 1, 20, nullptr));

    check(worksheet_write_string(ws, 29, 0, "№ п/п", fHeader));
    check(worksheet_write_string(ws, 29, 1, "Шифр участника", fHeader));
    check(worksheet_write_string(ws, 29, 2, "Класс", fHeader));
    check(worksheet_merge_range(ws, 29, 3, 29, 5, "Сумма баллов", fHeader));
    check(worksheet_merge_range(ws, 29, 6, 29, 8, "Примечание", fHeader));
    // Starts on the header row and is incremented before each write, so work k stands on row 30 +
    // k. An empty list leaves it at 29.
    lxw_row_t r = 29;
    // Room for the 20 digits of the largest 64-bit count, the dot and the closing zero.
    char number[24];
    for (size_t k = 0; k < list.size(); ++k) {
        ++r;
        const RawWork& w = list[k];
        // The merge takes only text and writes a blank into its first cell, so it must come before
        // the score is written to column 3; the other way round it would wipe the score.
        check(worksheet_merge_range(ws, r, 3, r, 5, "", w.half ? fBodyHalf : fBody));
        check(worksheet_merge_range(ws, r, 6, r, 8, "", fBody));
        std::snprintf(number, sizeof number, "%zu.", k + 1);
        check(worksheet_write_string(ws, r, 0, number, fBody));
        check(worksheet_write_string(ws, r, 1, w.fio.c_str(), fBody));
        check(worksheet_write_number(ws, r, 2, w.classStudy, fBody));
        check(worksheet_write_number(ws, r, 3, w.result, w.half ? fBodyHalf : fBody));
    }

    // Leaves one empty row under the table: 3 works end on row 32 and the date goes to row 34.
    const lxw_row_t d = r + 2;
    check(worksheet_write_blank(ws, d, 0, fSign));
    check(worksheet_write_string(ws, d, 1, date.c_str(), fSign));
    check(worksheet_merge_range(ws, d + 1, 0, d + 1, 1, "Подпись:", fSign));
    check(worksheet_merge_range(ws, d + 2, 0, d + 2, 1, "Председатель жюри: ", fSign));
    check(worksheet_merge_range(ws, d + 3, 0, d + 3, 1, "Члены жюри: ", fSign));
    check(worksheet_write_blank(ws, d + 4, 0, fSign));
    check(worksheet_write_blank(ws, d + 4, 1, fSign));
    for (lxw_row_t s = d + 2; s <= d + 22; ++s) {
        if (s == d + 2)
            check(worksheet_merge_range(ws, s, 2, s, 5, chairman.c_str(), fBoldLine));
        else
            check(worksheet_merge_range(ws, s, 2, s, 5, "", fLine));
        check(worksheet_merge_range(ws, s, 6, s, 8, "/", fLine));
    }
    // Writes the file and frees the workbook with its sheet and formats, so none of those pointers
    // may be used afterwards.
    check(workbook_close(wb));
}

// ---- Benchmarks --------------------------------------------------------------------------------

void BM_ProtocolExport(benchmark::State& state) {
    const std::vector<Work> list = works(kWorks);
    QTemporaryDir dir;
    for (auto _ : state) {
        const QString path = exportOf(list, dir.path());
        // Deleting the file is not timed, but it is needed: files left behind would make each
        // later save search further for a free number.
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["works"] = kWorks;
}
BENCHMARK(BM_ProtocolExport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawLibxlsxwriter(benchmark::State& state) {
    const std::vector<RawWork> list = rawWorks(works(kWorks));
    QTemporaryDir dir;
    const std::string path =
        QFile::encodeName(dir.filePath(QStringLiteral("raw.xlsx"))).toStdString();
    // Each run overwrites the same path, so nothing has to be deleted between runs.
    for (auto _ : state) rawExport(list, path);
    state.counters["works"] = kWorks;
}
BENCHMARK(BM_RawLibxlsxwriter)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the median of each benchmark's runs for the ratio printed at the end.
class Reporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, std::vector<double>> real, cpu;
    void ReportRuns(const std::vector<Run>& runs) override {
        // Single runs, or the medians of repetitions when only the aggregates are reported.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
                // Time per iteration in the benchmark's own unit. main prints it as milliseconds,
                // so both registrations must keep that unit.
                real[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
                cpu[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // Takes a copy, so sorting leaves the stored runs in order. An even count gives the upper
    // middle value: of four runs, the third smallest.
    static double median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // A line such as "VmHWM:   12345 kB" is cut after the colon, trimmed and split at the space,
    // giving 12345.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ')[0].toLong();
    return -1;
}

// Run in a fresh process: the memory that one export of `n` works adds to the process at its
// peak, the list of works itself not counted.
int memoryChild(const char* which, int n) {
    const std::vector<Work> list = works(n);
    const std::vector<RawWork> raw = rawWorks(list);
    QTemporaryDir dir;
    // Read after both lists exist, whichever writer is chosen, so both kinds of child start from a
    // like base.
    const long base = statusKiB("VmRSS");
    if (std::strcmp(which, "raw") == 0)
        rawExport(raw, QFile::encodeName(dir.filePath(QStringLiteral("raw.xlsx"))).toStdString());
    else
        exportOf(list, dir.path());
    std::printf("%ld\n", statusKiB("VmHWM") - base);
    return 0;
}

long peakGrowthKiB(const char* which, int n) {
    // Names this process by number because popen runs a shell, where /proc/self/exe would mean the
    // shell's own binary.
    const std::string command = "/proc/" + std::to_string(getpid()) +
                                "/exe --protocol_memory=" + which + "," + std::to_string(n);
    FILE* child = popen(command.c_str(), "r");
    long kib = -1;
    if (child) {
        // A child that prints no number gives -1.
        if (std::fscanf(child, "%ld", &kib) != 1) kib = -1;
        pclose(child);
    }
    return kib;
}

void memoryGrowth() {
    std::printf("\nMemory that one export adds at its peak (KiB, each in a fresh process):\n");
    std::printf("%8s %10s %10s %18s %15s\n", "works", "export", "raw", "export per work",
                "raw per work");
    for (const int n : {2500, 5000, 10000, 20000, 40000}) {
        const long ours = peakGrowthKiB("export", n);
        const long theirs = peakGrowthKiB("raw", n);
        std::printf("%8d %10ld %10ld %14.2f KiB %11.2f KiB   ratio %.2f (target <= 1.25)\n", n,
                    ours, theirs, double(ours) / n, double(theirs) / n,
                    theirs > 0 ? double(ours) / double(theirs) : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The program's own flags are handled before the benchmark library sees the arguments, and
    // each ends the run.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--protocol_samples=", 19) == 0) {
            const QString dir = QString::fromLocal8Bit(argv[i] + 19);
            QDir().mkpath(dir);
            const std::vector<Work> list = works(3);
            std::printf("%s\n", qPrintable(exportOf(list, dir)));
            rawExport(rawWorks(list),
                      QFile::encodeName(dir + QStringLiteral("/raw.xlsx")).toStdString());
            return 0;
        }
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--protocol_memory=", 18) == 0) {
            const std::string arg = argv[i] + 18;
            // "raw,2500" splits into the writer "raw" and the count 2500.
            const size_t comma = arg.find(',');
            return memoryChild(arg.substr(0, comma).c_str(), std::stoi(arg.substr(comma + 1)));
        }
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Medians of the runs; the CPU time is the steadier figure on a shared machine.
    std::printf("\n");
    for (const auto& [what, times] :
         {std::pair{"wall", &reporter.real}, std::pair{"CPU", &reporter.cpu}}) {
        // The keys must match the benchmark function names. A benchmark filtered out has no runs,
        // its median is 0, and the check below skips the line.
        const double ours = Reporter::median((*times)["BM_ProtocolExport"]);
        const double raw = Reporter::median((*times)["BM_RawLibxlsxwriter"]);
        if (ours > 0 && raw > 0)
            std::printf(
                "Protocol of %d works, %s time: export %.1f ms, raw libxlsxwriter %.1f ms, "
                "ratio %.2f (target <= 1.5)\n",
                kWorks, what, ours, raw, ours / raw);
    }
    memoryGrowth();
    benchmark::Shutdown();
    return 0;
}
