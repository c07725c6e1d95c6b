// The editor's list on generated databases: one keystroke of search over 100,000 players
// (filter, list reset and a repaint of the visible rows), and opening a 1,000,000-player file
// into the list, with the memory the loaded database takes.
//
// The table with a million players: sorting by name, by Speed and by age, and a change of a
// filter.
//
// Goals: a keystroke under 16 ms; the million-player opening, until its rows show, under
// 150 ms; a sort under 500 ms; a filter change under 100 ms; with it loaded (the
// changed-player marks included), and after a search, a sort by name and a filter, the editor
// holds at most the file's size plus 100 bytes per player more than when empty.
//
//   golvara-bench-ui [--players N] [Google Benchmark flags]
//
// --players changes the size of the large database (default 1,000,000) for the cases that
// name a million, to see how they grow.
// The memory is read in a child process (this program, run with --memory-child FILE), so that
// what earlier cases left in the allocator does not count.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "document/document.h"
#include "gen/generator.h"
#include "sys/paths.h"
#include "ui/table/player_table_model.h"
#include "ui/window/editor_session.h"
#include "ui/window/shell.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Resident and peak resident memory of this process, in KiB.
struct Memory {
  long rss = 0;
  long peak = 0;
};

Memory ReadMemory() {
  Memory m;
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") status >> m.rss;
    if (key == "VmHWM:") status >> m.peak;
  }
  return m;
}

// A generated database written to a folder of its own, removed at exit.
class GeneratedFile final {
 public:
  GeneratedFile(const GeneratedFile&) = delete;
  GeneratedFile& operator=(const GeneratedFile&) = delete;
  // With `workingCopy`, the working copy beside it exists too, as after a first opening.
  explicit GeneratedFile(std::size_t players, bool workingCopy = false) {
    dir_ = fs::temp_directory_path() /
           ("golvara-bench-ui-" + std::to_string(::getpid()) + "-" + std::to_string(players));
    fs::create_directories(dir_);
    path_ = (dir_ / "players.fdi").string();
    testgen::Options options;
    options.seed = 99;
    options.players = players;
    options.computeExpected = false;
    std::string error;
    if (!testgen::WriteDatabase(path_, testgen::Generate(options).bytes, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    if (workingCopy) {
      fs::copy_file(path_, functions::WorkingCopyPath(path_), fs::copy_options::overwrite_existing);
    }
  }
  ~GeneratedFile() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  fs::path dir_;
  std::string path_;
};

// The editor window, shown, with nothing loaded.
std::unique_ptr<QMainWindow> EmptyEditor() {
  auto window = ui::CreateMainWindow();
  window->show();
  QCoreApplication::processEvents();
  return window;
}

// Lets the list lay its rows out and paints them.
void ShowRows(QTableView* list) {
  QCoreApplication::processEvents();
  list->viewport()->repaint();
}

// Runs events until the window's long work (the names indexed for a search, a sort) is done:
// a document replaced under it would be read after it was freed, which the window's own open
// command prevents by refusing while work runs.
void FinishWork(QMainWindow& window) {
  ui::SessionOf(&window).work().WaitIdle();
  QCoreApplication::processEvents();
}

// The editor window with `file` loaded.
std::unique_ptr<QMainWindow> EditorWith(const std::string& file) {
  auto window = EmptyEditor();
  ui::SessionOf(window.get()).Load(file);
  QCoreApplication::processEvents();
  return window;
}

QLineEdit* SearchEntry(QMainWindow& window) {
  return window.findChild<QLineEdit*>(QStringLiteral("searchEntry"));
}

QTableView* PlayerList(QMainWindow& window) {
  return window.findChild<QTableView*>(QStringLiteral("playerList"));
}

void BM_SearchKeystroke100k(benchmark::State& state) {
  static const GeneratedFile file(100'000);
  auto window = EditorWith(file.path());
  QLineEdit* search = SearchEntry(*window);
  QTableView* list = PlayerList(*window);
  // Each iteration is one keystroke: the last character typed, then taken back.
  const QString typed[] = {QStringLiteral("m"), QStringLiteral("ma"), QStringLiteral("mar"),
                           QStringLiteral("zzq")};
  const QString& word = typed[state.range(0)];
  const QString shorter = word.left(word.size() - 1);
  // The first search decodes the names on another thread: the keystrokes timed search them.
  search->setText(word);
  ui::SessionOf(window.get()).work().WaitIdle();
  ShowRows(list);
  bool longer = true;
  for (auto _ : state) {
    search->setText(longer ? word : shorter);
    list->viewport()->repaint();
    longer = !longer;
  }
  search->setText(word);
  state.counters["listed"] = static_cast<double>(list->model()->rowCount());
  state.SetLabel(word.toStdString());
}
BENCHMARK(BM_SearchKeystroke100k)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The same keystroke with a player open whose row stays listed but moves: the table also
// highlights that row again, scrolls to it, and the form's chart takes the new average.
void BM_SearchKeystrokeOpenPlayer100k(benchmark::State& state) {
  static const GeneratedFile file(100'000);
  auto window = EditorWith(file.path());
  QLineEdit* search = SearchEntry(*window);
  QTableView* list = PlayerList(*window);
  const QString word = QStringLiteral("ma");
  const QString shorter = word.left(1);
  search->setText(word);
  ui::SessionOf(window.get()).work().WaitIdle();
  ShowRows(list);
  list->setCurrentIndex(list->model()->index(list->model()->rowCount() / 2, 0));
  ShowRows(list);
  bool longer = false;
  for (auto _ : state) {
    search->setText(longer ? word : shorter);
    // The list lays its rows out again from the event loop before it paints them.
    QCoreApplication::processEvents();
    list->viewport()->repaint();
    longer = !longer;
  }
  search->setText(shorter);
  state.counters["listed"] = static_cast<double>(list->model()->rowCount());
  state.counters["openRow"] = static_cast<double>(list->currentIndex().row());
}
BENCHMARK(BM_SearchKeystrokeOpenPlayer100k)->Unit(benchmark::kMillisecond);

// The first keystroke after a load also decodes and lower-cases the names of the new list.
void BM_FirstKeystrokeAfterLoad100k(benchmark::State& state) {
  static const GeneratedFile file(100'000, true);
  auto window = EditorWith(file.path());
  QLineEdit* search = SearchEntry(*window);
  QTableView* list = PlayerList(*window);
  for (auto _ : state) {
    state.PauseTiming();
    FinishWork(*window);
    search->clear();
    ui::SessionOf(window.get()).Load(file.path());
    state.ResumeTiming();
    search->setText(QStringLiteral("m"));
    FinishWork(*window);
    list->viewport()->repaint();
  }
  state.counters["listed"] = static_cast<double>(list->model()->rowCount());
}
BENCHMARK(BM_FirstKeystrokeAfterLoad100k)->Unit(benchmark::kMillisecond);

// The size of the large database, --players.
std::size_t gLargePlayers = 1'000'000;

// A million-player database whose working copy already exists, as after its first opening.
const GeneratedFile& MillionPlayerFile() {
  static const GeneratedFile file(gLargePlayers, true);
  return file;
}

// Opening the file into an empty editor as its Open command does: reading its working copy and
// indexing the records on another thread, then filling the list and painting it, until the
// first screen of rows and the count are shown. The comparison with the original, which runs
// after that, is waited for untimed and reported apart.
void BM_OpenMillionPlayerFile(benchmark::State& state) {
  const GeneratedFile& file = MillionPlayerFile();
  std::unique_ptr<QMainWindow> window;
  double loadMs = 0;
  double showMs = 0;
  double compareMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    window.reset();
    window = EmptyEditor();
    QTableView* list = PlayerList(*window);
    ui::EditorSession& session = ui::SessionOf(window.get());
    state.ResumeTiming();

    const auto start = Clock::now();
    const std::uint64_t serial = session.documentSerial();
    bool failed = false;
    session.LoadInBackground(file.path(), [&failed](ui::EditorSession::LoadOutcome outcome) {
      failed = failed || outcome.error.has_value();
    });
    while (session.documentSerial() == serial && !failed) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    const auto opened = Clock::now();
    ShowRows(list);
    const auto shown = Clock::now();
    state.PauseTiming();
    FinishWork(*window);
    compareMs += Milliseconds(Clock::now() - shown);
    state.ResumeTiming();
    loadMs += Milliseconds(opened - start);
    showMs += Milliseconds(shown - opened);
    if (failed) {
      state.SkipWithError("the opening failed");
      return;
    }
  }
  // The two shares of the opening: the session's load (file, index, list rows) and the
  // view's layout and paint; and the comparison that follows them.
  state.counters["load_ms"] = loadMs / static_cast<double>(state.iterations());
  state.counters["show_ms"] = showMs / static_cast<double>(state.iterations());
  state.counters["compare_ms"] = compareMs / static_cast<double>(state.iterations());
  state.counters["players"] = static_cast<double>(ui::SessionOf(window.get()).PlayerCount());
  state.counters["listed"] = static_cast<double>(PlayerList(*window)->model()->rowCount());
}
BENCHMARK(BM_OpenMillionPlayerFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The memory of the editor with the million-player file loaded, measured in a fresh child,
// then after a search, a sort by name and a filter, each kept in place as the next is made.
void BM_MemoryMillionLoaded(benchmark::State& state) {
  const GeneratedFile& file = MillionPlayerFile();
  long empty = 0;
  long loaded = 0;
  long peak = 0;
  long searched = 0;
  long sorted = 0;
  long filtered = 0;
  long usedPeak = 0;
  double names = 0;
  for (auto _ : state) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--memory-child"), QString::fromStdString(file.path())});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
      state.SkipWithError("the memory child failed");
      return;
    }
    std::istringstream(child.readAllStandardOutput().toStdString()) >> empty >> loaded >> peak >>
        searched >> sorted >> filtered >> usedPeak >> names;
  }
  const auto players = static_cast<double>(gLargePlayers);
  const auto fileBytes = static_cast<double>(fs::file_size(file.path()));
  const double over = static_cast<double>(loaded - empty) * 1024.0 - fileBytes;
  state.counters["file_MiB"] = fileBytes / 1048576.0;
  state.counters["empty_MiB"] = static_cast<double>(empty) / 1024.0;
  state.counters["loaded_MiB"] = static_cast<double>(loaded - empty) / 1024.0;
  state.counters["budget_MiB"] = (fileBytes + 100.0 * players) / 1048576.0;
  state.counters["B_per_player_over_file"] = over / players;
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  // Bytes per player over the file's size after each later step, and the names buffer's share.
  const auto perPlayer = [&](long rss) {
    return (static_cast<double>(rss - empty) * 1024.0 - fileBytes) / players;
  };
  state.counters["B_per_player_searched"] = perPlayer(searched);
  state.counters["B_per_player_sorted"] = perPlayer(sorted);
  state.counters["B_per_player_filtered"] = perPlayer(filtered);
  state.counters["names_B_per_player"] = names / players;
  state.counters["used_peak_MiB"] = static_cast<double>(usedPeak) / 1024.0;
}
BENCHMARK(BM_MemoryMillionLoaded)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The core's part of that opening alone, to tell the list's share from the file's.
void BM_PlayerDatabaseOpenMillion(benchmark::State& state) {
  const GeneratedFile& file = MillionPlayerFile();
  for (auto _ : state) {
    auto outcome = functions::PlayerDatabase::Open(file.path());
    benchmark::DoNotOptimize(outcome.database->Count());
    state.PauseTiming();
    outcome = {};
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlayerDatabaseOpenMillion)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The list's share of an opening: a million players already in place, the list refreshed,
// laid out and painted.
void BM_ListRefreshMillion(benchmark::State& state) {
  auto window = EditorWith(MillionPlayerFile().path());
  auto* model = window->findChild<ui::PlayerTableModel*>();
  QTableView* list = PlayerList(*window);
  for (auto _ : state) {
    model->Refresh();
    ShowRows(list);
  }
}
BENCHMARK(BM_ListRefreshMillion)->Unit(benchmark::kMillisecond);

// The first search over a million players, which decodes and lower-cases every name.
void BM_FirstKeystrokeMillion(benchmark::State& state) {
  const GeneratedFile& file = MillionPlayerFile();
  auto window = EditorWith(file.path());
  QLineEdit* search = SearchEntry(*window);
  QTableView* list = PlayerList(*window);
  for (auto _ : state) {
    state.PauseTiming();
    FinishWork(*window);
    search->clear();
    ui::SessionOf(window.get()).Load(file.path());
    state.ResumeTiming();
    search->setText(QStringLiteral("m"));
    FinishWork(*window);
    list->viewport()->repaint();
  }
}
BENCHMARK(BM_FirstKeystrokeMillion)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sorting the table of a million players by one column, through the header as a click does:
// the sort keys, the sort, the rows and a repaint. Each iteration flips the order, so each one
// sorts afresh. The names are decoded once before, as the first search or sort does.
void BM_SortMillion(benchmark::State& state) {
  auto window = EditorWith(MillionPlayerFile().path());
  QTableView* table = PlayerList(*window);
  const auto column = static_cast<int>(state.range(0));
  ui::SessionOf(window.get()).players()->Names();
  FinishWork(*window);
  bool ascending = true;
  for (auto _ : state) {
    table->sortByColumn(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    FinishWork(*window);
    table->viewport()->repaint();
    ascending = !ascending;
  }
  state.SetLabel(table->model()->headerData(column, Qt::Horizontal).toString().toStdString());
}
// Full name, Speed and age.
BENCHMARK(BM_SortMillion)->Arg(0)->Arg(14)->Arg(11)->Unit(benchmark::kMillisecond)->UseRealTime();

// A change of the nationality filter over a million players sorted by Speed: the rows
// filtered again from the kept sort and repainted.
void BM_FilterChangeMillion(benchmark::State& state) {
  auto window = EditorWith(MillionPlayerFile().path());
  QTableView* table = PlayerList(*window);
  table->sortByColumn(14, Qt::DescendingOrder);
  FinishWork(*window);
  auto* nationality = window->findChild<QComboBox*>(QStringLiteral("nationalityFilter"));
  const int choices[] = {nationality->findData(36), nationality->findData(31)};
  std::size_t next = 0;
  for (auto _ : state) {
    nationality->setCurrentIndex(choices[next]);
    FinishWork(*window);
    table->viewport()->repaint();
    next = 1 - next;
  }
  state.counters["listed"] = static_cast<double>(table->model()->rowCount());
}
BENCHMARK(BM_FilterChangeMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

// The child of BM_MemoryMillionLoaded: prints the resident memory of the empty editor, of the
// editor with `file` loaded and shown, and the peak; then the resident memory after a search
// ("ma"), after a sort by full name on top of it, after a nationality filter on top of both,
// and the peak after all three, in KiB; last the bytes of the document's names buffer (text
// and ends), which the search builds.
int MemoryChild(const std::string& file) {
  auto window = EmptyEditor();
  const Memory empty = ReadMemory();
  ui::EditorSession& session = ui::SessionOf(window.get());
  // Each step counts once the work it started on other threads (the search's names, the
  // sort) has ended and its rows are shown.
  const auto settle = [&session](QTableView* table) {
    session.work().WaitIdle();
    ShowRows(table);
  };
  session.Load(file);
  QTableView* table = PlayerList(*window);
  settle(table);
  const Memory loaded = ReadMemory();
  if (session.PlayerCount() == 0 || !session.players()->ChangesKnown()) return 1;
  SearchEntry(*window)->setText(QStringLiteral("ma"));
  settle(table);
  const Memory searched = ReadMemory();
  table->sortByColumn(0, Qt::AscendingOrder);
  settle(table);
  const Memory sorted = ReadMemory();
  auto* nationality = window->findChild<QComboBox*>(QStringLiteral("nationalityFilter"));
  nationality->setCurrentIndex(nationality->findData(36));
  settle(table);
  const Memory filtered = ReadMemory();
  const functions::PlayerNames& names = session.players()->Names();
  const std::size_t namesBytes = names.MemoryBytes();
  std::printf("%ld %ld %ld %ld %ld %ld %ld %zu\n", empty.rss, loaded.rss, loaded.peak, searched.rss,
              sorted.rss, filtered.rss, filtered.peak, namesBytes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // The table's settings stay out of the user's, and every run starts from the defaults.
  QStandardPaths::setTestModeEnabled(true);
  const fs::path settings =
      fs::temp_directory_path() / ("golvara-bench-ui-settings-" + std::to_string(::getpid()));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(settings.string()));
  if (argc == 3 && std::strcmp(argv[1], "--memory-child") == 0) {
    const int status = MemoryChild(argv[2]);
    std::error_code ec;
    fs::remove_all(settings, ec);
    return status;
  }
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--players") != 0) continue;
    gLargePlayers = std::strtoul(argv[i + 1], nullptr, 10);
    if (gLargePlayers == 0) {
      std::fprintf(stderr, "golvara-bench-ui: --players needs a positive whole number\n");
      return 2;
    }
    // Google Benchmark must not see the two arguments.
    for (int k = i; k + 2 <= argc; ++k) argv[k] = argv[k + 2];
    argc -= 2;
    break;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(settings, ec);
  return 0;
}
