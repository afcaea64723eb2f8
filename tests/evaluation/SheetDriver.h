#pragma once

#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <Qt>

class ProgramRun;
class Query;
class QLineEdit;
class TFormCreateRatingFinal;

// The score sheet as an expert works it, for the sheet's tests: opened from the menu, an olympiad
// and a group chosen, scores and marks typed into the grid's cells as a person types them, and
// what the list, its cells and the database then hold. A driver is a view of one open sheet.
class SheetDriver {
  public:
    explicit SheetDriver(TFormCreateRatingFinal& form) : form_(&form) {}

    // A new score sheet from the main window's menu, as the expert `userID` (signed in first),
    // maximised, with the main window active.
    static SheetDriver open(ProgramRun& run, int userID = 10);

    TFormCreateRatingFinal& form() const { return *form_; }
    // The sheet's list of works.
    Query& list() const;

    // Chooses olympiad `id`, or group `id`, from its box as a click does; moves to the next or
    // previous olympiad with the keyboard.
    void chooseOlympiad(int id) const;
    void chooseGroup(int id) const;
    void stepOlympiad(Qt::Key key) const;

    // The participant codes of the list, in its order; the current one; the row of one (-1).
    QStringList codes() const { return codesOf(list()); }
    static QStringList codesOf(const Query& list);
    QString currentCode() const;
    int rowOf(const QString& code) const;

    // The grid's cell of `field` in `row`, and what it shows.
    QModelIndex cell(int row, const QString& field) const;
    QString shown(int row, const QString& field) const;
    // The editor of the grid's current cell, or none.
    QLineEdit* editor() const;
    // Types `text` into the result cell of `row`, leaving it in edit.
    void typeScore(int row, const QString& text) const;
    // Types `text` into the current cell and confirms it with `key` (after Tab the next cell is
    // already in edit).
    void type(const QString& text, Qt::Key key) const;

    // The score the database holds for work `work`.
    static double stored(int work);

  private:
    TFormCreateRatingFinal* form_;
};
