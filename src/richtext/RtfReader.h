#pragma once

#include <QString>

class QTextDocument;

// A small RTF reader for the announcement viewer: Qt reads no RTF of its own. It understands the
// character and paragraph formatting that ordinary editors (WordPad, Word) write: bold, italic,
// underline, strike-out, font sizes, colours, highlighting, alignment and indents, code-page and
// Unicode characters. Pictures, objects, tables of fonts and styles, headers and footers are
// skipped; their text is not shown.
namespace RtfReader {

// True when the text starts like an RTF document ("{\rtf", after optional white space).
bool isRtf(const QString& text);

// Replaces the content of `document` with the RTF `text`. A text that is not RTF becomes plain
// text, read as the desktop would: characters up to U+00FF are bytes of Windows-1251, characters
// above are themselves. Bad input never throws: a broken document shows as much of its text as can
// be read. With `maxCharacters` (0 or more), the document gets at most that many characters of
// text, paragraph breaks included; the answer is false when the text had more.
bool load(const QString& text, QTextDocument& document, qsizetype maxCharacters = -1);

}  // namespace RtfReader
