/*
 * Hands a saved workbook to outside programs and turns what they print into Qt values: a script's
 * JSON into an object, a PDF's text into one string per page.
 */
#include "XlsxReadBack.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "TestSupport.h"

using namespace Qt::StringLiterals;

// The Linux programs, through the test support (under Wine, its bridge).
QJsonObject readBack(const QString& path) {
    const QByteArray dump =
        Linux::run(u"/usr/bin/python3"_s,
                   {Linux::path(TestDb::sourceDir() + u"/tests/spreadsheet/xlsx_dump.py"_s),
                    Linux::path(path)});
    return QJsonDocument::fromJson(dump).object();
}

QStringList printedPages(const QString& path) {
    // Holds both the PDF and a LibreOffice profile of its own, so the conversion doesn't meet an
    // instance already running on the user's profile.
    QTemporaryDir out;
    const QString folder = Linux::path(out.path());
    Linux::run(u"soffice"_s,
               {u"-env:UserInstallation=file://"_s + folder + u"/profile"_s, u"--headless"_s,
                u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, folder, Linux::path(path)},
               180000);
    const QString pdf = folder + u'/' + QFileInfo(path).completeBaseName() + u".pdf"_s;
    QStringList pages =
        QString::fromUtf8(Linux::run(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s})).split(u'\f');
    // pdftotext ends each page with a form feed, so "a\fb\f" splits into three pieces and the
    // empty last one is dropped.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}
