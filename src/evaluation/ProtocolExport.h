#pragma once

#include <QList>
#include <QString>
#include <functional>

class QLabel;
class QProgressBar;
class QWidget;
class Query;
class Workbook;

// What the protocol export needs of the score sheet window.
struct ProtocolWindow {
    Query* list = nullptr;    // the works as the window lists them (GETcreateRaitngFinal)
    QWidget* grid = nullptr;  // the grid over the list: it stops following it during the walk
    QLabel* Lb = nullptr;     // the status label over the progress bar
    QProgressBar* ProgressBar1 = nullptr;
    // Reads the name of the chosen olympiad (nameEdu) when the heading is written.
    std::function<QString()> olympiadName;
    // The task kit's maxima in task order, where the group has one: the list then holds the
    // marks `t1` … `tN`, and the protocol a column for each.
    QList<double> maxima;
};

// The protocol's folder beside the executable, and the title of its workbook.
QString protocolFolderName();
QString protocolTitle();

// The export of the list into a new numbered protocol: the whole run of the "Экспорт" button, with
// its messages, status texts and progress. Returns the path of the saved file, or an empty text
// when no file was saved (nothing to export, no folder, or a failure, all told to the user).
QString exportProtocol(const ProtocolWindow& window);

// The file of number `n` in `folder`: "(n) Протокол.xlsx".
QString protocolPath(const QString& folder, int n);
// Saves `book` in `folder` under the lowest number whose file does not exist (links followed).
// The workbook is written to a temporary file first and then given its name without replacing any
// file, so a failed save leaves no protocol behind and concurrent exports never overwrite each
// other. A failure raises an error naming the cause.
QString saveProtocol(const Workbook& book, const QString& folder);
