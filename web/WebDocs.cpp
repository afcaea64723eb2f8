// Makes the documents of the demo's web file server at build time:
//   morvane_webdocs pdf PAGE.htm GUIDE.pdf       the user guide, printed from the online help page
//   morvane_webdocs materials DEMO.sql FOLDER    one small document per material of the demo data
// Run it with QT_QPA_PLATFORM=offscreen where there is no display.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>
#include <stdexcept>

namespace {

using Row = QMap<QString, QString>;

// Ends the run from any depth: the exception is caught in main, which prints the message and
// returns 1. Being marked noreturn, it lets callers go on without an else branch after a failed
// check.
[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// Loads the whole file into memory. Only a failure to open stops the run; an empty file gives an
// empty array.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read %1").arg(path));
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // The tests run in this order because nothing can be written before the file is open. A short
    // write counts as a failure, and flush() brings out errors that would otherwise appear only
    // when the destructor closes the file, where nobody checks.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("cannot write %1").arg(path));
}

// Prints an HTML text to an A4 PDF file with page numbers.
void printPdf(const QString& html, const QString& title, const QString& path) {
    // The PDF writer does not create missing folders, so the parent path has to exist before it is
    // given the file name.
    QDir().mkpath(QFileInfo(path).path());
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Morvane"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    QTextDocument document;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10.5);
    document.setDefaultFont(font);
    document.setHtml(html);
    // The document has no page size of its own, so print() lays out a copy for the writer's page
    // and draws the page numbers itself. Setting a page size on the document beforehand would lose
    // them.
    document.print(&writer);
    // print() returns no status, so the result is judged by the file: a missing file and an empty
    // one both have size 0.
    if (!QFileInfo(path).size()) fail(QStringLiteral("cannot write %1").arg(path));
}

// --- The rows of the demo data
// --------------------------------------------------------------------

// The rows of the first "INSERT INTO `table` (columns) VALUES (...), ...;" of a dump, each value
// as text (NULL as a null text).
QList<Row> rowsOf(const QString& sql, const QString& table) {
    // The backquotes and the opening bracket are part of the search text, so a table whose name
    // merely begins with the wanted one does not match.
    const QString head = QStringLiteral("INSERT INTO `%1` (").arg(table);
    qsizetype at = sql.indexOf(head);
    if (at < 0) fail(QStringLiteral("no rows of %1").arg(table));
    at += head.size();
    const qsizetype close = sql.indexOf(QLatin1Char(')'), at);
    QStringList columns = sql.mid(at, close - at).split(QLatin1Char(','));
    // The names become the row keys, so blanks and backquotes must go: "`id`, `name`" gives the
    // keys id and name.
    for (QString& c : columns) c = c.trimmed().remove(QLatin1Char('`'));
    at = sql.indexOf(QStringLiteral("VALUES"), close) + 6;

    QList<Row> rows;
    Row row;
    // One pass over the characters, without a full SQL parser. Commas and blanks between values
    // match no branch and are passed over. Each branch leaves "at" on the last character it used,
    // because the loop itself steps forward.
    for (; at < sql.size(); ++at) {
        const QChar c = sql.at(at);
        if (c == QLatin1Char(';')) break;
        if (c == QLatin1Char('(')) {
            row.clear();
        } else if (c == QLatin1Char(')')) {
            // Values are stored by key, so the sizes differ when a value is missing. A surplus
            // value has no column name and lands under a null key, which makes the row one too
            // large and is caught here as well.
            if (row.size() != columns.size()) fail(QStringLiteral("a row of %1 is odd").arg(table));
            rows << row;
        } else if (c == QLatin1Char('\'')) {
            QString value;
            // Quoted text is consumed here to its closing quote, so a bracket, comma or semicolon
            // inside it never reaches the outer tests.
            for (++at; at < sql.size(); ++at) {
                const QChar v = sql.at(at);
                if (v == QLatin1Char('\\')) {
                    // The backslash is dropped and the next character kept as it stands, so an
                    // escaped quote does not end the value.
                    value += sql.at(++at);
                } else if (v == QLatin1Char('\'')) {
                    // Two quotes in a row stand for one: 'a''b' gives a'b. A single quote ends the
                    // value.
                    if (at + 1 < sql.size() && sql.at(at + 1) == QLatin1Char('\'')) {
                        value += v;
                        ++at;
                    } else {
                        break;
                    }
                } else {
                    value += v;
                }
            }
            // The number of values already in the row is the index of the next column: with two
            // stored, this one belongs to columns[2].
            row[columns.value(row.size())] = value;
        } else if (c.isLetterOrNumber() || c == QLatin1Char('-')) {
            const qsizetype start = at;
            while (at + 1 < sql.size() &&
                   (sql.at(at + 1).isLetterOrNumber() || sql.at(at + 1) == QLatin1Char('.')))
                ++at;
            const QString word = sql.mid(start, at - start + 1);
            // Only the unquoted word NULL becomes a null text; a quoted 'NULL' goes through the
            // branch above and stays a word. Numbers are kept as text, so -3.5 is stored as
            // "-3.5".
            row[columns.value(row.size())] = word == QStringLiteral("NULL") ? QString() : word;
        }
    }
    return rows;
}

// Builds a lookup from id to one field. If an id occurs twice, the later row wins.
QMap<QString, QString> namesOf(const QList<Row>& rows, const QString& field) {
    QMap<QString, QString> names;
    for (const Row& r : rows) names[r.value(QStringLiteral("id"))] = r.value(field);
    return names;
}

// --- A minimal Word document: a zip archive of three parts, stored without compression ---------

quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
        // sign-extended and disturb the upper 24 bits.
        crc ^= quint8(byte);
        // 0u - (crc & 1u) is a mask: all ones when the low bit is set, zero when it is not. The
        // polynomial is thus applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Low byte first, as zip requires, whatever the byte order of the machine: 0x0800 is written as 00
// 08.
void put16(QByteArray& out, quint32 v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& out, quint32 v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Writes each entry as header plus data, then the central directory, then the end record. Sizes
// and offsets are held in 32 bits and the entry count in 16, so this suits small archives only.
QByteArray zipStored(const QList<QPair<QByteArray, QByteArray>>& entries) {
    QByteArray out, directory;
    // The year since 1980 sits from bit 9, the month from bit 5 and the day in the low bits: 43 *
    // 512 + 32 + 1 = 22049. Constant values keep the output the same for the same input.
    const quint32 dosTime = 0, dosDate = (2023 - 1980) << 9 | 1 << 5 | 1;
    for (const auto& [name, data] : entries) {
        // Must be taken before the local header is appended, since the directory entry has to
        // point at the start of that header.
        const quint32 offset = quint32(out.size());
        const quint32 crc = crc32(data);
        // Both kinds of header share most fields in the same order, so one lambda writes them;
        // "central" adds the fields that only the directory has.
        auto header = [&](QByteArray& to, bool central) {
            put32(to, central ? 0x02014b50u : 0x04034b50u);
            if (central) put16(to, 20);  // made by
            put16(to, 20);               // needed to extract
            put16(to, 0x0800);           // names in UTF-8
            put16(to, 0);                // stored
            put16(to, dosTime);
            put16(to, dosDate);
            put32(to, crc);
            // The size is written twice, as compressed and as uncompressed; they are equal because
            // the data is stored as it is.
            put32(to, quint32(data.size()));
            put32(to, quint32(data.size()));
            put16(to, quint32(name.size()));
            put16(to, 0);  // extra field
            if (central) {
                put16(to, 0);  // comment
                put16(to, 0);  // disk
                put16(to, 0);  // internal attributes
                put32(to, 0);  // external attributes
                put32(to, offset);
            }
            to.append(name);
        };
        header(out, false);
        out.append(data);
        header(directory, true);
    }
    const quint32 directoryAt = quint32(out.size());
    out.append(directory);
    put32(out, 0x06054b50u);
    put16(out, 0);
    put16(out, 0);
    // The count also goes in twice: entries on this disk and entries in total, the same for a
    // single-part archive.
    put16(out, quint32(entries.size()));
    put16(out, quint32(entries.size()));
    put32(out, quint32(directory.size()));
    put32(out, directoryAt);
    put16(out, 0);
    return out;
}

QByteArray docx(const QStringList& paragraphs) {
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    QByteArray body;
    // Escaping keeps characters such as & and < in the text from breaking the XML, and xml:space
    // stops Word from dropping blanks at the ends of a paragraph.
    for (const QString& p : paragraphs)
        body += "<w:p><w:r><w:t xml:space=\"preserve\">" + p.toHtmlEscaped().toUtf8() +
                "</w:t></w:r></w:p>";
    return zipStored({
        {"[Content_Types].xml",
         xml + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" "
               "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
        {"_rels/.rels",
         xml + "<Relationships "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
               "officeDocument/2006/relationships/officeDocument\" "
               "Target=\"word/document.xml\"/></Relationships>"},
        {"word/document.xml",
         xml +
             "<w:document "
             "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
             "<w:body>" +
             body + "</w:body></w:document>"},
    });
}

// --- The materials
// --------------------------------------------------------------------------------

// A relative path without "." or ".." segments, so that the document stays inside the folder.
bool staysInside(const QString& path) {
    if (path.isEmpty() || QDir::isAbsolutePath(path)) return false;
    // split() keeps empty parts, so "a//b" and "a/" are refused too, while "a/b.pdf" passes.
    for (const QString& segment : path.split(QLatin1Char('/')))
        if (segment.isEmpty() || segment == QStringLiteral(".") || segment == QStringLiteral(".."))
            return false;
    return true;
}

// Joins each material to its olympiad and period by id and writes one file in the format its
// suffix asks for. An id without a match gives an empty text instead of an error, but a failed
// write throws and leaves the files made so far.
int makeMaterials(const QString& dumpPath, const QString& folder) {
    const QString sql = QString::fromUtf8(readFile(dumpPath));
    const auto olympiads =
        namesOf(rowsOf(sql, QStringLiteral("vex_educationallist")), QStringLiteral("nameEdu"));
    const auto periods =
        namesOf(rowsOf(sql, QStringLiteral("vex_periods")), QStringLiteral("name"));
    int made = 0;
    for (const Row& m : rowsOf(sql, QStringLiteral("vex_methodology"))) {
        const QString file = m.value(QStringLiteral("bodyFile"));
        // A refused path, an empty one included, skips only this material; it is reported, not
        // counted, and does not change the exit code.
        if (!staysInside(file)) {
            std::fprintf(stderr, "skipped the material file %s\n", qPrintable(file));
            continue;
        }
        const QStringList lines{
            olympiads.value(m.value(QStringLiteral("educationlListID"))),
            m.value(QStringLiteral("comment")),
            QStringLiteral("Муниципальный этап всероссийской олимпиады школьников, %1 учебный год")
                .arg(periods.value(m.value(QStringLiteral("periodID")))),
            QStringLiteral("Демонстрационный документ: настоящие материалы публикует "
                           "региональный оператор олимпиады."),
            QStringLiteral("Файл: %1").arg(file),
        };
        const QString path = folder + QLatin1Char('/') + file;
        // Lower case, so that "Plan.PDF" is also made as a PDF; the file name itself keeps its
        // spelling.
        const QString suffix = QFileInfo(file).suffix().toLower();
        if (suffix == QStringLiteral("pdf")) {
            // Both texts go into a single arg() call, which replaces the markers in one pass, so a
            // "%2" inside the first text is left alone.
            QString html = QStringLiteral("<h1>%1</h1><h2>%2</h2>")
                               .arg(lines.at(0).toHtmlEscaped(), lines.at(1).toHtmlEscaped());
            for (const QString& line : lines.mid(2))
                html += QStringLiteral("<p>%1</p>").arg(line.toHtmlEscaped());
            printPdf(html, lines.at(1), path);
        } else if (suffix == QStringLiteral("docx")) {
            writeFile(path, docx(lines));
        } else {
            writeFile(path, lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        }
        ++made;
    }
    std::printf("%d material documents in %s\n", made, qPrintable(folder));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Fonts and text layout need the application object, so it is created before any document.
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    try {
        if (args.size() == 4 && args.at(1) == QStringLiteral("pdf")) {
            // This document is parsed only to get the page's title; printPdf builds its own from
            // the same HTML.
            QTextDocument page;
            page.setHtml(QString::fromUtf8(readFile(args.at(2))));
            const QString title = page.metaInformation(QTextDocument::DocumentTitle);
            printPdf(QString::fromUtf8(readFile(args.at(2))), title, args.at(3));
            return 0;
        }
        if (args.size() == 4 && args.at(1) == QStringLiteral("materials"))
            return makeMaterials(args.at(2), args.at(3));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morvane_webdocs: %s\n", e.what());
        return 1;
    }
    // Reached when the arguments fit neither form. The exit code 2 tells wrong usage apart from a
    // failed run, which gives 1.
    std::fputs("usage: morvane_webdocs pdf PAGE.htm GUIDE.pdf | materials DEMO.sql FOLDER\n",
               stderr);
    return 2;
}
