// Test-only helper: builds the editor's window, loads a database through the session's load
// that the file dialog runs, opens one row and saves a picture of the window. The editor
// itself reads no command line; this tool exists so screenshots need no clicking.
//
//   golvara-ui-screenshot --file DB --out PNG [--lang EN|IT] [--row N] [--search TEXT]
//                         [--tab N] [--hold MS] [--sort COLUMN] [--descending 1]
//                         [--nationality CODE] [--import CSV] [--width PX --height PX]
//
// With --import the CSV is imported as the Import CSV button does, and the picture is of the
// preview, which is then cancelled. Without --width and --height the window takes the size the
// editor picks for the screen.
// The table starts from its default columns; the tool keeps no settings.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "ui/dialogs/csv_dialogs.h"
#include "ui/form/widgets.h"
#include "ui/text/labels.h"
#include "ui/window/csv_transfer.h"
#include "ui/window/editor_session.h"
#include "ui/window/shell.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: golvara-ui-screenshot --file DB --out PNG [--lang EN|IT] [--row N]"
               " [--search TEXT] [--tab N] [--hold MS] [--sort COLUMN] [--descending 1]"
               " [--nationality CODE] [--import CSV] [--width PX --height PX]\n");
  return 2;
}

// What the command line asks for.
struct Request {
  std::string file, out, lang = "IT", search, import;
  int row = -1, tab = 0, hold = 0, sort = -1, nationality = -1, width = 0, height = 0;
  bool descending = false;
};

// Reads "--key value" pairs; false on anything else.
bool ParseArguments(int argc, char** argv, Request& r) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--file") {
      r.file = value;
    } else if (key == "--out") {
      r.out = value;
    } else if (key == "--lang") {
      r.lang = value;
    } else if (key == "--search") {
      r.search = value;
    } else if (key == "--import") {
      r.import = value;
    } else if (key == "--descending") {
      r.descending = value == "1";
    } else {
      int* number = key == "--row"           ? &r.row
                    : key == "--tab"         ? &r.tab
                    : key == "--hold"        ? &r.hold
                    : key == "--sort"        ? &r.sort
                    : key == "--nationality" ? &r.nationality
                    : key == "--width"       ? &r.width
                    : key == "--height"      ? &r.height
                                             : nullptr;
      if (number == nullptr) return false;
      *number = std::stoi(value);
    }
  }
  return !r.out.empty();
}

// Loads, searches, sorts, filters and opens a row as asked.
void Prepare(QMainWindow& window, const Request& r) {
  if (!r.file.empty()) ui::SessionOf(&window).Load(r.file);
  if (!r.search.empty()) {
    window.findChild<QLineEdit*>(QStringLiteral("searchEntry"))->setText(ui::ToQString(r.search));
  }
  auto* list = window.findChild<QTableView*>(QStringLiteral("playerList"));
  if (r.sort >= 0) {
    list->sortByColumn(r.sort, r.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
  if (r.nationality >= 0) {
    auto* select = window.findChild<QComboBox*>(QStringLiteral("nationalityFilter"));
    select->setCurrentIndex(std::max(0, select->findData(r.nationality)));
  }
  if (r.row >= 0) {
    const QModelIndex index = list->model()->index(r.row, 0);
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  window.findChild<QTabWidget*>(QStringLiteral("tabs"))->setCurrentIndex(r.tab);
}

// Answers the import's file dialog with one file and saves a picture of its preview.
class PictureCsvDialogs final : public ui::CsvDialogs {
 public:
  PictureCsvDialogs(std::string csv, std::string out)
      : csv_(std::move(csv)), out_(std::move(out)) {}
  ui::OpenFileAnswer AskCsvToImport(QWidget*, const QString&) override { return {csv_, {}}; }
  ui::OpenFileAnswer AskCsvTarget(QWidget*, const QString&) override { return {}; }
  bool Run(QDialog& dialog) override {
    dialog.show();
    QApplication::processEvents();
    saved = dialog.grab().save(QString::fromStdString(out_));
    return false;
  }
  bool saved = false;

 private:
  std::string csv_, out_;
};

// Imports `r.import` into the loaded database and saves its preview; the exit status.
int PictureOfImport(QMainWindow& window, const Request& r) {
  auto dialogs = std::make_unique<PictureCsvDialogs>(r.import, r.out);
  PictureCsvDialogs* answers = dialogs.get();
  ui::SetCsvDialogs(std::move(dialogs));
  ui::ImportCsv(&window, ui::SessionOf(&window));
  const bool saved = answers->saved;
  ui::SetCsvDialogs(nullptr);
  if (!saved) std::fprintf(stderr, "no preview was saved to %s\n", r.out.c_str());
  return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Request r;
  if (!ParseArguments(argc, argv, r)) return Usage();

  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/golvara/golvara-editor.png")));
  QStandardPaths::setTestModeEnabled(true);
  const QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  functions::SetLanguage(r.lang);
  auto window = ui::CreateMainWindow();
  if (r.width > 0 && r.height > 0) window->resize(r.width, r.height);
  window->show();
  Prepare(*window, r);
  if (!r.import.empty()) return PictureOfImport(*window, r);

  int status = 0;
  QTimer::singleShot(300, window.get(), [&] {
    if (!window->grab().save(QString::fromStdString(r.out))) {
      std::fprintf(stderr, "cannot write %s\n", r.out.c_str());
      status = 1;
    }
    QTimer::singleShot(r.hold, &app, &QApplication::quit);
  });
  QApplication::exec();
  return status;
}
