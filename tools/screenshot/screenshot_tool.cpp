// Test-only helper: builds the editor's window, loads a database through the session's load
// that the file dialog runs, opens one row and saves a picture of the window. The editor
// itself reads no command line; this tool exists so screenshots need no clicking.
//
//   golvara-ui-screenshot --file DB --out PNG [--lang EN|IT] [--row N] [--search TEXT]
//                         [--tab N] [--hold MS] [--sort COLUMN] [--descending 1]
//                         [--nationality CODE]
//
// The table starts from its default columns; the tool keeps no settings.

#include <QApplication>
#include <QComboBox>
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
#include <string>

#include "core/labels.h"
#include "ui/editor_session.h"
#include "ui/shell.h"
#include "ui/widgets.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: golvara-ui-screenshot --file DB --out PNG [--lang EN|IT] [--row N]"
               " [--search TEXT] [--tab N] [--hold MS] [--sort COLUMN] [--descending 1]"
               " [--nationality CODE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, out, lang = "IT", search;
  int row = -1, tab = 0, hold = 0, sort = -1, nationality = -1;
  bool descending = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--file")
      file = value;
    else if (key == "--out")
      out = value;
    else if (key == "--lang")
      lang = value;
    else if (key == "--row")
      row = std::stoi(value);
    else if (key == "--search")
      search = value;
    else if (key == "--tab")
      tab = std::stoi(value);
    else if (key == "--hold")
      hold = std::stoi(value);
    else if (key == "--sort")
      sort = std::stoi(value);
    else if (key == "--descending")
      descending = value == "1";
    else if (key == "--nationality")
      nationality = std::stoi(value);
    else
      return Usage();
  }
  if (out.empty()) return Usage();

  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/golvara/golvara-editor.png")));
  QStandardPaths::setTestModeEnabled(true);
  const QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  functions::SetLanguage(lang);
  auto window = ui::CreateMainWindow();
  window->show();
  if (!file.empty()) ui::SessionOf(window.get()).LoadChosenFile(file);
  if (!search.empty()) {
    window->findChild<QLineEdit*>(QStringLiteral("searchEntry"))->setText(ui::ToQString(search));
  }
  auto* list = window->findChild<QTableView*>(QStringLiteral("playerList"));
  if (sort >= 0) list->sortByColumn(sort, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  if (nationality >= 0) {
    auto* select = window->findChild<QComboBox*>(QStringLiteral("nationalityFilter"));
    select->setCurrentIndex(std::max(0, select->findData(nationality)));
  }
  if (row >= 0) {
    const QModelIndex index = list->model()->index(row, 0);
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  window->findChild<QTabWidget*>(QStringLiteral("tabs"))->setCurrentIndex(tab);

  int status = 0;
  QTimer::singleShot(300, window.get(), [&] {
    if (!window->grab().save(QString::fromStdString(out))) {
      std::fprintf(stderr, "cannot write %s\n", out.c_str());
      status = 1;
    }
    QTimer::singleShot(hold, &app, &QApplication::quit);
  });
  QApplication::exec();
  return status;
}
