// Peak memory of loading a large generated database the way the editor does.
//
//   golvara-bench-memory [--players N] [--file PATH] [--document-only]
//
// Without --file it generates a database of N players (default 1,000,000) into a temporary
// folder. Each step runs in a child process of its own, so that the generator's memory never
// counts towards a measurement: ru_maxrss is a high-water mark for the whole process.
// Three ways of loading are measured:
//   document  functions::PlayerDatabase::Open on a copy, then the changed-player marks
//             (CompareWithOriginal and InstallChanges), as the editor opens a file (the working
//             copy's bytes, the compact index and a bit per player; the original is read in
//             pieces); limit: the image plus 100 bytes per player, marks included;
//   load      functions::LoadPlayerFile (reads the chosen file, writes and reads the working
//             copy, extracts a list of Player); limit: twice the image plus 1,000 bytes per
//             player;
//   read      functions::ReadWholeFile and functions::ExtractPlayersFromFile; the same limit.
// The limits apply to the growth of the peak over what the process held before loading (a
// few MB of code and libraries). --document-only leaves out the other two, which hold a Player
// of about 750 bytes per player (7.5 GB for ten million).

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"
#include "document/function.h"
#include "document/load.h"
#include "gen/generator.h"
#include "sys/files.h"

extern char** environ;

namespace {

constexpr std::uint64_t kSeed = 2026;

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // kilobytes on Linux
}

// Runs this program again with `args`; true when it exited with 0.
bool RunSelf(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string self = "/proc/self/exe";
  argv.push_back(self.data());
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (const int err = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ)) {
    std::fprintf(stderr, "golvara-bench-memory: cannot start a child: %s\n", std::strerror(err));
    return false;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Generate(const std::string& path, std::size_t players) {
  testgen::Options o;
  o.seed = kSeed;
  o.players = players;
  o.computeExpected = false;
  const auto db = testgen::Generate(o);
  std::string error;
  if (!testgen::WriteDatabase(path, db.bytes, &error)) {
    std::fprintf(stderr, "golvara-bench-memory: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int Measure(std::string_view mode, const std::string& path) {
  const long before = PeakRssKb();
  const auto start = std::chrono::steady_clock::now();
  std::size_t players = 0;
  long opened = 0;  // the peak once the document is open, before its marks
  double compareSeconds = 0;
  std::unique_ptr<functions::PlayerDatabase> document;
  if (mode == "document") {
    auto outcome = functions::PlayerDatabase::Open(path);
    if (outcome.error) {
      std::fprintf(stderr, "golvara-bench-memory: %s\n", outcome.error->message.c_str());
      return 1;
    }
    document = std::move(outcome.database);
    players = document->Count();
    opened = PeakRssKb();
    const auto comparing = std::chrono::steady_clock::now();
    auto marks = document->CompareWithOriginal();
    if (!marks) {
      std::fprintf(stderr, "golvara-bench-memory: %s\n", marks.error().message.c_str());
      return 1;
    }
    document->InstallChanges(std::move(*marks));
    if (!document->ChangesKnown()) {
      std::fprintf(stderr, "golvara-bench-memory: the marks were not put in use\n");
      return 1;
    }
    compareSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - comparing).count();
  } else if (mode == "load") {
    const auto outcome = functions::LoadPlayerFile(path);
    if (outcome.error) {
      std::fprintf(stderr, "golvara-bench-memory: %s\n", outcome.error->message.c_str());
      return 1;
    }
    players = outcome.players->size();
  } else {
    auto file = functions::ReadWholeFile(path);
    if (!file) {
      std::fprintf(stderr, "golvara-bench-memory: %s\n", file.error().message.c_str());
      return 1;
    }
    const auto list = functions::ExtractPlayersFromFile(
        std::make_shared<const models::Bytes>(std::move(file.value())));
    players = list.size();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peakKb = PeakRssKb();
  const auto image = std::filesystem::file_size(path) - functions::kHeaderSize;
  const double limit =
      mode == "document" ? static_cast<double>(image) + 100.0 * static_cast<double>(players)
                         : 2.0 * static_cast<double>(image) + 1000.0 * static_cast<double>(players);
  const double peak = static_cast<double>(peakKb) * 1024.0;
  // What the program holds before loading (code, libraries) is not the load's doing.
  const double grown = peak - static_cast<double>(before) * 1024.0;
  const bool within = grown <= limit;
  std::printf(
      "%-8s %9zu players  image %7.1f MB  peak RSS %7.1f MB (%.1f MB before)  "
      "limit %7.1f MB  %s  %.2f s  %.0f bytes/player beside the image\n",
      std::string(mode).c_str(), players, static_cast<double>(image) / 1e6, peak / 1e6,
      static_cast<double>(before) * 1024.0 / 1e6, limit / 1e6, within ? "within" : "OVER", seconds,
      (grown - static_cast<double>(image)) / static_cast<double>(players));
  if (opened != 0) {
    std::printf(
        "%-8s opened without marks: peak RSS %7.1f MB, %.0f bytes/player beside the image; "
        "marks computed in %.2f s\n",
        "", static_cast<double>(opened) * 1024.0 / 1e6,
        (static_cast<double>(opened - before) * 1024.0 - static_cast<double>(image)) /
            static_cast<double>(players),
        compareSeconds);
  }
  return within ? 0 : 3;
}

int Usage(const char* message) {
  std::fprintf(stderr,
               "golvara-bench-memory: %s\nUsage: golvara-bench-memory [--players N] "
               "[--file PATH]\n",
               message);
  return 2;
}

// Puts the database to measure in a fresh temporary folder `dir`: generated with `players`
// players when `file` is empty, else a copy of `file` (the opening writes a working copy
// beside the file it opens). `file` becomes the path in the folder.
bool PrepareFile(std::size_t players, std::string& file, std::filesystem::path& dir) {
  char pattern[] = "/tmp/golvara-bench-memory-XXXXXX";
  if (!mkdtemp(pattern)) {
    Usage("cannot create a temporary folder");
    return false;
  }
  dir = pattern;
  const auto copy = dir / "players.fdi";
  if (file.empty()) {
    file = copy.string();
    std::printf("generating %zu players into %s\n", players, file.c_str());
    std::fflush(stdout);
    if (!RunSelf({"--generate", file, std::to_string(players)})) {
      std::filesystem::remove_all(dir);
      return false;
    }
    return true;
  }
  std::error_code ec;
  std::filesystem::copy_file(file, copy, ec);
  if (ec) {
    std::fprintf(stderr, "golvara-bench-memory: cannot copy %s: %s\n", file.c_str(),
                 ec.message().c_str());
    std::filesystem::remove_all(dir);
    return false;
  }
  file = copy.string();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t players = 1'000'000;
  std::string file;
  bool documentOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--generate" || arg == "--measure") {
      // The child steps: --generate PATH PLAYERS, --measure document|load|read PATH.
      if (i + 2 >= argc) return Usage("internal step needs two arguments");
      if (arg == "--generate") {
        return Generate(argv[i + 1], std::strtoull(argv[i + 2], nullptr, 10));
      }
      return Measure(argv[i + 1], argv[i + 2]);
    } else if (arg == "--players" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), players);
      if (ec != std::errc() || ptr != v.data() + v.size() || players == 0) {
        return Usage("--players needs a positive whole number");
      }
    } else if (arg == "--file" && i + 1 < argc) {
      file = argv[++i];
    } else if (arg == "--document-only") {
      documentOnly = true;
    } else {
      return Usage("unknown or incomplete option");
    }
  }

  std::printf(
      "sizeof(models::Player) = %zu bytes, sizeof(functions::RecordIndexEntry) = %zu bytes\n",
      sizeof(models::Player), sizeof(functions::RecordIndexEntry));
  std::filesystem::path dir;
  if (!PrepareFile(players, file, dir)) return 1;
  std::fflush(stdout);
  bool ok = RunSelf({"--measure", "document", file});
  if (!documentOnly) {
    ok = RunSelf({"--measure", "load", file}) && ok;
    ok = RunSelf({"--measure", "read", file}) && ok;
  }
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
