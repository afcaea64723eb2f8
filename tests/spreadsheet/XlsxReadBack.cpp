#include "XlsxReadBack.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include "TestSupport.h"

using namespace Qt::StringLiterals;

#ifdef Q_OS_WIN
// Under Wine: the same Linux programs, through the test support's bridge.
QJsonObject readBack(const QString& path) {
    const QByteArray dump =
        Linux::run(u"/usr/bin/python3"_s,
                   {Linux::path(TestDb::sourceDir() + u"/tests/spreadsheet/xlsx_dump.py"_s),
                    Linux::path(path)});
    return QJsonDocument::fromJson(dump).object();
}

QStringList printedPages(const QString& path) {
    QTemporaryDir out;
    const QString folder = Linux::path(out.path());
    Linux::run(u"soffice"_s,
               {u"-env:UserInstallation=file://"_s + folder + u"/profile"_s, u"--headless"_s,
                u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, folder, Linux::path(path)},
               180000);
    const QString pdf = folder + u'/' + QFileInfo(path).completeBaseName() + u".pdf"_s;
    QStringList pages =
        QString::fromUtf8(Linux::run(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s})).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}
#else
QJsonObject readBack(const QString& path) {
    QProcess python;
    python.start(u"/usr/bin/python3"_s,
                 {TestDb::sourceDir() + u"/tests/spreadsheet/xlsx_dump.py"_s, path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qFatal("openpyxl could not read %s: %s", qPrintable(path),
               python.readAllStandardError().constData());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QStringList printedPages(const QString& path) {
    QTemporaryDir out;
    QProcess office;
    office.start(u"soffice"_s,
                 {u"-env:UserInstallation=file://"_s + out.filePath(u"profile"_s), u"--headless"_s,
                  u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, out.path(), path});
    if (!office.waitForFinished(180000) || office.exitCode() != 0)
        qFatal("LibreOffice could not print %s: %s", qPrintable(path),
               office.readAllStandardError().constData());
    const QString pdf = out.filePath(QFileInfo(path).completeBaseName() + u".pdf"_s);
    QProcess text;
    text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    if (!text.waitForFinished(60000) || text.exitCode() != 0)
        qFatal("pdftotext could not read %s", qPrintable(pdf));
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}
#endif
