// Test-only helper: builds the editor's window, loads a database through the session's load
// that the file dialog runs, opens one row and saves a picture of the window. The editor
// itself reads no command line; this tool exists so screenshots need no clicking.
//
//   golvara-ui-screenshot --file DB --out PNG [--lang EN|IT] [--row N] [--search TEXT]
//                         [--tab N] [--hold MS] [--sort COLUMN] [--descending 1]
//                         [--nationality CODE] [--import CSV] [--patch PATCH]
//                         [--width PX --height PX] [--step ACTION]... [--screen 1]
//
// With --import the CSV is imported as the Import CSV button does, and the picture is of the
// preview, which is then cancelled; --patch does the same with Apply patch's preview. Without
// --width and --height the window takes the size the editor picks for the screen. The table starts
// from its default columns; the tool keeps no settings.
//
// Each --step is done in turn, 400 ms apart, as a user would: "type:NAME=TEXT" types into the
// entry NAME, "pick:NAME=VALUE" chooses the item of the select NAME whose data or text is
// VALUE, "click:NAME" clicks the button or triggers the action NAME. A step may open a dialog
// that waits for an answer; the steps after it act on that dialog. The picture is taken after
// the last step, of the screen with --screen 1 (dialogs included, as under an X server),
// else of the window.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs/csv_dialogs.h"
#include "ui/dialogs/patch_dialog.h"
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
               " [--nationality CODE] [--import CSV] [--patch PATCH] [--width PX --height PX]"
               " [--step ACTION]... [--screen 1]\n");
  return 2;
}

// What the command line asks for.
struct Request {
  std::string file, out, lang = "IT", search, import, patch;
  int row = -1, tab = 0, hold = 0, sort = -1, nationality = -1, width = 0, height = 0;
  bool descending = false;
  bool screen = false;
  std::vector<std::string> steps;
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
    } else if (key == "--patch") {
      r.patch = value;
    } else if (key == "--step") {
      r.steps.push_back(value);
    } else if (key == "--screen") {
      r.screen = value == "1";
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
  ui::OpenFileAnswer AskWorkbookTarget(QWidget*, const QString&) override { return {}; }
  ui::CsvReplaceAnswer AskReplaceCsv(QWidget*, const QString&) override {
    return ui::CsvReplaceAnswer::kCancel;
  }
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

// Answers Apply patch's file dialog with one patch and saves a picture of its preview.
class PicturePatchDialogs final : public ui::PatchDialogs {
 public:
  PicturePatchDialogs(std::string patch, std::string out)
      : patch_(std::move(patch)), out_(std::move(out)) {}
  ui::OpenFileAnswer AskPatchTarget(QWidget*, const QString&) override { return {}; }
  ui::PatchFilesAnswer AskPatchesToApply(QWidget*, const QString&) override {
    return {{patch_}, {}};
  }
  ui::OpenFileAnswer AskDatabaseToCompare(QWidget*, const QString&) override { return {}; }
  bool Run(QDialog& dialog) override {
    dialog.show();
    QApplication::processEvents();
    saved = dialog.grab().save(QString::fromStdString(out_));
    return false;
  }
  bool saved = false;

 private:
  std::string patch_, out_;
};

// Plans `r.patch` against the loaded database as Apply patch does and saves its preview.
int PictureOfPatch(QMainWindow& window, const Request& r) {
  auto dialogs = std::make_unique<PicturePatchDialogs>(r.patch, r.out);
  PicturePatchDialogs* answers = dialogs.get();
  ui::SetPatchDialogs(std::move(dialogs));
  window.findChild<QAction*>(QStringLiteral("applyPatchAction"))->trigger();
  ui::SessionOf(&window).work().WaitIdle();
  const bool saved = answers->saved;
  ui::SetPatchDialogs(nullptr);
  if (!saved) std::fprintf(stderr, "no preview was saved to %s\n", r.out.c_str());
  return saved ? 0 : 1;
}

// The widget or action named `name` in any window open now.
QObject* Named(const QString& name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (top->objectName() == name) return top;
    for (QObject* child : top->findChildren<QObject*>(name)) {
      if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isVisible()) continue;
      return child;
    }
  }
  return nullptr;
}

// Does one --step; false when its target is missing or the step is not understood.
bool DoStep(const std::string& step) {
  const std::size_t colon = step.find(':');
  if (colon == std::string::npos) return false;
  const std::string action = step.substr(0, colon);
  std::string target = step.substr(colon + 1);
  QString value;
  if (const std::size_t equals = target.find('='); equals != std::string::npos) {
    value = ui::ToQString(target.substr(equals + 1));
    target.resize(equals);
  }
  QObject* object = Named(ui::ToQString(target));
  if (action == "type") {
    auto* entry = qobject_cast<QLineEdit*>(object);
    if (entry == nullptr) return false;
    entry->setFocus();
    entry->selectAll();
    entry->insert(value);
    return true;
  }
  if (action == "pick") {
    auto* select = qobject_cast<QComboBox*>(object);
    if (select == nullptr) return false;
    int index = select->findData(value);
    if (index < 0) index = select->findText(value);
    if (index < 0) return false;
    select->setCurrentIndex(index);
    return true;
  }
  if (action == "click") {
    if (auto* button = qobject_cast<QAbstractButton*>(object)) {
      button->click();
      return true;
    }
    if (auto* command = qobject_cast<QAction*>(object)) {
      command->trigger();
      return true;
    }
  }
  return false;
}

// Saves the picture: of the screen, or of the window.
bool SavePicture(QMainWindow& window, const Request& r) {
  const QPixmap picture =
      r.screen ? QGuiApplication::primaryScreen()->grabWindow(0) : window.grab();
  return picture.save(QString::fromStdString(r.out));
}

// Runs the steps from `next` on, each on a timer set before it runs, so a step that opens a
// dialog and waits in it does not stop the ones after it; then takes the picture and quits,
// leaving any dialog unanswered. Sets `status` to 1 when a step or the picture fails.
void RunSteps(QMainWindow& window, const Request& r, std::size_t next, int& status) {
  QTimer::singleShot(400, &window, [&window, &r, next, &status] {
    if (next == r.steps.size()) {
      if (!SavePicture(window, r)) {
        std::fprintf(stderr, "cannot write %s\n", r.out.c_str());
        status = 1;
      }
      std::fflush(nullptr);
      std::_Exit(status);
    }
    RunSteps(window, r, next + 1, status);
    if (!DoStep(r.steps[next])) {
      std::fprintf(stderr, "step \"%s\" found nothing to act on\n", r.steps[next].c_str());
      status = 1;
    }
  });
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
  if (!r.patch.empty()) return PictureOfPatch(*window, r);

  int status = 0;
  if (!r.steps.empty() || r.screen) {
    RunSteps(*window, r, 0, status);
    return QApplication::exec();
  }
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
