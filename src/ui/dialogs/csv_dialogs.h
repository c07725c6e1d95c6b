#pragma once

#include <QString>

#include <memory>

#include "ui/dialogs/dialogs.h"

class QDialog;
class QWidget;

namespace ui {

// What to do with a CSV file that Save CSV would replace although it changed since it wrote it.
enum class CsvReplaceAnswer { kReplace, kSaveAs, kCancel };

// The dialogs of the CSV import and of the export of the listed players. Like Dialogs, they
// go through one replaceable object so that tests answer without a modal loop.
class CsvDialogs {
 public:
  virtual ~CsvDialogs() = default;
  // Asks over `parent` for a CSV file to read, starting in `directory`.
  virtual OpenFileAnswer AskCsvToImport(QWidget* parent, const QString& directory) = 0;
  // Asks over `parent` where to save a CSV file, proposing `suggestedPath`.
  virtual OpenFileAnswer AskCsvTarget(QWidget* parent, const QString& suggestedPath) = 0;
  // Asks over `parent` where to save a workbook (.xlsx), proposing `suggestedPath`.
  virtual OpenFileAnswer AskWorkbookTarget(QWidget* parent, const QString& suggestedPath) = 0;
  // Asks over `parent` whether to replace `path`, which is not the file Save CSV (or, for an
  // .xlsx, Save for spreadsheet) last wrote there, to save elsewhere, or to cancel; Escape
  // cancels.
  virtual CsvReplaceAnswer AskReplaceCsv(QWidget* parent, const QString& path) = 0;
  // Shows the built `dialog` modally; true when it was accepted.
  virtual bool Run(QDialog& dialog) = 0;
};

// The CSV dialogs in use: QFileDialog and QDialog::exec unless replaced.
CsvDialogs& CurrentCsvDialogs();

// Puts `dialogs` in use and returns the previous ones; nullptr restores the real dialogs.
std::unique_ptr<CsvDialogs> SetCsvDialogs(std::unique_ptr<CsvDialogs> dialogs);

// The filter of the CSV file dialogs: .csv in any letter case, or any file.
QString CsvFileFilter();
// The filter of the import's file dialog: .csv and .xlsx, .xlsx alone, or any file.
QString ImportFileFilter();

}  // namespace ui
