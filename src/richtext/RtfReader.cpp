#include "richtext/RtfReader.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <QColor>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// How the text is read: the document is a byte stream kept in the database as text, one character
// per byte. Characters up to U+00FF are those bytes: below 0x80 the ASCII of the RTF syntax, from
// 0x80 on bytes of the current code page (so Windows-1251 text that arrived as Latin-1 reads right
// again), exactly like \'hh escapes. A character above U+00FF cannot be a byte: it was typed
// straight into the body (a Cyrillic letter written without an escape) and is shown as itself
// rather than cut to its low byte. A document that names no code page is read in Windows-1251,
// the code page of the Russian desktop the announcements are written on; so is a body that is
// not RTF at all.

namespace {

// Groups nested deeper than this keep their text but not their own formatting, so the state stack
// stays small whatever the input.
constexpr int kMaxDepth = 1000;
// Numeric parameters saturate here; no meaningful value comes near it.
constexpr int kMaxParam = 1'000'000'000;
// Control words have at most 32 letters; longer ones are read through and ignored.
constexpr int kMaxWordLength = 32;
// 1638 points, the largest size that rich-text editors offer.
constexpr int kMaxHalfPoints = 3276;
// 22 inches, more than any page is wide.
constexpr int kMaxTwips = 31680;
constexpr int kDefaultCodePage = 1251;

enum class Dest : quint8 { Text, Skip, FontTable, ColorTable };

struct CharProps {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    qint8 vertical = 0;  // 1 superscript, -1 subscript
    int halfPoints = 0;  // 0: the document's default size
    int color = 0;       // index into the colour table
    int highlight = 0;
    bool operator==(const CharProps&) const = default;
};

struct ParaProps {
    Qt::Alignment align = Qt::AlignLeft;
    int left = 0;  // indents and spacing in twips
    int right = 0;
    int firstLine = 0;
    int before = 0;
    int after = 0;
    bool operator==(const ParaProps&) const = default;
};

// What a group saves: RTF restores all of it when the group closes.
struct Group {
    CharProps chr;
    ParaProps para;
    int font = -1;
    int uc = 1;  // fallback characters that follow each \uN
    Dest dest = Dest::Text;
};

enum class Word {
    // destinations
    FontTable,
    ColorTable,
    Skip,
    // document
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCpg,
    DefaultFont,
    // entries of the font and colour tables
    Font,
    FontCharset,
    FontCodePage,
    Red,
    Green,
    Blue,
    // character formatting
    Plain,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    Super,
    Sub,
    NoSuperSub,
    FontSize,
    Color,
    Highlight,
    UnicodeSkip,
    // paragraph formatting
    Pard,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    LeftIndent,
    RightIndent,
    FirstLineIndent,
    SpaceBefore,
    SpaceAfter,
    // content: these still act in groups nested beyond kMaxDepth
    Par,
    Line,
    Tab,
    Char,
    Unicode,
    Bin,
};

struct Entry {
    Word word;
    char16_t ch = 0;  // the character of Word::Char
};

const std::unordered_map<std::string_view, Entry>& words() {
    static const std::unordered_map<std::string_view, Entry> table = {
        {"fonttbl", {Word::FontTable}},
        {"colortbl", {Word::ColorTable}},
        // Destinations whose content is never shown.
        {"stylesheet", {Word::Skip}},
        {"info", {Word::Skip}},
        {"pict", {Word::Skip}},
        {"header", {Word::Skip}},
        {"headerl", {Word::Skip}},
        {"headerr", {Word::Skip}},
        {"headerf", {Word::Skip}},
        {"footer", {Word::Skip}},
        {"footerl", {Word::Skip}},
        {"footerr", {Word::Skip}},
        {"footerf", {Word::Skip}},
        {"footnote", {Word::Skip}},
        {"annotation", {Word::Skip}},
        {"object", {Word::Skip}},
        {"do", {Word::Skip}},
        {"shpinst", {Word::Skip}},
        {"shprslt", {Word::Skip}},
        {"nonshppict", {Word::Skip}},
        {"fldinst", {Word::Skip}},
        {"pn", {Word::Skip}},
        {"themedata", {Word::Skip}},
        {"colorschememapping", {Word::Skip}},
        {"latentstyles", {Word::Skip}},
        {"datastore", {Word::Skip}},
        {"listtable", {Word::Skip}},
        {"listoverridetable", {Word::Skip}},
        {"rsidtbl", {Word::Skip}},
        {"generator", {Word::Skip}},
        {"xmlnstbl", {Word::Skip}},
        {"mmathPr", {Word::Skip}},
        {"filetbl", {Word::Skip}},
        {"revtbl", {Word::Skip}},
        {"pgdsctbl", {Word::Skip}},
        {"template", {Word::Skip}},
        {"private", {Word::Skip}},
        {"xe", {Word::Skip}},
        {"tc", {Word::Skip}},
        {"txe", {Word::Skip}},

        {"ansi", {Word::Ansi}},
        {"mac", {Word::Mac}},
        {"pc", {Word::Pc}},
        {"pca", {Word::Pca}},
        {"ansicpg", {Word::AnsiCpg}},
        {"deff", {Word::DefaultFont}},

        {"f", {Word::Font}},
        {"fcharset", {Word::FontCharset}},
        {"cpg", {Word::FontCodePage}},
        {"red", {Word::Red}},
        {"green", {Word::Green}},
        {"blue", {Word::Blue}},

        {"plain", {Word::Plain}},
        {"b", {Word::Bold}},
        {"i", {Word::Italic}},
        {"ul", {Word::Underline}},
        {"uld", {Word::Underline}},
        {"uldash", {Word::Underline}},
        {"uldashd", {Word::Underline}},
        {"uldashdd", {Word::Underline}},
        {"uldb", {Word::Underline}},
        {"ulhwave", {Word::Underline}},
        {"ulldash", {Word::Underline}},
        {"ulth", {Word::Underline}},
        {"ulthd", {Word::Underline}},
        {"ulthdash", {Word::Underline}},
        {"ulthdashd", {Word::Underline}},
        {"ulthdashdd", {Word::Underline}},
        {"ulthldash", {Word::Underline}},
        {"ululdbwave", {Word::Underline}},
        {"ulw", {Word::Underline}},
        {"ulwave", {Word::Underline}},
        {"ulnone", {Word::UnderlineNone}},
        {"strike", {Word::Strike}},
        {"striked", {Word::Strike}},
        {"super", {Word::Super}},
        {"sub", {Word::Sub}},
        {"nosupersub", {Word::NoSuperSub}},
        {"fs", {Word::FontSize}},
        {"cf", {Word::Color}},
        {"highlight", {Word::Highlight}},
        {"cb", {Word::Highlight}},
        {"uc", {Word::UnicodeSkip}},

        {"pard", {Word::Pard}},
        {"ql", {Word::AlignLeft}},
        {"qc", {Word::AlignCenter}},
        {"qr", {Word::AlignRight}},
        {"qj", {Word::AlignJustify}},
        {"qd", {Word::AlignJustify}},
        {"li", {Word::LeftIndent}},
        {"lin", {Word::LeftIndent}},
        {"ri", {Word::RightIndent}},
        {"rin", {Word::RightIndent}},
        {"fi", {Word::FirstLineIndent}},
        {"sb", {Word::SpaceBefore}},
        {"sa", {Word::SpaceAfter}},

        {"par", {Word::Par}},
        {"sect", {Word::Par}},
        {"page", {Word::Par}},
        {"column", {Word::Par}},
        // Tables come out as one paragraph per row, cells separated by tabs.
        {"row", {Word::Par}},
        {"nestrow", {Word::Par}},
        {"cell", {Word::Tab}},
        {"nestcell", {Word::Tab}},
        {"line", {Word::Line}},
        {"tab", {Word::Tab}},
        {"u", {Word::Unicode}},
        {"bin", {Word::Bin}},
        {"emdash", {Word::Char, u'\u2014'}},
        {"endash", {Word::Char, u'\u2013'}},
        {"emspace", {Word::Char, u'\u2003'}},
        {"enspace", {Word::Char, u'\u2002'}},
        {"qmspace", {Word::Char, u'\u2005'}},
        {"bullet", {Word::Char, u'\u2022'}},
        {"lquote", {Word::Char, u'\u2018'}},
        {"rquote", {Word::Char, u'\u2019'}},
        {"ldblquote", {Word::Char, u'\u201C'}},
        {"rdblquote", {Word::Char, u'\u201D'}},
        {"zwj", {Word::Char, u'\u200D'}},
        {"zwnj", {Word::Char, u'\u200C'}},
        {"ltrmark", {Word::Char, u'\u200E'}},
        {"rtlmark", {Word::Char, u'\u200F'}},
    };
    return table;
}

// The name under which QStringDecoder knows a code page that RTF documents name; empty for the
// code pages we do not read.
QByteArray codecName(int codePage) {
    switch (codePage) {
        case 437:
        case 850:
        case 852:
        case 866:
        case 932:
        case 936:
        case 949:
        case 950:
            return "cp" + QByteArray::number(codePage);
        case 874:
        case 1250:
        case 1251:
        case 1252:
        case 1253:
        case 1254:
        case 1255:
        case 1256:
        case 1257:
        case 1258:
            return "windows-" + QByteArray::number(codePage);
        case 10000:
            return "macintosh";
        case 10007:
            return "x-mac-cyrillic";
        case 65001:
            return "UTF-8";
    }
    return {};
}

// The code page of a font's \fcharset; 0 when the font follows the document's code page
// (ANSI, default and symbol fonts, and those we do not know).
int charsetCodePage(int charset) {
    switch (charset) {
        case 77:
            return 10000;
        case 128:
            return 932;
        case 129:
            return 949;
        case 134:
            return 936;
        case 136:
            return 950;
        case 161:
            return 1253;
        case 162:
            return 1254;
        case 163:
            return 1258;
        case 177:
            return 1255;
        case 178:
            return 1256;
        case 186:
            return 1257;
        case 204:
            return 1251;
        case 222:
            return 874;
        case 238:
            return 1250;
        case 254:
            return 437;
        case 255:
            return 850;
    }
    return 0;
}

// Bytes of a code page as text. Qt for Windows is built without ICU and knows no code pages but
// its own: there Windows itself decodes every code page that codecName names. Elsewhere a decoder
// per code page is kept, since making one means looking its name up.
class Decoders {
  public:
    QString decode(int codePage, const QByteArray& bytes) {
        if (bytes.isEmpty()) return {};
#ifdef Q_OS_WIN
        if (!codecName(codePage).isEmpty()) {
            const int size = MultiByteToWideChar(UINT(codePage), 0, bytes.constData(),
                                                 int(bytes.size()), nullptr, 0);
            std::wstring text(size_t(std::max(size, 0)), L'\0');
            if (size > 0 && MultiByteToWideChar(UINT(codePage), 0, bytes.constData(),
                                                int(bytes.size()), text.data(), size) == size)
                return QString::fromWCharArray(text.data(), size);
        }
#endif
        auto found = decoders_.find(codePage);
        if (found == decoders_.end())
            found =
                decoders_.emplace(codePage, QStringDecoder(codecName(codePage).constData())).first;
        QStringDecoder& decoder = found->second;
        if (!decoder.isValid()) return QString::fromLatin1(bytes);
        QString text = decoder.decode(bytes);
        decoder.resetState();
        return text;
    }

  private:
    std::map<int, QStringDecoder> decoders_;
};

bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Cuts `text` to at most `size` characters, never between the halves of a surrogate pair.
void truncateWhole(QString& text, qsizetype size) {
    if (size > 0 && text.size() > size && text[size - 1].isHighSurrogate()) --size;
    text.truncate(size);
}

int hexValue(QChar c) {
    if (isDigit(c)) return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

// One pass over the text with an explicit stack of group states; every character is looked at a
// bounded number of times, so any input is read in linear time.
class Reader {
  public:
    Reader(QStringView text, QTextDocument& document, qsizetype maxCharacters)
        : s_(text), cursor_(&document), room_(maxCharacters) {}

    // False when the document was cut at its limit.
    bool whole() const { return whole_; }

    void run() {
        while (i_ < s_.size() && s_[i_] != u'{') ++i_;
        cursor_.beginEditBlock();
        while (i_ < s_.size() && !done_) {
            const QChar c = s_[i_];
            if (c == u'{') {
                ++i_;
                openGroup();
            } else if (c == u'}') {
                ++i_;
                closeGroup();
            } else if (c == u'\\') {
                ++i_;
                control();
            } else {
                literal();
            }
        }
        flushRun();
        // The last paragraph mark of a document ends its last paragraph; it opens no empty one.
        if (parPending_) {
            formatBlock(parProps_);
        } else if (!stack_.empty()) {
            formatBlock(top().para);
        }
        cursor_.endEditBlock();
    }

  private:
    Group& top() { return stack_.back(); }

    Dest dest() const { return overflowSkip_ > 0 ? Dest::Skip : stack_.back().dest; }

    void setDest(Dest d) {
        if (overflow_ == 0) {
            top().dest = d;
        } else if (overflowSkip_ == 0) {
            // Too deep to keep a state: skip everything up to the end of this group instead.
            overflowSkip_ = overflow_;
        }
    }

    void openGroup() {
        fallback_ = 0;
        if (stack_.size() >= std::size_t(kMaxDepth)) {
            ++overflow_;
            return;
        }
        Group g = stack_.empty() ? Group{} : top();
        stack_.push_back(g);
    }

    void closeGroup() {
        fallback_ = 0;
        if (overflow_ > 0) {
            if (overflowSkip_ == overflow_) overflowSkip_ = 0;
            --overflow_;
            return;
        }
        // The document's own group closes the document; whatever follows it is not RTF.
        if (stack_.size() <= 1) {
            done_ = true;
            return;
        }
        stack_.pop_back();
    }

    // Drops the current token when it is one of the fallback characters that follow a \uN.
    bool skipFallback() {
        if (fallback_ == 0) return false;
        --fallback_;
        return true;
    }

    void literal() {
        const QChar c = s_[i_];
        const qsizetype length =
            c.isHighSurrogate() && i_ + 1 < s_.size() && s_[i_ + 1].isLowSurrogate() ? 2 : 1;
        const QStringView ch = s_.sliced(i_, length);
        i_ += length;
        // Line ends only lay out the RTF source.
        if (c == u'\r' || c == u'\n') return;
        if (skipFallback()) return;
        switch (dest()) {
            case Dest::Text:
                if (c.unicode() >= 0x80 && c.unicode() <= 0xFF)
                    putByte(char(c.unicode()));
                else if (c.unicode() >= 0x20 || c == u'\t')
                    putText(ch);
                break;
            case Dest::ColorTable:
                if (c == u';') addColor();
                break;
            default:
                break;
        }
    }

    void control() {
        if (i_ >= s_.size()) return;  // a lone backslash at the end
        const QChar c = s_[i_];
        if (isLetter(c)) {
            controlWord();
            return;
        }
        ++i_;
        if (c == u'\'') {
            int value = 0;
            int digits = 0;
            for (; digits < 2 && i_ < s_.size() && hexValue(s_[i_]) >= 0; ++digits, ++i_)
                value = value * 16 + hexValue(s_[i_]);
            if (skipFallback() || digits == 0) return;
            // Control bytes other than the tab are not text in any code page.
            if (dest() == Dest::Text && (value >= 0x20 || value == '\t')) putByte(char(value));
            return;
        }
        if (c.isHighSurrogate() && i_ < s_.size() && s_[i_].isLowSurrogate()) ++i_;
        if (skipFallback() || dest() == Dest::Skip) return;
        switch (c.unicode()) {
            case u'*':
                setDest(Dest::Skip);  // an optional destination: none of them is shown
                break;
            case u'\r':
            case u'\n':
                if (dest() == Dest::Text) paragraph();
                break;
            case u'\\':
            case u'{':
            case u'}':
                if (dest() == Dest::Text) putText(QStringView(&c, 1));
                break;
            case u'~':
                if (dest() == Dest::Text) putText(u"\u00A0");
                break;
            case u'-':
                if (dest() == Dest::Text) putText(u"\u00AD");
                break;
            case u'_':
                if (dest() == Dest::Text) putText(u"\u2011");
                break;
            default:
                break;
        }
    }

    // Letters, an optional signed number, and one space that only ends the word.
    void controlWord() {
        char name[kMaxWordLength];
        int length = 0;
        bool tooLong = false;
        for (; i_ < s_.size() && isLetter(s_[i_]); ++i_) {
            if (length < kMaxWordLength)
                name[length++] = char(s_[i_].unicode());
            else
                tooLong = true;
        }
        bool negative = false;
        if (i_ + 1 < s_.size() && s_[i_] == u'-' && isDigit(s_[i_ + 1])) {
            negative = true;
            ++i_;
        }
        bool hasParam = false;
        qint64 value = 0;
        for (; i_ < s_.size() && isDigit(s_[i_]); ++i_) {
            hasParam = true;
            value = std::min<qint64>(value * 10 + (s_[i_].unicode() - u'0'), kMaxParam);
        }
        if (i_ < s_.size() && s_[i_] == u' ') ++i_;
        if (tooLong) {
            skipFallback();
            return;
        }
        const int param = int(negative ? -value : value);
        const auto it = words().find(std::string_view(name, length));
        if (it == words().end()) {
            skipFallback();
            return;
        }
        if (it->second.word == Word::Bin) {
            // Raw data of the given length follows; it is never text.
            i_ += std::clamp<qint64>(param, 0, s_.size() - i_);
            skipFallback();
            return;
        }
        if (skipFallback()) return;
        word(it->second, hasParam, param);
    }

    void word(Entry e, bool hasParam, int param) {
        const Dest d = dest();
        if (d == Dest::Skip) return;
        switch (e.word) {
            case Word::FontTable:
                setDest(Dest::FontTable);
                return;
            case Word::ColorTable:
                setDest(Dest::ColorTable);
                return;
            case Word::Skip:
                setDest(Dest::Skip);
                return;
            default:
                break;
        }
        if (d == Dest::FontTable) {
            fontTableWord(e.word, param);
        } else if (d == Dest::ColorTable) {
            colorTableWord(e.word, param);
        } else if (e.word >= Word::Par) {
            content(e, hasParam, param);
        } else if (overflow_ == 0) {
            formatting(e.word, hasParam, param);
        }
    }

    void fontTableWord(Word w, int param) {
        switch (w) {
            case Word::Font:
                tableFont_ = param;
                break;
            case Word::FontCharset:
                if (charsetCodePage(param) != 0)
                    fontCodePages_[tableFont_] = charsetCodePage(param);
                break;
            case Word::FontCodePage:
                if (!codecName(param).isEmpty()) fontCodePages_[tableFont_] = param;
                break;
            default:
                break;
        }
    }

    void colorTableWord(Word w, int param) {
        const int value = std::clamp(param, 0, 255);
        switch (w) {
            case Word::Red:
                red_ = value;
                break;
            case Word::Green:
                green_ = value;
                break;
            case Word::Blue:
                blue_ = value;
                break;
            default:
                break;
        }
    }

    void addColor() {
        // An entry without components is the automatic colour (the first entry, as a rule).
        if (red_ < 0 && green_ < 0 && blue_ < 0)
            colors_.push_back(std::nullopt);
        else
            colors_.push_back(QColor(std::max(red_, 0), std::max(green_, 0), std::max(blue_, 0)));
        red_ = green_ = blue_ = -1;
    }

    void formatting(Word w, bool hasParam, int param) {
        Group& g = top();
        CharProps& c = g.chr;
        ParaProps& p = g.para;
        const bool on = !hasParam || param != 0;
        const auto twips = [param](int low) { return std::clamp(param, low, kMaxTwips); };
        switch (w) {
            case Word::Ansi:  // the desktop's ANSI code page
                docCodePage_ = kDefaultCodePage;
                break;
            case Word::Mac:
                docCodePage_ = 10000;
                break;
            case Word::Pc:
                docCodePage_ = 437;
                break;
            case Word::Pca:
                docCodePage_ = 850;
                break;
            case Word::AnsiCpg:
                if (!codecName(param).isEmpty()) docCodePage_ = param;
                break;
            case Word::DefaultFont:
                defaultFont_ = param;
                g.font = param;
                break;
            case Word::Font:
                g.font = hasParam ? param : defaultFont_;
                break;
            case Word::Plain:
                c = CharProps{};
                g.font = defaultFont_;
                break;
            case Word::Bold:
                c.bold = on;
                break;
            case Word::Italic:
                c.italic = on;
                break;
            case Word::Underline:
                c.underline = on;
                break;
            case Word::UnderlineNone:
                c.underline = false;
                break;
            case Word::Strike:
                c.strike = on;
                break;
            case Word::Super:
                c.vertical = 1;
                break;
            case Word::Sub:
                c.vertical = -1;
                break;
            case Word::NoSuperSub:
                c.vertical = 0;
                break;
            case Word::FontSize:
                c.halfPoints = hasParam ? std::clamp(param, 0, kMaxHalfPoints) : 24;
                break;
            case Word::Color:
                c.color = param;
                break;
            case Word::Highlight:
                c.highlight = param;
                break;
            case Word::UnicodeSkip:
                g.uc = std::max(param, 0);
                break;
            case Word::Pard:
                p = ParaProps{};
                break;
            case Word::AlignLeft:
                p.align = Qt::AlignLeft;
                break;
            case Word::AlignCenter:
                p.align = Qt::AlignHCenter;
                break;
            case Word::AlignRight:
                p.align = Qt::AlignRight;
                break;
            case Word::AlignJustify:
                p.align = Qt::AlignJustify;
                break;
            case Word::LeftIndent:
                p.left = twips(0);
                break;
            case Word::RightIndent:
                p.right = twips(0);
                break;
            case Word::FirstLineIndent:
                p.firstLine = twips(-kMaxTwips);
                break;
            case Word::SpaceBefore:
                p.before = twips(0);
                break;
            case Word::SpaceAfter:
                p.after = twips(0);
                break;
            default:
                break;
        }
    }

    void content(Entry e, bool hasParam, int param) {
        switch (e.word) {
            case Word::Par:
                paragraph();
                break;
            case Word::Line:
                putText(u"\u2028");  // QChar::LineSeparator
                break;
            case Word::Tab:
                putText(u"\t");
                break;
            case Word::Char:
                putText(QStringView(&e.ch, 1));
                break;
            case Word::Unicode:
                if (hasParam) unicode(param);
                break;
            default:
                break;
        }
    }

    // \uN: N is a signed 16-bit number (Word writes the upper half of the range as negative
    // numbers); other writers give positive numbers, some beyond 0xFFFF.
    void unicode(int param) {
        const qint64 value = param < 0 ? qint64(param) + 65536 : param;
        if (value < 0 || value > 0x10FFFF) return;  // not a character: let the fallback show
        fallback_ = top().uc;
        if (value < 0x20 && value != u'\t') return;
        if (value <= 0xFFFF) {
            const char16_t ch = char16_t(value);
            putText(QStringView(&ch, 1));
        } else {
            const char32_t ch = char32_t(value);
            putText(QString::fromUcs4(&ch, 1));
        }
    }

    // --- output

    void paragraph() {
        flushRun();
        if (parPending_) breakParagraph();
        parPending_ = true;
        parProps_ = top().para;
    }

    void breakParagraph() {
        // A break is always followed by text, so a break beyond the limit means text beyond it.
        if (!whole_) return;
        if (room_ == 0) return stop();
        if (room_ > 0) --room_;
        formatBlock(parProps_);
        cursor_.insertBlock();  // the new block starts with the same format
        parPending_ = false;
    }

    // Setting a block's format costs as much as inserting it: do it only on a change.
    void formatBlock(const ParaProps& p) {
        if (blockProps_ == p) return;
        cursor_.setBlockFormat(blockFormat(p));
        blockProps_ = p;
    }

    void startRun() {
        if (parPending_) breakParagraph();
        if (!(top().chr == runProps_)) {
            flushRun();
            runProps_ = top().chr;
        }
    }

    void putText(QStringView text) {
        startRun();
        flushBytes();
        run_.append(text);
    }

    void putByte(char byte) {
        startRun();
        const int cp = codePage();
        if (cp != bytesCodePage_) {
            flushBytes();
            bytesCodePage_ = cp;
        }
        bytes_.append(byte);
    }

    // Escaped bytes are decoded in the code page of the current font, if it names one, otherwise
    // in that of the document.
    int codePage() {
        const auto it = fontCodePages_.find(top().font);
        return it != fontCodePages_.end() ? it->second : docCodePage_;
    }

    void flushBytes() {
        if (bytes_.isEmpty()) return;
        run_ += decoders_.decode(bytesCodePage_, bytes_);
        bytes_.clear();
    }

    void flushRun() {
        flushBytes();
        if (!whole_) run_.clear();  // the limit was reached: nothing more goes in
        if (run_.isEmpty()) return;
        if (room_ >= 0 && run_.size() > room_) {
            truncateWhole(run_, room_);  // what fits goes in
            stop();
        }
        if (!run_.isEmpty()) cursor_.insertText(run_, charFormat(runProps_));
        if (room_ >= 0) room_ -= run_.size();
        run_.clear();
    }

    // The limit is reached and more text follows: the reading ends here.
    void stop() {
        whole_ = false;
        done_ = true;
    }

    std::optional<QColor> color(int index) const {
        if (index < 0 || std::size_t(index) >= colors_.size()) return std::nullopt;
        return colors_[std::size_t(index)];
    }

    QTextCharFormat charFormat(const CharProps& p) const {
        QTextCharFormat f;
        if (p.bold) f.setFontWeight(QFont::Bold);
        if (p.italic) f.setFontItalic(true);
        if (p.underline) f.setFontUnderline(true);
        if (p.strike) f.setFontStrikeOut(true);
        if (p.vertical != 0)
            f.setVerticalAlignment(p.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                                  : QTextCharFormat::AlignSubScript);
        if (p.halfPoints > 0) f.setFontPointSize(p.halfPoints / 2.0);
        if (const auto c = color(p.color)) f.setForeground(*c);
        if (const auto c = color(p.highlight)) f.setBackground(*c);
        return f;
    }

    static QTextBlockFormat blockFormat(const ParaProps& p) {
        // Twips are 1/1440 inch, the document's pixels 1/96 inch.
        const auto pixels = [](int twips) { return twips / 15.0; };
        QTextBlockFormat f;
        f.setAlignment(p.align);
        if (p.left != 0) f.setLeftMargin(pixels(p.left));
        if (p.right != 0) f.setRightMargin(pixels(p.right));
        if (p.firstLine != 0) f.setTextIndent(pixels(p.firstLine));
        if (p.before != 0) f.setTopMargin(pixels(p.before));
        if (p.after != 0) f.setBottomMargin(pixels(p.after));
        return f;
    }

    QStringView s_;
    qsizetype i_ = 0;
    bool done_ = false;

    std::vector<Group> stack_;
    int overflow_ = 0;      // groups open beyond kMaxDepth
    int overflowSkip_ = 0;  // the overflow group, counted from 1, that a destination skips
    int fallback_ = 0;      // fallback characters of a \uN still to drop

    int docCodePage_ = kDefaultCodePage;
    int defaultFont_ = -1;
    int tableFont_ = -1;
    std::unordered_map<int, int> fontCodePages_;
    Decoders decoders_;
    std::vector<std::optional<QColor>> colors_;
    int red_ = -1;
    int green_ = -1;
    int blue_ = -1;

    QTextCursor cursor_;
    qsizetype room_;  // characters the document may still take; negative: no limit
    bool whole_ = true;
    CharProps runProps_;
    QString run_;
    QByteArray bytes_;
    int bytesCodePage_ = kDefaultCodePage;
    bool parPending_ = false;
    ParaProps parProps_;
    std::optional<ParaProps> blockProps_;  // the format of the cursor's block, once set
};

// A text that is not RTF: runs of characters up to U+00FF are bytes of the default code page.
QString ansiText(const QString& text) {
    Decoders decoders;
    QString out;
    out.reserve(text.size());
    QByteArray bytes;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 && c.unicode() <= 0xFF) {
            bytes += char(c.unicode());
        } else {
            out += decoders.decode(kDefaultCodePage, bytes);
            bytes.clear();
            out += c;
        }
    }
    return out + decoders.decode(kDefaultCodePage, bytes);
}

}  // namespace

namespace RtfReader {

bool isRtf(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    return QStringView(text).sliced(i).startsWith(u"{\\rtf");
}

bool load(const QString& text, QTextDocument& document, qsizetype maxCharacters) {
    document.clear();
    if (!isRtf(text)) {
        QString plain = ansiText(text);
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        const bool whole = maxCharacters < 0 || plain.size() <= maxCharacters;
        if (!whole) truncateWhole(plain, maxCharacters);
        document.setPlainText(plain);
        return whole;
    }
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    Reader reader(text, document, maxCharacters);
    reader.run();
    document.setUndoRedoEnabled(undo);
    return reader.whole();
}

}  // namespace RtfReader
