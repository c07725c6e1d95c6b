// The editor's list on generated databases: one keystroke of search over 100,000 players
// (filter, list reset and a repaint of the visible rows), and opening a 1,000,000-player file
// into the list, with the memory that list holds.
//
// Goals: a keystroke under 16 ms; the million-player load under 1 s.

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QStyleFactory>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/function.h"
#include "core/labels.h"
#include "core/load.h"
#include "ui/editor_tab.h"
#include "ui/shell.h"
#include "ui/state.h"
#include "gen/generator.h"

namespace {

namespace fs = std::filesystem;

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

// The editor window with `file` loaded.
std::unique_ptr<QMainWindow> EditorWith(const std::string& file) {
  functions::ResetState();
  auto window = functions::CreateMainWindow();
  window->show();
  functions::LoadChosenFile(file, window.get());
  QCoreApplication::processEvents();
  return window;
}

void BM_SearchKeystroke100k(benchmark::State& state) {
  static const GeneratedFile file(100'000);
  auto window = EditorWith(file.path());
  auto* search = window->findChild<QLineEdit*>(QStringLiteral("searchEntry"));
  auto* list = window->findChild<QListView*>(QStringLiteral("playerList"));
  // Each iteration is one keystroke: the last character typed, then taken back.
  const QString typed[] = {QStringLiteral("m"), QStringLiteral("ma"), QStringLiteral("mar"),
                           QStringLiteral("zzq")};
  const QString& word = typed[state.range(0)];
  const QString shorter = word.left(word.size() - 1);
  bool longer = true;
  for (auto _ : state) {
    search->setText(longer ? word : shorter);
    list->viewport()->repaint();
    longer = !longer;
  }
  search->setText(word);
  state.counters["listed"] = static_cast<double>(list->model()->rowCount());
  state.SetLabel(word.toStdString());
  window.reset();
  functions::ResetState();
}
BENCHMARK(BM_SearchKeystroke100k)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The first keystroke after a load also builds the search index of the new list.
void BM_FirstKeystrokeAfterLoad100k(benchmark::State& state) {
  static const GeneratedFile file(100'000);
  auto window = EditorWith(file.path());
  auto* search = window->findChild<QLineEdit*>(QStringLiteral("searchEntry"));
  auto* list = window->findChild<QListView*>(QStringLiteral("playerList"));
  for (auto _ : state) {
    state.PauseTiming();
    search->clear();
    ++functions::State().playersRevision;  // as a load does
    state.ResumeTiming();
    search->setText(QStringLiteral("m"));
    list->viewport()->repaint();
  }
  state.counters["listed"] = static_cast<double>(list->model()->rowCount());
  window.reset();
  functions::ResetState();
}
BENCHMARK(BM_FirstKeystrokeAfterLoad100k)->Unit(benchmark::kMillisecond);

// A million-player database whose working copy already exists, as after its first opening.
const GeneratedFile& MillionPlayerFile() {
  static const GeneratedFile file(1'000'000, true);
  return file;
}

// Opening the file into an empty editor: reading it and its working copy, extracting the
// players, refreshing the list and painting it. The memory counters are taken after the
// first opening, against what the process held just before it.
void BM_OpenMillionPlayerFile(benchmark::State& state) {
  const GeneratedFile& file = MillionPlayerFile();
  std::unique_ptr<QMainWindow> window;
  Memory before;
  Memory after;
  for (auto _ : state) {
    state.PauseTiming();
    window.reset();
    functions::ResetState();
    window = functions::CreateMainWindow();
    window->show();
    QCoreApplication::processEvents();
    auto* list = window->findChild<QListView*>(QStringLiteral("playerList"));
    if (before.rss == 0) before = ReadMemory();
    state.ResumeTiming();

    functions::LoadChosenFile(file.path(), window.get());
    list->viewport()->repaint();

    if (after.rss == 0) after = ReadMemory();
  }
  state.counters["players"] = static_cast<double>(functions::State().players.size());
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(file.path())) / 1048576.0;
  state.counters["rss_MiB"] = static_cast<double>(after.rss) / 1024.0;
  state.counters["loaded_MiB"] = static_cast<double>(after.rss - before.rss) / 1024.0;
  state.counters["peak_MiB"] = static_cast<double>(ReadMemory().peak) / 1024.0;
  window.reset();
  functions::ResetState();
}
BENCHMARK(BM_OpenMillionPlayerFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The core's part of that opening alone, to tell the list's share from the file's.
void BM_LoadPlayerFileMillion(benchmark::State& state) {
  const GeneratedFile& file = MillionPlayerFile();
  for (auto _ : state) {
    auto outcome = functions::LoadPlayerFile(file.path());
    benchmark::DoNotOptimize(outcome.players->data());
    state.PauseTiming();
    outcome = {};
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadPlayerFileMillion)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The list's share of an opening: a million players already in place, the list refreshed,
// laid out and painted.
void BM_ListRefreshMillion(benchmark::State& state) {
  auto window = EditorWith(MillionPlayerFile().path());
  auto* list = window->findChild<QListView*>(QStringLiteral("playerList"));
  for (auto _ : state) {
    functions::State().refreshPlayerListFunc();
    QCoreApplication::processEvents();
    list->viewport()->repaint();
  }
  window.reset();
  functions::ResetState();
}
BENCHMARK(BM_ListRefreshMillion)->Unit(benchmark::kMillisecond);

// The first search over a million players, which builds the search index.
void BM_FirstKeystrokeMillion(benchmark::State& state) {
  auto window = EditorWith(MillionPlayerFile().path());
  auto* search = window->findChild<QLineEdit*>(QStringLiteral("searchEntry"));
  auto* list = window->findChild<QListView*>(QStringLiteral("playerList"));
  for (auto _ : state) {
    state.PauseTiming();
    search->clear();
    ++functions::State().playersRevision;
    state.ResumeTiming();
    search->setText(QStringLiteral("m"));
    list->viewport()->repaint();
  }
  window.reset();
  functions::ResetState();
}
BENCHMARK(BM_FirstKeystrokeMillion)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
