#include "ui/dialogs/csv_dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "ui/form/widgets.h"
#include "ui/text/messages.h"

namespace ui {

namespace {

QString WorkbookFilter() {
  return LabelText("xlsx_file_filter") + QStringLiteral(" (*.[xX][lL][sS][xX])");
}

// A cancelled file dialog yields an empty path, which becomes an answer with neither path nor
// error.
OpenFileAnswer Chosen(const QString& path) {
  if (path.isEmpty()) return {};
  // The file functions take UTF-8 paths on every system.
  return {path.toUtf8().toStdString(), std::nullopt};
}

class QtCsvDialogs final : public CsvDialogs {
 public:
  OpenFileAnswer AskCsvToImport(QWidget* parent, const QString& directory) override {
    return Chosen(QFileDialog::getOpenFileName(parent, LabelText("import_csv_label"), directory,
                                               ImportFileFilter(), nullptr,
                                               QFileDialog::DontUseNativeDialog));
  }
  OpenFileAnswer AskCsvTarget(QWidget* parent, const QString& suggestedPath) override {
    return Chosen(QFileDialog::getSaveFileName(parent, LabelText("save_listed_csv_label"),
                                               suggestedPath, CsvFileFilter(), nullptr,
                                               QFileDialog::DontUseNativeDialog));
  }
  OpenFileAnswer AskWorkbookTarget(QWidget* parent, const QString& suggestedPath) override {
    return Chosen(QFileDialog::getSaveFileName(parent, LabelText("save_xlsx_label"), suggestedPath,
                                               WorkbookFilter(), nullptr,
                                               QFileDialog::DontUseNativeDialog));
  }
  CsvReplaceAnswer AskReplaceCsv(QWidget* parent, const QString& path) override {
    const bool workbook = path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
    QMessageBox box(QMessageBox::Warning,
                    LabelText(workbook ? "save_xlsx_label" : "save_csv_label"),
                    LabelWith(workbook ? "xlsx_replace_question" : "csv_replace_question", {path}),
                    QMessageBox::NoButton, parent);
    QPushButton* replace = box.addButton(LabelText("csv_replace"), QMessageBox::DestructiveRole);
    QPushButton* saveAs = box.addButton(LabelText("csv_save_as"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(LabelText("csv_cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(saveAs);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == replace) return CsvReplaceAnswer::kReplace;
    if (box.clickedButton() == saveAs) return CsvReplaceAnswer::kSaveAs;
    return CsvReplaceAnswer::kCancel;
  }
  bool Run(QDialog& dialog) override { return dialog.exec() == QDialog::Accepted; }
};

// Created on first use, so it is ready whenever the first caller asks.
std::unique_ptr<CsvDialogs>& Slot() {
  static std::unique_ptr<CsvDialogs> dialogs = std::make_unique<QtCsvDialogs>();
  return dialogs;
}

}  // namespace

CsvDialogs& CurrentCsvDialogs() {
  return *Slot();
}

std::unique_ptr<CsvDialogs> SetCsvDialogs(std::unique_ptr<CsvDialogs> dialogs) {
  if (!dialogs) dialogs = std::make_unique<QtCsvDialogs>();
  // After the swap `dialogs` holds the previous object and hands it to the caller. References
  // obtained earlier from CurrentCsvDialogs stay valid just as long as the caller keeps it.
  Slot().swap(dialogs);
  return dialogs;
}

QString ImportFileFilter() {
  return LabelText("import_file_filter") +
         QStringLiteral(" (*.[cC][sS][vV] *.[xX][lL][sS][xX]);;") + WorkbookFilter() +
         QStringLiteral(";;") + CsvFileFilter();
}

QString CsvFileFilter() {
  // The brackets match each letter in both cases, so "a.CSV" and "a.Csv" are listed; ";;"
  // separates the two filters.
  return LabelText("csv_file_filter") + QStringLiteral(" (*.[cC][sS][vV]);;") +
         LabelText("all_files_filter") + QStringLiteral(" (*)");
}

}  // namespace ui
