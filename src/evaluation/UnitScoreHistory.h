#pragma once

#include <QDialog>

class DBGrid;
class DataSource;
class QPushButton;
class Query;

// The record of one work's score as the server keeps it: when, who (the expert, or another
// system's database account), the value before and after, newest first. Read only; it opens
// whether marking is open or closed.
class TFormScoreHistory : public QDialog {
    Q_OBJECT
  public:
    // `workID` is the work's key, `code` its participant code (the caption names it). A work
    // marked task by task (`tasks`) shows what changed: «Задание 3» or the «Результат».
    TFormScoreHistory(int workID, const QString& code, bool tasks = false,
                      QWidget* parent = nullptr);

    // The whole command: the list read, the window shown modally.
    static void run(QWidget* parent, int workID, const QString& code, bool tasks = false);

    static QString caption(const QString& code);

    Query* GETscoreHistory;
    DataSource* SourceGETscoreHistory;
    DBGrid* DBGrid1;       // "Когда", "Кто", ("Что",) "Было", "Стало"
    QPushButton* BitBtn1;  // "Закрыть"
};
