#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Reading a saved workbook back as the user's programs read it.

// What openpyxl reads from the workbook at `path` (see xlsx_dump.py).
QJsonObject readBack(const QString& path);
// The text of every printed page of a workbook, as LibreOffice (without GUI) prints it to PDF.
QStringList printedPages(const QString& path);
