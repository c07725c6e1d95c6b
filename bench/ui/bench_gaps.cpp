// Whether the editor's window keeps answering while it works on a large database: a timer
// posts an event every 10 ms and the longest gap between two of them is reported for each
// operation, run as the user runs it (its command, its key, its click), until its result is on
// screen. The goal for every gap is under 100 ms. An opening also tells when its first screen
// of rows and the count showed, while the comparison with the original that follows still runs.
//
//   golvara-bench-gaps [--players N] [--file DB]
//
// Without --file a database of N players (default 1,000,000) is generated into a temporary
// folder. Prints one line per operation: its time until done and its longest gap.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTableView>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/bulk_edit.h"
#include "format/player_fields.h"
#include "gen/generator.h"
#include "ui/form/details_form.h"
#include "ui/window/editor_controller.h"
#include "ui/window/editor_session.h"
#include "ui/window/shell.h"

namespace {

namespace fs = std::filesystem;

// Records the longest time between two firings of a 10 ms timer.
class GapProbe final {
 public:
  GapProbe() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  void Start() {
    clock_.start();
    last_ = 0;
    longest_ = 0;
    timer_.start();
  }
  // The longest gap so far, in ms, counting the one still open.
  qint64 Stop() {
    longest_ = std::max(longest_, clock_.elapsed() - last_);
    timer_.stop();
    return longest_;
  }
  qint64 Elapsed() const { return clock_.elapsed(); }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

// Runs events until `done` holds and no long work runs, at most a minute. `done` is asked at
// every round, work or not, so that it can note when a first result shows while the work
// that follows it (an opening's comparison with the original) still runs.
void RunUntil(ui::EditorSession& session, const std::function<bool()>& done) {
  QElapsedTimer limit;
  limit.start();
  while (limit.elapsed() < 60000) {
    const bool finished = done();
    if (finished && !session.work().Busy()) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // One more round, so that the result is painted.
  QCoreApplication::processEvents();
}

struct Row {
  std::string operation;
  qint64 ms;
  qint64 gap;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QStandardPaths::setTestModeEnabled(true);
  const fs::path settings =
      fs::temp_directory_path() / ("golvara-bench-gaps-settings-" + std::to_string(::getpid()));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(settings.string()));
  // A save from the form says it in the status bar instead of a box that waits for a click.
  QSettings().setValue(QString::fromLatin1(ui::kQuietSavesKey), true);
  std::size_t players = 1000000;
  std::string file;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--players") == 0) players = std::stoul(argv[i + 1]);
    if (std::strcmp(argv[i], "--file") == 0) file = argv[i + 1];
  }
  const fs::path dir =
      fs::temp_directory_path() / ("golvara-bench-gaps-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  if (file.empty()) {
    file = (dir / "players.fdi").string();
    testgen::Options options;
    options.seed = 2026;
    options.players = players;
    options.computeExpected = false;
    std::string error;
    if (!testgen::WriteDatabase(file, testgen::Generate(options).bytes, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  } else {
    const fs::path copy = dir / fs::path(file).filename();
    fs::copy_file(file, copy);
    file = copy.string();
  }

  auto window = ui::CreateMainWindow();
  auto* editor = static_cast<ui::EditorWindow*>(window.get());
  window->show();
  QCoreApplication::processEvents();
  ui::EditorSession& session = editor->session();
  auto* table = window->findChild<QTableView*>(QStringLiteral("playerList"));
  GapProbe probe;
  std::vector<Row> rows;
  const auto measure = [&](const char* name, const std::function<void()>& start,
                           const std::function<bool()>& done) {
    probe.Start();
    start();
    RunUntil(session, done);
    const qint64 ms = probe.Elapsed();
    rows.push_back({name, ms, probe.Stop()});
    std::fprintf(stderr, "%-40s %8lld ms, longest gap %5lld ms\n", name, static_cast<long long>(ms),
                 static_cast<long long>(rows.back().gap));
  };

  for (const char* name : {"open (first: makes the working copy)", "open (working copy present)"}) {
    const std::uint64_t serial = session.documentSerial();
    qint64 rowsShown = -1;
    measure(
        name, [&] { editor->controller().LoadChosenFile(file); },
        [&] {
          const bool shown = session.documentSerial() != serial && table->model()->rowCount() > 0;
          if (shown && rowsShown < 0) {
            // The rows are painted in the round of events that follows.
            QCoreApplication::processEvents();
            rowsShown = probe.Elapsed();
          }
          return shown;
        });
    std::fprintf(stderr, "  first screen of rows and the count after %lld ms\n",
                 static_cast<long long>(rowsShown));
    rows.back().operation += " (rows shown after " + std::to_string(rowsShown) + " ms)";
  }
  auto* search = window->findChild<QLineEdit*>(QStringLiteral("searchEntry"));
  measure(
      "search keystroke \"m\"", [&] { search->setText(QStringLiteral("m")); }, [] { return true; });
  // Later keystrokes, the names decoded by now: each scans them all again.
  for (const char* text : {"ma", "mar", "maR\xC3\xAD", "x"}) {
    measure((std::string("search keystroke, then \"") + text + "\"").c_str(),
            [&] { search->setText(QString::fromUtf8(text)); }, [] { return true; });
  }
  measure(
      "search cleared", [&] { search->clear(); }, [] { return true; });
  measure(
      "sort by name", [&] { table->sortByColumn(0, Qt::AscendingOrder); }, [] { return true; });
  measure(
      "sort back to file order", [&] { table->sortByColumn(-1, Qt::AscendingOrder); },
      [] { return true; });
  if (auto* nationality = window->findChild<QComboBox*>(QStringLiteral("nationalityFilter"))) {
    measure(
        "filter by nationality", [&] { nationality->setCurrentIndex(2); }, [] { return true; });
    measure(
        "filter cleared", [&] { nationality->setCurrentIndex(0); }, [] { return true; });
  }
  // Speed +1 on every player, as the bulk edit writes it, and its undo.
  {
    std::vector<std::size_t> all(session.PlayerCount());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    functions::BulkEdit edit;
    edit.field = functions::FindEditableField("Speed");
    edit.mode = functions::BulkEdit::Mode::kAdd;
    edit.delta = 1;
    QElapsedTimer planTime;
    planTime.start();
    functions::BulkPlan plan = functions::PlanBulkEdit(*session.players(), all, edit);
    std::fprintf(stderr, "(bulk plan of Speed +1 on the event thread: %lld ms)\n",
                 static_cast<long long>(planTime.elapsed()));
    const std::size_t steps = session.history().Steps().size();
    measure(
        "write Speed +1 on every player",
        [&] {
          session.WriteStepInBackground({"step_bulk", {}, "Speed +1", {}, 0, "Speed"},
                                        std::move(plan.writes), [](functions::Status) {});
        },
        [&] { return session.history().Steps().size() > steps; });
    measure(
        "undo it", [&] { editor->controller().Undo(); },
        [&] { return !session.history().CanUndo(); });
  }

  // The changes panel while every player differs from the original: listing them all, a save
  // and an undo followed while it shows them, and its filter.
  {
    measure(
        "redo Speed +1 (for the changes panel)", [&] { editor->controller().Redo(); },
        [&] { return session.history().CanUndo(); });
    const auto panelRows = [&window] {
      auto* list = window->findChild<QTableView*>(QStringLiteral("changesList"));
      return list != nullptr ? list->model()->rowCount() : -1;
    };
    const auto changedCount = [&session] {
      return static_cast<int>(session.players()->ChangedCount());
    };
    // The same save without the panel, to set it against.
    models::Player saved = session.players()->PlayerAt(1);
    saved.Stamina = saved.Stamina == 1 ? 2 : 1;
    const std::uint64_t revision = session.players()->Revision();
    measure(
        "save one player (no changes panel)",
        [&] { session.SavePlayerInBackground(1, saved, [](functions::Status) {}); },
        [&] { return session.players()->Revision() != revision; });
    // The same from the form, as Ctrl+S saves it: the edit typed into the open player.
    if (editor->controller().OpenPlayer(2)) {
      auto* form = window->findChild<ui::PlayerDetailsForm*>(QStringLiteral("playerDetailsForm"));
      auto* number = form->findChild<QLineEdit*>(QStringLiteral("numberEntry"));
      number->setText(QString::number(form->player().Number == 1 ? 2 : 1));
      auto* save = window->findChild<QAction*>(QStringLiteral("saveAction"));
      measure(
          "save one player from the form (Ctrl+S)", [&] { save->trigger(); },
          [&] { return !form->Saving() && !form->HasUnsavedEdits(); });
    }
    measure(
        "show the changes of every player",
        [&] { window->findChild<QAction*>(QStringLiteral("changesAction"))->trigger(); },
        [&] { return panelRows() > 0; });
    std::fprintf(stderr, "  %d changed fields listed of %d players\n", panelRows(), changedCount());
    // Each of these changes the number of rows listed.
    const auto rowsChange = [&](const char* name, const std::function<void()>& start) {
      const int before = panelRows();
      measure(name, start, [&] { return panelRows() != before; });
    };
    models::Player first = session.players()->PlayerAt(0);
    first.Stamina = first.Stamina == 1 ? 2 : 1;
    rowsChange("save one player with the changes shown",
               [&] { session.SavePlayerInBackground(0, first, [](functions::Status) {}); });
    if (auto* filter = window->findChild<QComboBox*>(QStringLiteral("changesFieldFilter"))) {
      rowsChange("filter the changes by a field", [&] { filter->setCurrentIndex(2); });
      rowsChange("show every field again", [&] { filter->setCurrentIndex(0); });
    }
    rowsChange("undo the save with the changes shown", [&] { editor->controller().Undo(); });
    rowsChange("undo the save from the form with the changes shown",
               [&] { editor->controller().Undo(); });
    rowsChange("undo the other save with the changes shown", [&] { editor->controller().Undo(); });
    rowsChange("undo Speed +1 with the changes shown", [&] { editor->controller().Undo(); });
    std::fprintf(stderr, "  %d changed fields listed after it\n", panelRows());
  }

  bool ok = true;
  std::printf("| operation | until done (ms) | longest gap (ms) |\n|---|---|---|\n");
  for (const Row& r : rows) {
    std::printf("| %s | %lld | %lld%s |\n", r.operation.c_str(), static_cast<long long>(r.ms),
                static_cast<long long>(r.gap), r.gap < 100 ? "" : " (over 100)");
    ok = ok && r.gap < 100;
  }
  window.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::remove_all(settings, ec);
  return ok ? 0 : 3;
}
