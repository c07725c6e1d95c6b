#include "ui/dialogs/csv_dialogs.h"

#include <QDialog>
#include <QFileDialog>

#include "ui/form/widgets.h"

namespace ui {

namespace {

OpenFileAnswer Chosen(const QString& path) {
  if (path.isEmpty()) return {};
  // The file functions take UTF-8 paths on every system.
  return {path.toUtf8().toStdString(), std::nullopt};
}

class QtCsvDialogs final : public CsvDialogs {
 public:
  OpenFileAnswer AskCsvToImport(QWidget* parent, const QString& directory) override {
    return Chosen(QFileDialog::getOpenFileName(parent, LabelText("import_csv_label"), directory,
                                               CsvFileFilter(), nullptr,
                                               QFileDialog::DontUseNativeDialog));
  }
  OpenFileAnswer AskCsvTarget(QWidget* parent, const QString& suggestedPath) override {
    return Chosen(QFileDialog::getSaveFileName(parent, LabelText("save_listed_csv_label"),
                                               suggestedPath, CsvFileFilter(), nullptr,
                                               QFileDialog::DontUseNativeDialog));
  }
  bool Run(QDialog& dialog) override { return dialog.exec() == QDialog::Accepted; }
};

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
  Slot().swap(dialogs);
  return dialogs;
}

QString CsvFileFilter() {
  return LabelText("csv_file_filter") + QStringLiteral(" (*.[cC][sS][vV]);;") +
         LabelText("all_files_filter") + QStringLiteral(" (*)");
}

}  // namespace ui
