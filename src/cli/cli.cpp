#include "cli/cli.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <ostream>
#include <utility>

#include "cli/commands.h"
#include "format/hex.h"
#include "sys/files.h"
#include "sys/paths.h"

namespace cli {

namespace {

// toupper is defined only for values of unsigned char and EOF; a plain char above 0x7F may be
// negative, hence the cast.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

std::string BadKeyMessage(std::string_view text) {
  return "KEY must be an Id of four hex digits, Begin:Id or #INDEX, not \"" + std::string(text) +
         "\"";
}

// The form is told by '#' and ':'. "#12" fills only index, "3f2a" only id, as "3F2A", and
// "0a1b2c:3f2a" fills begin and id. Hex digits are put in upper case, so a key may be typed either
// way. Any other text gives nullopt.
std::optional<PlayerKey> ParsePlayerKey(std::string_view text) {
  if (text.starts_with('#')) {
    const std::string_view digits = text.substr(1);
    // Up to 18 digits, so the number cannot overflow.
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    std::size_t index = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    return PlayerKey{{}, {}, index};
  }
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    if (!functions::IsHexText(text, 4)) return std::nullopt;
    return PlayerKey{{}, Upper(text), std::nullopt};
  }
  const std::string_view begin = text.substr(0, colon);
  const std::string_view id = text.substr(colon + 1);
  if (!functions::IsHexText(begin, 6) || !functions::IsHexText(id, 4)) return std::nullopt;
  return PlayerKey{Upper(begin), Upper(id), std::nullopt};
}

std::string KeyText(const PlayerKey& key) {
  if (key.index) return "#" + std::to_string(*key.index);
  return key.begin.empty() ? key.id : key.begin + ":" + key.id;
}

// An index is checked against the count, so the result can be used as a position. For a key given
// as an Id alone, begin is empty and Find has to resolve it from the Id.
std::optional<std::size_t> FindPlayer(const functions::PlayerDatabase& players,
                                      const PlayerKey& key) {
  if (key.index) {
    if (*key.index >= players.Count()) return std::nullopt;
    return *key.index;
  }
  return players.Find(key.id, key.begin);
}

std::string NotFoundMessage(const PlayerKey& key, const std::string& path, std::size_t count) {
  if (key.index) {
    std::string message = "No player #" + std::to_string(*key.index) + " in " + path +
                          ": it holds " + std::to_string(count) + " players";
    // With a count of 0, count - 1 would wrap round to the largest std::size_t. A count of 25
    // gives "#0 to #24".
    if (count > 0) message += ", #0 to #" + std::to_string(count - 1);
    return message;
  }
  if (key.begin.empty()) return "No player with Id " + key.id + " in " + path;
  return "No player with Begin " + key.begin + " and Id " + key.id + " in " + path;
}

// Scanning goes on after an unknown option, so a later --help is still seen. With acceptsOutput
// false, --force, --bom and -o end up in the unknown-option case.
SubcommandArgs SplitArgs(const std::vector<std::string>& args, bool acceptsOutput) {
  SubcommandArgs split;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      split.positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      split.help = true;
    } else if (acceptsOutput && arg == "--force") {
      split.force = true;
    } else if (acceptsOutput && arg == "--bom") {
      split.bom = true;
    } else if (acceptsOutput && (arg == "-o" || arg == "--output")) {
      if (i + 1 == args.size()) {
        split.error = "option " + arg + " needs a file name";
      } else if (split.output) {
        split.error = "option " + arg + " given twice";
      } else {
        // The next argument is taken whatever it looks like, so "-o -x" names the file "-x".
        split.output = args[++i];
      }
    } else if (split.error.empty()) {
      split.error = "unknown option " + arg;
    }
  }
  return split;
}

int UsageError(std::ostream& err, std::string_view message, std::string_view usage) {
  err << "golvara-cli: " << message << "\n" << usage << "\n";
  return kExitUsage;
}

// An empty result tells the command to go on with split; a number is the exit code to return at
// once.
std::optional<int> TakeArgs(const std::vector<std::string>& args, std::string_view command,
                            std::string_view usage, std::size_t positionals, bool acceptsOutput,
                            SubcommandArgs& split, std::ostream& out, std::ostream& err,
                            std::size_t maxPositionals) {
  split = SplitArgs(args, acceptsOutput);
  if (split.help) {
    out << HelpText(command);
    return kExitOk;
  }
  if (!split.error.empty()) return UsageError(err, split.error, usage);
  if (split.positional.size() < positionals) return UsageError(err, "missing arguments", usage);
  // max keeps a smaller maxPositionals from lowering the limit below the required count: 2 and 0
  // mean exactly two arguments.
  if (split.positional.size() > std::max(positionals, maxPositionals))
    return UsageError(err, "too many arguments", usage);
  return std::nullopt;
}

// help and error can both be set, so callers test help first, and positional may be indexed only
// when error is empty. The first unknown option is the one kept, and it takes precedence over a
// wrong number of arguments.
WriteArgs ParseWriteArgs(const std::vector<std::string>& args, std::size_t minPositional,
                         std::size_t maxPositional) {
  WriteArgs parsed;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      parsed.help = true;
    } else if (arg == "--dry-run") {
      parsed.dryRun = true;
    } else if (arg == "--all-or-nothing") {
      parsed.allOrNothing = true;
    } else if (parsed.error.empty()) {
      parsed.error = "unknown option " + arg;
    }
  }
  if (!parsed.error.empty()) return parsed;
  if (parsed.positional.size() < minPositional) {
    parsed.error = "missing arguments";
  } else if (maxPositional != 0 && parsed.positional.size() > maxPositional) {
    parsed.error = "too many arguments";
  }
  return parsed;
}

// The result is always null, so OpenForWriting can return it directly; RunApply and RunBulk call
// this for the message alone. A failed open without an error is reported with kNoPlayersMessage.
std::unique_ptr<functions::PlayerDatabase> OpenFailed(const functions::Status& error,
                                                      std::ostream& err) {
  err << (error ? error->message : std::string(functions::kNoPlayersMessage)) << "\n";
  return nullptr;
}

std::unique_ptr<functions::PlayerDatabase> OpenForWriting(const std::string& db,
                                                          std::ostream& err) {
  // Edits build on the working copy when there is one. Otherwise DB itself is read, and RunApply
  // and RunBulk go through Open later, once they have something to write.
  if (!functions::PathExists(functions::WorkingCopyPath(db))) return ReadDatabase(db, err);
  functions::PlayerDatabase::OpenOutcome open = functions::PlayerDatabase::Open(db);
  if (open.error || !open.database) return OpenFailed(open.error, err);
  // A member of a local is not moved implicitly on return, and a unique_ptr cannot be copied, so
  // std::move is needed.
  return std::move(open.database);
}

bool OpenForPreview(const std::string& db, std::optional<functions::ListedRecords>& listed,
                    std::unique_ptr<functions::PlayerDatabase>& database, std::ostream& err,
                    functions::ReadOnlyFile::Reading reading) {
  if (functions::PathExists(functions::WorkingCopyPath(db))) {
    database = OpenForWriting(db, err);
    return database != nullptr;
  }
  auto read = functions::ReadListedRecords(db, reading);
  if (!read) {
    err << read.error().message << "\n";
    return false;
  }
  listed = std::move(*read);
  return true;
}

std::unique_ptr<functions::PlayerDatabase> ReadDatabase(const std::string& path,
                                                        std::ostream& err) {
  auto database = functions::PlayerDatabase::Read(path);
  if (!database) {
    err << database.error().message << "\n";
    return nullptr;
  }
  return std::move(*database);
}

int RunCli(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return UsageError(err, "missing command", kToolUsage);
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "-h" || command == "--help" || command == "help") {
    out << HelpText({});
    return kExitOk;
  }
  if (command == "export-csv") return RunExportCsv(args, out, err);
  if (command == "show") return RunShow(args, out, err);
  if (command == "set") return RunSet(args, out, err);
  if (command == "check") return RunCheck(args, out, err);
  if (command == "diff") return RunDiff(args, out, err);
  if (command == "revert") return RunRevert(args, out, err);
  if (command == "import-csv") return RunImportCsv(args, out, err);
#ifdef GOLVARA_WITH_SHEETS
  if (command == "export-xlsx") return RunExportXlsx(args, out, err);
  if (command == "import") return RunImportAny(args, out, err);
#endif
  if (command == "apply") return RunApply(args, out, err);
  if (command == "bulk") return RunBulk(args, out, err);
  return UsageError(err, "unknown command \"" + command + "\"", kToolUsage);
}

}  // namespace cli
