// libFuzzer target for the RTF reader: any body must load, lay out and give its text back
// without crashing, hanging or touching memory it does not own.
//
// The first byte of the input chooses the mode, the rest is the body:
//   bit 0  the rest is UTF-8 (else Latin-1, one character per byte)
//   bit 1  put an RTF header in front, so that the reader's paths are reached quickly
//   bit 2  round trip: escape the rest as RTF and check that the reader gives it back exactly
#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <cstdint>
#include <cstdlib>

#include "richtext/RtfReader.h"

namespace {

QString blocksText(const QTextDocument& document) {
    QStringList blocks;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) blocks << b.text();
    return blocks.join(u'\n');
}

// Writes plain text as RTF: every character outside printable ASCII as \uN with a '?' fallback.
QString escape(const QString& text) {
    QString rtf = QStringLiteral("{\\rtf1\\ansi\\ansicpg1251\\uc1 ");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'{' || c == u'}')
            rtf += u'\\' + QString(c);
        else if (c == u'\n')
            rtf += QStringLiteral("\\par ");
        else if (c.unicode() < 0x20 || c.unicode() >= 0x80)
            rtf += QStringLiteral("\\u%1?").arg(qint16(c.unicode()));
        else
            rtf += c;
    }
    return rtf + u'}';
}

// What the reader must show for `text` written by escape().
QString shown(const QString& text) {
    QString kept;
    for (const QChar c : text)
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n') kept += c;  // the rest is dropped
    if (kept.endsWith(u'\n')) kept.chop(1);  // the last paragraph mark opens no new paragraph
    for (QChar& c : kept)
        if (c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
            c = u'\n';  // characters that QTextDocument itself takes as block breaks
    return kept;
}

}  // namespace

// Fontconfig keeps its caches until the process ends; that is not a leak of the reader.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);  // QTextDocument needs fonts for the layout
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const auto* body = reinterpret_cast<const char*>(data + 1);
    const auto length = qsizetype(size - 1);
    QString text = mode & 1 ? QString::fromUtf8(body, length) : QString::fromLatin1(body, length);

    QTextDocument document;
    if (mode & 4) {
        RtfReader::load(escape(text), document);
        if (blocksText(document) != shown(text)) std::abort();
        return 0;
    }
    if (mode & 2) text.prepend(QStringLiteral("{\\rtf1\\ansi\\ansicpg1251\\deff0 "));
    RtfReader::load(text, document);
    document.setTextWidth(680);
    document.documentLayout()->documentSize();
    (void)document.toPlainText();
    return 0;
}
