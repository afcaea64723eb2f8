/*
 * Loads RTF or plain text into a QTextDocument through RtfReader and reads the document back to
 * check text, character formats, paragraph formats, damaged input and the length limit. Helpers
 * turn the document into plain strings, so the data tables can state results as readable text.
 * QtTest runs each function ending in _data before its partner, which then runs once per row and
 * fetches the columns by name. Every run loads into a document of its own, so rows do not depend
 * on one another.
 */
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include "richtext/RtfReader.h"

namespace {

// The sources hold UTF-8. An RTF escape such as \'cf stays four ASCII characters here; decoding it
// is left to the reader.
QString u8(const char* text) { return QString::fromUtf8(text); }

QString repeated(const QString& part, int count) { return part.repeated(count); }

// The document's text with its blocks joined by '\n'; line separators, no-break spaces and the
// like stay as they are.
QString blocksText(const QTextDocument& document) {
    // A block's text excludes its paragraph break, so an empty last paragraph shows as a final
    // '\n', while an empty document, which still has one block, gives an empty string.
    QStringList blocks;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) blocks << b.text();
    return blocks.join(u'\n');
}

// The words come in a fixed order, which the expected strings must follow: "bold 16pt #ff0000",
// never the colour first. Unformatted text gives an empty string.
QString describe(const QTextCharFormat& f) {
    QStringList parts;
    if (f.fontWeight() == QFont::Bold) parts << "bold";
    if (f.fontItalic()) parts << "italic";
    if (f.fontUnderline()) parts << "underline";
    if (f.fontStrikeOut()) parts << "strike";
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) parts << "super";
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) parts << "sub";
    // Size and colours are listed only if set explicitly. Text in the default size or the
    // automatic colour adds no word, which is how the tests tell "not set" from "set to black".
    if (f.hasProperty(QTextFormat::FontPointSize))
        parts << QString::number(f.fontPointSize()) + "pt";
    if (f.hasProperty(QTextFormat::ForegroundBrush)) parts << f.foreground().color().name();
    if (f.hasProperty(QTextFormat::BackgroundBrush)) parts << "on " + f.background().color().name();
    return parts.join(u' ');
}

// The format of every character of the first `word` in the document, described; "missing" or
// "mixed" when the word is not there or its characters differ.
QString formatOf(const QTextDocument& document, const QString& word) {
    // Raw text has one character for each document position, paragraph separators included, so an
    // index in it can be used as a cursor position.
    const qsizetype at = document.toRawText().indexOf(word);
    if (at < 0) return "missing";
    // QTextCursor wants a document it could change; here it is only moved and read, so the const
    // promise of the parameter holds.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    QString first;
    for (qsizetype k = 0; k < word.size(); ++k) {
        cursor.setPosition(int(at + k + 1));  // the format of the character before the cursor
        const QString d = describe(cursor.charFormat());
        if (k == 0) first = d;
        // Comparing each character with the first one catches formatting that starts or stops in
        // the middle of the word.
        if (d != first) return "mixed";
    }
    return first;
}

// A typical WordPad file shared by three tables. The heading is centred, red, bold and \fs32, that
// is 16 points. The \fs22 stands before the first \par, and \pard resets only paragraph settings,
// so the second paragraph is left-aligned yet keeps the 11 points.
const char* const kWordPad =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0\\nouicompat\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 "
    "Tahoma;}{\\f1\\fnil\\fcharset0 Calibri;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
    "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
    "\\pard\\sa200\\sl276\\slmult1\\qc\\cf1\\b\\f0\\fs32\\'c2\\'ed\\'e8\\'ec\\'e0\\'ed\\'e8\\'e5!"
    "\\cf0\\b0\\fs22\\par\r\n"
    "\\pard\\sa200\\sl276\\slmult1\\'d1\\'f0\\'ee\\'ea \\'e4\\'ee 1 "
    "\\'ec\\'e0\\'ff.\\f1\\lang9\\par\r\n"
    "}\r\n";

}  // namespace

// The class has Q_OBJECT and lives in a .cpp file, so its moc output must be included at the end.
// A new slot needs its declaration here, and its table must carry the same name plus _data to be
// found.
class TestRtfReader : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void isRtf_data();
    void isRtf();
    void text_data();
    void text();
    void charFormat_data();
    void charFormat();
    void alignment_data();
    void alignment();
    void paragraphSpacing();
    void robustness_data();
    void robustness();
    void replacesContent();
    void limit_data();
    void limit();
};

// Only lower-case {\rtf counts, with white space allowed before it and no version number required.
// Anything else in front makes the text plain.
void TestRtfReader::isRtf_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rtf");
    QTest::addRow("document") << u8("{\\rtf1\\ansi x}") << true;
    QTest::addRow("signature only") << u8("{\\rtf") << true;
    QTest::addRow("white space first") << u8(" \r\n\t{\\rtf1 x}") << true;
    QTest::addRow("empty") << QString() << false;
    QTest::addRow("plain text") << u8("Объявление") << false;
    QTest::addRow("text first") << u8("x{\\rtf1 x}") << false;
    QTest::addRow("upper case") << u8("{\\RTF1 x}") << false;
    QTest::addRow("no backslash") << u8("{rtf1 x}") << false;
    QTest::addRow("group only") << u8("{\\ansi x}") << false;
}

void TestRtfReader::isRtf() {
    QFETCH(QString, text);
    QFETCH(bool, rtf);
    QCOMPARE(RtfReader::isRtf(text), rtf);
}

void TestRtfReader::text_data() {
    QTest::addColumn<QString>("rtf");
    QTest::addColumn<QString>("expected");

    // Not RTF: shown as it is, Cyrillic typed straight in included.
    QTest::addRow("plain Cyrillic") << u8("Привет, эксперт!") << u8("Привет, эксперт!");
    // CR LF, a lone CR and a lone LF each make exactly one paragraph break.
    QTest::addRow("plain line ends") << u8("а\r\nб\rв\nг") << u8("а\nб\nв\nг");
    // The signature counts only at the start, so later RTF in plain text is shown literally.
    QTest::addRow("plain with RTF later") << u8("see {\\rtf1 x}") << u8("see {\\rtf1 x}");
    // Each letter here is below U+0100 and is taken as a byte: Ï is U+00CF, and byte CF is П in
    // Windows-1251.
    QTest::addRow("plain Windows-1251 read as Latin-1") << u8("Ïðèâåò") << u8("Привет");

    // Code pages.
    QTest::addRow("1251 escapes")
        << u8("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}") << u8("Привет");
    QTest::addRow("upper-case hex") << u8("{\\rtf1\\ansicpg1251 \\'C4\\'E0}") << u8("Да");
    // Byte 88 tells the code pages apart: it is the euro sign in Windows-1251 but a circumflex in
    // 1252.
    QTest::addRow("1251 by default") << u8("{\\rtf1 \\'c4\\'e0 \\'88}") << u8("Да €");
    QTest::addRow("ANSI is the desktop's 1251") << u8("{\\rtf1\\ansi \\'c4\\'e0}") << u8("Да");
    QTest::addRow("1252 named") << u8("{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}") << u8("café");
    // A code page we cannot read leaves the default one.
    QTest::addRow("unknown code page") << u8("{\\rtf1\\ansicpg99999 \\'c4\\'e0}") << u8("Да");
    // The document says 1252, but charset 204 of font 1 switches its bytes to 1251. Inside the
    // group font 0 makes e9 an é again, and after the closing brace font 1 is back, so e0 is а.
    QTest::addRow("font charset") << u8("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss Arial;}"
                                        "{\\f1\\fnil\\fcharset204 Tahoma;}}\\f0 caf\\'e9 "
                                        "\\f1\\'c4\\'e0 {\\f0\\'e9}\\'e0}")
                                  << u8("café Да éа");
    // Charset 0 must not force 1252, or c4 e0 would come out as Äà.
    QTest::addRow("ANSI font keeps document code page")
        << u8("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0\\'c4\\'e0}")
        << u8("Да");
    QTest::addRow("Cyrillic typed in RTF")
        << u8("{\\rtf1\\ansi\\ansicpg1251 Привет \\'e4\\'e0}") << u8("Привет да");
    // Characters up to U+00FF are bytes of the code page, as the database keeps them.
    QTest::addRow("Windows-1251 read as Latin-1 in RTF")
        << u8("{\\rtf1\\ansi\\ansicpg1251 Ïðèâåò}") << u8("Привет");
    // The counterpart of the row before: the same rule with code page 1252, where byte E9 is é and
    // not the Cyrillic й.
    QTest::addRow("Latin-1 bytes in a 1252 document")
        << u8("{\\rtf1\\ansi\\ansicpg1252 caf\u00e9}") << u8("café");

    // Unicode.
    QTest::addRow("unicode, fallback skipped")
        << u8("{\\rtf1\\ansi\\ansicpg1251\\uc1\\u1055\\'cf\\u1088\\'f0\\u1080\\'e8}") << u8("При");
    QTest::addRow("unicode, one fallback by default")
        << u8("{\\rtf1 \\u1044?\\u1072?}") << u8("Да");
    QTest::addRow("uc2") << u8("{\\rtf1\\uc2\\u1044??x}") << u8("Дx");
    QTest::addRow("uc0") << u8("{\\rtf1\\uc0\\u1044\\u1072 x}") << u8("Даx");
    // The 2 ends with its group. Outside, the count is 1 again, so only the question mark goes and
    // b stays.
    QTest::addRow("uc belongs to its group")
        << u8("{\\rtf1{\\uc2\\u1044??}\\u1072?b}") << u8("Даb");
    // A whole control word counts as one fallback item, so \bullet and its delimiting space vanish
    // and x is shown.
    QTest::addRow("fallback control word counts one")
        << u8("{\\rtf1\\u1044\\bullet x}") << u8("Дx");
    // Three items are due but only one comes before the brace. Skipping stops there, otherwise b
    // would be lost.
    QTest::addRow("fallback ends at group") << u8("{\\rtf1\\uc3\\u1044?{b}}") << u8("Дb");
    // RTF writes the number as signed 16-bit: -1279 + 65536 = 64257, which is U+FB01.
    QTest::addRow("negative unicode") << u8("{\\rtf1\\u-1279?}") << u8("ﬁ");
    // The halves are D83D (-10179 + 65536 = 55357) and DE00 (-8704 + 65536 = 56832), and must be
    // joined to U+1F600.
    QTest::addRow("surrogate pair") << u8("{\\rtf1\\u-10179?\\u-8704?}") << u8("😀");

    // Text and special characters.
    QTest::addRow("paragraphs") << u8("{\\rtf1 one\\par two\\par\\par three\\par}")
                                << u8("one\ntwo\n\nthree");
    // \line stays inside the paragraph as U+2028; it does not start a new block.
    QTest::addRow("line and tab") << u8("{\\rtf1 a\\line b\\tab c}") << u8("a\u2028b\tc");
    QTest::addRow("escaped characters") << u8("{\\rtf1 \\\\\\{\\}}") << u8("\\{}");
    QTest::addRow("special hyphens and spaces")
        << u8("{\\rtf1 a\\~b\\-c\\_d}") << u8("a\u00A0b\u00ADc\u2011d");
    QTest::addRow("typographic words")
        << u8("{\\rtf1\\ldblquote a\\rdblquote\\emdash b}") << u8("“a”—b");
    // The first space ends \b and is swallowed, the second is text.
    QTest::addRow("one delimiting space") << u8("{\\rtf1\\b  two}") << u8(" two");
    // A minus belongs to a number only directly after the letters and before a digit. After \fs20
    // and in \i-z it is ordinary text.
    QTest::addRow("word ends at non-letter") << u8("{\\rtf1\\b0;x\\fs20-y\\i-z}") << u8(";x-y-z");
    QTest::addRow("source line ends ignored") << u8("{\\rtf1 a\r\nb\nc\rd}") << u8("abcd");
    // A backslash before a line end acts as \par, and CR LF after it makes one break, not two.
    QTest::addRow("backslash line end") << u8("{\\rtf1 a\\\nb\\\r\nc}") << u8("a\nb\nc");
    QTest::addRow("unknown words") << u8("{\\rtf1\\foo x\\barbaz12 y\\qqq-5 z}") << u8("xyz");
    // The name starts with "par" but must be read whole. Cutting it to a known word would break
    // the paragraph.
    QTest::addRow("long word is not a known one")
        << u8("{\\rtf1 a\\parxxxxxxxxxxxx b}") << u8("ab");
    QTest::addRow("text after the document") << u8("{\\rtf1 a}b") << u8("a");
    QTest::addRow("empty document") << u8("{\\rtf1}") << QString();
    // Each \cell becomes a tab and \row a paragraph break, so the row ends with a tab after b.
    QTest::addRow("table cells") << u8("{\\rtf1\\trowd\\cellx100\\cellx200\\intbl a\\cell b"
                                       "\\cell\\row after}")
                                 << u8("a\tb\t\nafter");

    // Destinations whose text is not shown.
    QTest::addRow("tables and info")
        << u8("{\\rtf1{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1{\\*\\panose 0}Times;}}"
              "{\\colortbl;\\red1\\green2\\blue3;}{\\stylesheet{\\s0 Normal;}}"
              "{\\info{\\title T}{\\author A}}text}")
        << u8("text");
    QTest::addRow("picture") << u8("{\\rtf1 a{\\pict\\wmetafile8\\picw10 0102ab\\par}b}")
                             << u8("ab");
    QTest::addRow("binary data") << u8("{\\rtf1 a{\\pict\\bin3 }{\\}b}") << u8("ab");
    QTest::addRow("optional destinations")
        << u8("{\\rtf1 a{\\*\\generator Riched20;}{\\*\\unknown {nested x} y\\par}b}") << u8("ab");
    QTest::addRow("well-known destinations")
        << u8("{\\rtf1{\\header h}{\\footer f}{\\object o}{\\themedata 01}"
              "{\\colorschememapping c}{\\latentstyles l}{\\datastore d}{\\listtable t}"
              "{\\listoverridetable t}{\\rsidtbl r}{\\generator g}{\\xmlnstbl x}{\\mmathPr m}"
              "body}")
        << u8("body");
    // The instruction is an optional destination and is dropped; the visible result of the field
    // remains.
    QTest::addRow("field result") << u8("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"x\"}"
                                        "{\\fldrslt link}}}")
                                  << u8("link");
    // \pntext holds the bullet for readers that do not number lists themselves, so it is shown,
    // while the \pn description is not. Byte B7 is the middle dot.
    QTest::addRow("list bullet") << u8("{\\rtf1{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt"
                                       "{\\pntxtb\\'b7}}item}")
                                 << u8("·\titem");
    // The last \par ends the last paragraph and adds no empty one after it.
    QTest::addRow("WordPad document") << u8(kWordPad) << u8("Внимание!\nСрок до 1 мая.");
}

void TestRtfReader::text() {
    QFETCH(QString, rtf);
    QFETCH(QString, expected);
    QTextDocument document;
    RtfReader::load(rtf, document);
    QCOMPARE(blocksText(document), expected);
}

// A word is looked up by its first occurrence, so it must not appear earlier in the shown text.
// The format column uses the words and the order of describe().
void TestRtfReader::charFormat_data() {
    QTest::addColumn<QString>("rtf");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("format");

    const QString bold = u8("{\\rtf1 plain \\b strong\\b0  normal}");
    QTest::addRow("unformatted") << bold << u8("plain") << QString();
    QTest::addRow("bold") << bold << u8("strong") << u8("bold");
    QTest::addRow("bold off") << bold << u8("normal") << QString();
    QTest::addRow("bold with parameter")
        << u8("{\\rtf1\\b1 strong\\b0  normal}") << u8("strong") << u8("bold");
    QTest::addRow("group ends bold")
        << u8("{\\rtf1{\\b strong} normal}") << u8("normal") << QString();
    QTest::addRow("nested") << u8("{\\rtf1\\b bold {\\i both} again}") << u8("both")
                            << u8("bold italic");
    // The closing brace takes away the italic set inside the group but leaves the bold set outside
    // it.
    QTest::addRow("outer restored")
        << u8("{\\rtf1\\b bold {\\i both} again}") << u8("again") << u8("bold");
    QTest::addRow("italic") << u8("{\\rtf1\\i slanted\\i0  upright}") << u8("slanted")
                            << u8("italic");
    QTest::addRow("underline") << u8("{\\rtf1\\ul under\\ulnone  over}") << u8("under")
                               << u8("underline");
    QTest::addRow("ulnone") << u8("{\\rtf1\\ul under\\ulnone  over}") << u8("over") << QString();
    QTest::addRow("ul0") << u8("{\\rtf1\\ul under\\ul0  over}") << u8("over") << QString();
    QTest::addRow("double underline")
        << u8("{\\rtf1\\uldb twice}") << u8("twice") << u8("underline");
    QTest::addRow("strike") << u8("{\\rtf1\\strike gone}") << u8("gone") << u8("strike");
    QTest::addRow("superscript") << u8("{\\rtf1 x{\\super 2}}") << u8("2") << u8("super");
    // \fs counts half-points: 28 gives 14pt, and the odd 21 below gives 10.5pt without rounding.
    QTest::addRow("font size") << u8("{\\rtf1\\fs28 big}") << u8("big") << u8("14pt");
    QTest::addRow("odd half-points") << u8("{\\rtf1\\fs21 mid}") << u8("mid") << u8("10.5pt");
    // The number exceeds 32 bits; it must end at the upper limit of 1638pt and not wrap to a small
    // or negative size.
    QTest::addRow("huge size clamped")
        << u8("{\\rtf1\\fs99999999999999 huge}") << u8("huge") << u8("1638pt");
    QTest::addRow("plain resets")
        << u8("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\b\\i\\ul\\strike\\fs40\\cf1\\cb1 a"
              "\\plain reset}")
        << u8("reset") << QString();

    // The empty entry before the first semicolon is colour 0, the automatic one, so red is 1 and
    // blue is 2. Index 9 lies past the table and must act like 0.
    const QString colours =
        u8("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
           "\\cf1 red\\cf2  blue\\cf0  auto\\cf9  missing {\\highlight2 marked}{\\cb1 shaded}}");
    QTest::addRow("colour 1") << colours << u8("red") << u8("#ff0000");
    QTest::addRow("colour 2") << colours << u8("blue") << u8("#0000ff");
    QTest::addRow("colour 0 is auto") << colours << u8("auto") << QString();
    QTest::addRow("missing colour is auto") << colours << u8("missing") << QString();
    QTest::addRow("highlight") << colours << u8("marked") << u8("on #0000ff");
    QTest::addRow("cb") << colours << u8("shaded") << u8("on #ff0000");
    // Components left out count as 0, so green 128 alone gives #008000.
    QTest::addRow("partial colour entry")
        << u8("{\\rtf1{\\colortbl;\\green128;}\\cf1 g}") << u8("g") << u8("#008000");

    // Formatting words inside skipped groups must not leak into the text that follows.
    QTest::addRow("skipped group keeps no formatting")
        << u8("{\\rtf1{\\*\\x\\b}{\\pict\\i}plain}") << u8("plain") << QString();
    // Even 5000 groups down, closing the bold group must restore the format from before it.
    QTest::addRow("deep groups leave outer formatting")
        << u8("{\\rtf1 ") + repeated(u8("{"), 5000) + u8("{\\b deep}after") +
               repeated(u8("}"), 5000) + u8("}")
        << u8("after") << QString();
    QTest::addRow("WordPad heading") << u8(kWordPad) << u8("Внимание!") << u8("bold 16pt #ff0000");
    QTest::addRow("WordPad body") << u8(kWordPad) << u8("Срок") << u8("11pt");
}

void TestRtfReader::charFormat() {
    QFETCH(QString, rtf);
    QFETCH(QString, word);
    QFETCH(QString, format);
    QTextDocument document;
    RtfReader::load(rtf, document);
    QCOMPARE(formatOf(document, word), format);
}

// One number per paragraph. The alignment in force when the paragraph ends holds for all of it.
void TestRtfReader::alignment_data() {
    QTest::addColumn<QString>("rtf");
    QTest::addColumn<QList<int>>("alignments");
    const int left = Qt::AlignLeft, centre = Qt::AlignHCenter, right = Qt::AlignRight,
              justify = Qt::AlignJustify;

    QTest::addRow("all four") << u8("{\\rtf1\\qc c\\par\\pard l\\par\\qr r\\par\\qj j\\par\\ql l}")
                              << QList<int>{centre, left, right, justify, left};
    // \par alone does not reset the alignment; only \pard or another alignment word does.
    QTest::addRow("kept to the next paragraph")
        << u8("{\\rtf1\\qc a\\par b}") << QList<int>{centre, centre};
    // \qr comes after the text but before the mark, so it still applies to the paragraph with a.
    QTest::addRow("set before the mark")
        << u8("{\\rtf1 a\\qr\\par\\pard b}") << QList<int>{right, left};
    // The paragraph ended inside the group and stays right-aligned, while b takes the alignment
    // from before the group.
    QTest::addRow("group restores") << u8("{\\rtf1{\\qr a\\par}b}") << QList<int>{right, left};
    QTest::addRow("last paragraph mark") << u8("{\\rtf1\\qj a\\par}") << QList<int>{justify};
    QTest::addRow("no paragraph mark") << u8("{\\rtf1\\qc a}") << QList<int>{centre};
    QTest::addRow("empty paragraphs")
        << u8("{\\rtf1\\qc\\par\\qr\\par}") << QList<int>{centre, right};
    QTest::addRow("WordPad") << u8(kWordPad) << QList<int>{centre, left};
}

void TestRtfReader::alignment() {
    QFETCH(QString, rtf);
    QFETCH(QList<int>, alignments);
    QTextDocument document;
    RtfReader::load(rtf, document);
    QList<int> actual;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        actual << int(b.blockFormat().alignment());
    // Comparing whole lists also checks the number of paragraphs, so a surplus empty block fails
    // too.
    QCOMPARE(actual, alignments);
}

void TestRtfReader::paragraphSpacing() {
    // Twips (1/1440 inch) become the document's pixels (1/96 inch).
    QTextDocument document;
    // Fifteen twips make one pixel (1440 / 96): 720 gives 48, 300 gives 20, -360 gives -24, 120
    // gives 8 and 60 gives 4. The negative indent hangs the first line to the left.
    RtfReader::load(u8("{\\rtf1\\li720\\ri300\\fi-360\\sb120\\sa60 item\\par\\pard plain}"),
                    document);
    const QTextBlockFormat item = document.begin().blockFormat();
    QCOMPARE(item.leftMargin(), 48.0);
    QCOMPARE(item.rightMargin(), 20.0);
    QCOMPARE(item.textIndent(), -24.0);
    QCOMPARE(item.topMargin(), 8.0);
    QCOMPARE(item.bottomMargin(), 4.0);
    // \pard must clear the margins and the indent for the paragraph after it.
    const QTextBlockFormat plain = document.begin().next().blockFormat();
    QCOMPARE(plain.leftMargin(), 0.0);
    QCOMPARE(plain.textIndent(), 0.0);
}

// Every part in "shown" must occur in the text and no part in "hidden" may. Where both are empty,
// the row only demands that load() returns.
void TestRtfReader::robustness_data() {
    QTest::addColumn<QString>("rtf");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");

    QTest::addRow("truncated in text")
        << u8("{\\rtf1 Hello \\b wor") << QStringList{"Hello wor"} << QStringList{};
    QTest::addRow("truncated in word")
        << u8("{\\rtf1 Hello\\b") << QStringList{"Hello"} << QStringList{};
    // The input ends after one hex digit; the complete escape before it must survive.
    QTest::addRow("truncated in escape")
        << u8("{\\rtf1\\ansicpg1251 \\'cf\\'f") << QStringList{u8("П")} << QStringList{};
    QTest::addRow("truncated after \\u")
        << u8("{\\rtf1 x\\u1044") << QStringList{u8("xД")} << QStringList{};
    QTest::addRow("lone backslash at end")
        << u8("{\\rtf1 end\\") << QStringList{"end"} << QStringList{};
    QTest::addRow("missing closing braces")
        << u8("{\\rtf1 {\\b {\\i deep") << QStringList{"deep"} << QStringList{};
    // The first surplus brace closes the document, and those after it must not cause any harm.
    QTest::addRow("extra closing braces")
        << u8("{\\rtf1 {a}b}}}}") << QStringList{"ab"} << QStringList{};
    QTest::addRow("only a signature") << u8("{\\rtf") << QStringList{} << QStringList{};
    // Groups nested this deep could exhaust the call stack of a reader that recursed for each
    // brace. They must still be counted exactly, or " after" would fall outside the document and
    // be lost.
    QTest::addRow("deep nesting") << u8("{\\rtf1 ") + repeated(u8("{"), 100000) + u8("deep") +
                                         repeated(u8("}"), 100000) + u8(" after}")
                                  << QStringList{"deep after"} << QStringList{};
    QTest::addRow("deep nesting, never closed")
        << u8("{\\rtf1 ") + repeated(u8("{\\b "), 100000) + u8("x") << QStringList{"x"}
        << QStringList{};
    // Skipping must also work this deep: the destination stays hidden and ends at its own brace,
    // so "shown" appears.
    QTest::addRow("destination beyond the depth limit")
        << u8("{\\rtf1 ") + repeated(u8("{"), 3000) + u8("{\\*\\x hidden}shown") +
               repeated(u8("}"), 3000) + u8(" after}")
        << QStringList{"shown after"} << QStringList{"hidden"};
    QTest::addRow("very long word") << u8("{\\rtf1 a\\") + repeated(u8("x"), 100000) + u8(" b}")
                                    << QStringList{"ab"} << QStringList{};
    // The digits fit no integer type, yet all of them belong to the number and none may appear as
    // text.
    QTest::addRow("very long number") << u8("{\\rtf1 a\\fs") + repeated(u8("9"), 100000) + u8(" b}")
                                      << QStringList{"ab"} << QStringList{};
    QTest::addRow("huge parameters")
        << u8("{\\rtf1\\fs99999999999999\\cf99999999999\\cb-99999999999\\li-99999999999"
              "\\fi99999999999 x\\par y}")
        << QStringList{"x\ny"} << QStringList{};
    // The fallback count covers the rest of the group, \par included, but ends with it, so "kept"
    // is shown.
    QTest::addRow("huge uc") << u8("{\\rtf1{\\uc99999999999\\u1044 skipped\\par too}kept}")
                             << QStringList{u8("Дkept")} << QStringList{"skipped", "too"};
    // None of the three numbers is a valid code, and each leaves one question mark in the text.
    QTest::addRow("unicode out of range") << u8("{\\rtf1\\u99999999999?\\u-99999?\\u1114112?ok}")
                                          << QStringList{"???ok"} << QStringList{};
    QTest::addRow("unicode control characters")
        << u8("{\\rtf1 a\\u0?\\u7?b}") << QStringList{"ab"} << QStringList{};
    // Broken escapes lose only what was read as part of them: after \' both z stay as text, in
    // \'4x the 4 goes and x stays, and the last one has nothing left to read.
    QTest::addRow("bad hex escapes")
        << u8("{\\rtf1 a\\'zzb\\'4x\\'") << QStringList{"azzbx"} << QStringList{};
    // The length reaches past the end, so all the rest is data. It has to be cut to what is there.
    QTest::addRow("binary beyond the end")
        << u8("{\\rtf1 a\\bin99999999999 xyz") << QStringList{"a"} << QStringList{"xyz"};
    QTest::addRow("negative binary length")
        << u8("{\\rtf1 a\\bin-5 b}") << QStringList{"ab"} << QStringList{};
    // Components outside 0 to 255 and an entry without its closing semicolon; only the text after
    // the table is checked.
    QTest::addRow("broken colour table")
        << u8("{\\rtf1{\\colortbl\\red999\\green-5\\blue7}\\cf0\\cf1 x}") << QStringList{"x"}
        << QStringList{};
    QTest::addRow("many unknown words")
        << u8("{\\rtf1 a") + repeated(u8("\\zz12\\y-3 "), 20000) + u8("b}") << QStringList{"ab"}
        << QStringList{};
    QTest::addRow("many paragraphs") << u8("{\\rtf1 ") + repeated(u8("p\\par "), 20000) + u8("end}")
                                     << QStringList{"p\nend"} << QStringList{};
    QTest::addRow("unknown control symbols")
        << u8("{\\rtf1 a\\:\\|\\!\\ b}") << QStringList{"ab"} << QStringList{};
    QTest::addRow("unpaired surrogates typed in")
        << u8("{\\rtf1 a") + QChar(0xD800) + u8("b") + QChar(0xDC00) + u8("c}") << QStringList{"a"}
        << QStringList{};

    // A fixed mix of RTF's special characters: whatever it shows, the reader must return.
    QString noise = u8("{\\rtf1 ");
    const QString alphabet = u8("{}\\'-*;u1b0c9 fsparqxЖ");
    // The fixed seed gives the same 200000 characters on each run, so a failure can be repeated.
    QRandomGenerator random(20240501);
    for (int i = 0; i < 200000; ++i) noise += alphabet[random.bounded(int(alphabet.size()))];
    QTest::addRow("noise") << noise << QStringList{} << QStringList{};
}

void TestRtfReader::robustness() {
    QFETCH(QString, rtf);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    QTextDocument document;
    RtfReader::load(rtf, document);
    const QString text = blocksText(document);
    // The part is passed as the message, so a failure names the text that was missing or should
    // not have been there.
    for (const QString& part : shown) QVERIFY2(text.contains(part), qPrintable(part));
    for (const QString& part : hidden) QVERIFY2(!text.contains(part), qPrintable(part));
}

void TestRtfReader::replacesContent() {
    QTextDocument document;
    document.setPlainText("old");
    RtfReader::load(u8("{\\rtf1\\b new}"), document);
    QCOMPARE(blocksText(document), u8("new"));
    // Loading must leave undo switched on but with no history, so that nobody can step back to
    // "old".
    QVERIFY(document.isUndoRedoEnabled());
    QVERIFY(!document.isUndoAvailable());
    RtfReader::load(u8("plain again"), document);
    QCOMPARE(blocksText(document), u8("plain again"));
    // The bold of the previous load must not carry over into plain text loaded into the same
    // document.
    QCOMPARE(formatOf(document, u8("plain")), QString());
}

// With a limit the document takes at most that many characters, paragraph breaks counted, and
// says whether the text had more.
void TestRtfReader::limit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("whole");
    // The shown text counts 10 characters: abc, a break, defg, a break and h. The limits below are
    // measured against that, not against the length of the RTF.
    const QString rtf = u8("{\\rtf1 abc\\par de{\\b fg}\\par h}");
    QTest::newRow("no limit") << rtf << -1 << u8("abc\ndefg\nh") << true;
    QTest::newRow("exactly all") << rtf << 10 << u8("abc\ndefg\nh") << true;
    QTest::newRow("more than all") << rtf << 1000 << u8("abc\ndefg\nh") << true;
    QTest::newRow("cut in a run") << rtf << 2 << u8("ab") << false;
    // All of abc fits, but the break after it does not, so the text is not whole.
    QTest::newRow("cut at the end of a run") << rtf << 3 << u8("abc") << false;
    // The break is the fourth character and already opens an empty paragraph, hence the final
    // '\n'.
    QTest::newRow("cut after a break") << rtf << 4 << u8("abc\n") << false;
    QTest::newRow("cut in a group") << rtf << 7 << u8("abc\ndef") << false;
    QTest::newRow("nothing") << rtf << 0 << QString() << false;
    // Even a limit of 0 reports the text as whole when there was nothing to leave out.
    QTest::newRow("empty document, no room") << u8("{\\rtf1 }") << 0 << QString() << true;
    // The emoji takes two UTF-16 units. After a only one place is free, so it is left out entirely
    // and no lone surrogate remains.
    QTest::newRow("a pair is not split")
        << u8("{\\rtf1 a\\u-10179?\\u-8704?b}") << 2 << u8("a") << false;
    // Now a and the pair fill the three places, but b is still missing, so the result is false.
    QTest::newRow("a pair that fits") << u8("{\\rtf1 a\\u-10179?\\u-8704?b}") << 3
                                      << QStringView(u"a\U0001F600").toString() << false;
    // CR LF counts as one character: one, the break and t make 5, and the whole text needs 7
    // although the input has 8.
    QTest::newRow("plain text cut") << u8("one\r\ntwo") << 5 << u8("one\nt") << false;
    QTest::newRow("plain text whole") << u8("one\r\ntwo") << 7 << u8("one\ntwo") << true;
    QTest::newRow("plain pair is not split")
        << QStringView(u"x\U0001F600").toString() << 2 << u8("x") << false;
}

void TestRtfReader::limit() {
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, shown);
    QFETCH(bool, whole);
    QTextDocument document;
    // The return value tells whether everything fitted; it is false as soon as one character was
    // left out.
    QCOMPARE(RtfReader::load(text, document, limit), whole);
    QCOMPARE(blocksText(document), shown);
}

// Provides main() with the application object and runs the slots of the class.
QTEST_MAIN(TestRtfReader)
#include "tst_rtfreader.moc"
