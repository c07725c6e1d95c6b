// The subcommands that compare a working copy with the file it was made from, or two
// databases: diff (also as a patch) and revert.

#include <algorithm>
#include <limits>
#include <ostream>

#include "cli/commands.h"
#include "document/load.h"
#include "document/record_diff.h"
#include "format/reader.h"
#include "patch/compare.h"
#include "sys/files.h"
#include "sys/paths.h"

namespace cli {

namespace {

bool SameRecord(const functions::PlayerDatabase& a, const functions::PlayerDatabase& b,
                std::size_t position) {
  const auto x = a.Record(position);
  const auto y = b.Record(position);
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
}

std::string PositionKey(const functions::PlayerDatabase& players, std::size_t position) {
  return "#" + std::to_string(position) + " " +
         functions::HexUpper(players.Record(position).first(3)) + ":" + players.IdAt(position);
}

// The list positions the keys name, each once, in the order first named; nothing (and the
// message written) when a key names no player.
std::optional<std::vector<std::size_t>> Resolve(const std::vector<PlayerKey>& keys,
                                                const functions::PlayerDatabase& players,
                                                const std::string& path, std::ostream& err) {
  std::vector<std::size_t> positions;
  for (const PlayerKey& key : keys) {
    const std::optional<std::size_t> position = FindPlayer(players, key);
    if (!position) {
      err << NotFoundMessage(key, path, players.Count()) << "\n";
      return std::nullopt;
    }
    if (std::find(positions.begin(), positions.end(), *position) == positions.end()) {
      positions.push_back(*position);
    }
  }
  return positions;
}

// Writes the original records of `positions` that differ back into the working copy, in one
// safe write.
int RevertPositions(const functions::PlayerDatabase& original, functions::PlayerDatabase& edited,
                    const std::vector<std::size_t>& positions, std::ostream& out,
                    std::ostream& err) {
  std::vector<functions::RecordWrite> writes;
  for (std::size_t position : positions) {
    if (SameRecord(original, edited, position)) continue;
    const auto record = original.Record(position);
    writes.push_back({position, models::Bytes(record.begin(), record.end())});
  }
  if (!writes.empty()) {
    if (const functions::Status status = edited.WriteRecords(writes)) {
      err << status->message << "\nnothing was written\n";
      return kExitFailure;
    }
  }
  for (std::size_t position : positions) out << PositionKey(edited, position) << " reverted\n";
  return kExitOk;
}

// Writes the patch from `from` (read from `fromPath`) to `to`.
void WritePatch(const functions::PlayerDatabase& from, const functions::PlayerDatabase& to,
                const std::string& fromPath, std::ostream& out) {
  const std::vector<functions::PlayerPair> pairs = functions::PairPlayers(from, to);
  functions::ForEachPatchLine(from, to, pairs, fromPath,
                              [&out](const std::string& line) { out << line << '\n'; });
}

// diff A B: the changes from A to B, whatever the order of their lists.
int CompareFiles(const std::string& a, const std::string& b, bool patch, std::ostream& out,
                 std::ostream& err) {
  const auto from = ReadDatabase(a, err);
  if (!from) return kExitFailure;
  const auto to = ReadDatabase(b, err);
  if (!to) return kExitFailure;
  if (patch) {
    WritePatch(*from, *to, a, out);
    return kExitOk;
  }
  const std::vector<functions::PlayerPair> pairs = functions::PairPlayers(*from, *to);
  functions::ForEachCompareLine(*from, *to, pairs,
                                [&out](const std::string& line) { out << line << '\n'; });
  return kExitOk;
}

// diff DB: the changes of the working copy against DB, read without the editor's index and
// with the pages behind each reading handed back, so that neither file stays in memory whole;
// the lines are written in large pieces.
int DiffWorkingCopy(const std::string& db, std::ostream& out, std::ostream& err) {
  constexpr auto kInOrder = functions::ReadOnlyFile::Reading::kInOrder;
  const auto original = functions::ReadListedRecords(db, kInOrder);
  if (!original) {
    err << original.error().message << "\n";
    return kExitFailure;
  }
  const std::string working = functions::WorkingCopyPath(db);
  // Before the first save there is no working copy, and nothing differs.
  if (!functions::PathExists(working)) return kExitOk;
  const auto edited = functions::ReadListedRecords(working, kInOrder);
  if (!edited) {
    err << edited.error().message << "\n";
    return kExitFailure;
  }
  if (const functions::Status unpaired = functions::CheckListsPair(*original, *edited)) {
    err << unpaired->message << "\n";
    return kExitFailure;
  }
  functions::ForEachDiffPiece(*original, *edited, [&out](std::string_view piece) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  });
  return kExitOk;
}

}  // namespace

int RunDiff(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // --patch is diff's own option; the rest goes through the shared splitter.
  bool patch = false;
  bool optionsEnded = false;
  std::vector<std::string> rest;
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--patch") {
      patch = true;
      continue;
    }
    optionsEnded = optionsEnded || arg == "--";
    rest.push_back(arg);
  }
  SubcommandArgs split;
  if (auto done = TakeArgs(rest, "diff", kDiffUsage, 1, false, split, out, err, 2)) return *done;
  const std::string& db = split.positional[0];
  if (split.positional.size() == 2) return CompareFiles(db, split.positional[1], patch, out, err);
  if (!patch) return DiffWorkingCopy(db, out, err);
  const auto original = ReadDatabase(db, err);
  if (!original) return kExitFailure;
  const std::string working = functions::WorkingCopyPath(db);
  // Before the first save there is no working copy, and nothing differs.
  if (!functions::PathExists(working)) {
    WritePatch(*original, *original, db, out);
    return kExitOk;
  }
  const auto edited = ReadDatabase(working, err);
  if (!edited) return kExitFailure;
  if (const functions::Status unpaired = functions::CheckListsPair(*original, *edited)) {
    err << unpaired->message << "\n";
    return kExitFailure;
  }
  WritePatch(*original, *edited, db, out);
  return kExitOk;
}

int RunRevert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  SubcommandArgs split;
  if (auto done = TakeArgs(args, "revert", kRevertUsage, 2, false, split, out, err,
                           std::numeric_limits<std::size_t>::max())) {
    return *done;
  }
  const std::string& db = split.positional[0];
  std::vector<PlayerKey> keys;
  for (std::size_t i = 1; i < split.positional.size(); ++i) {
    const std::optional<PlayerKey> key = ParsePlayerKey(split.positional[i]);
    if (!key) return UsageError(err, BadKeyMessage(split.positional[i]), kRevertUsage);
    keys.push_back(*key);
  }
  const auto original = ReadDatabase(db, err);
  if (!original) return kExitFailure;
  const std::string working = functions::WorkingCopyPath(db);
  if (!functions::PathExists(working)) {
    // No working copy yet: every player already is as the original holds it.
    const auto positions = Resolve(keys, *original, working, err);
    if (!positions) return kExitFailure;
    for (std::size_t position : *positions) {
      out << PositionKey(*original, position) << " reverted\n";
    }
    return kExitOk;
  }
  functions::PlayerDatabase::OpenOutcome open = functions::PlayerDatabase::Open(db);
  if (open.error || !open.database) {
    err << (open.error ? open.error->message : std::string(functions::kNoPlayersMessage)) << "\n";
    return kExitFailure;
  }
  functions::PlayerDatabase& edited = *open.database;
  if (const functions::Status unpaired = functions::CheckListsPair(*original, edited)) {
    err << unpaired->message << "\nnothing was written\n";
    return kExitFailure;
  }
  const auto positions = Resolve(keys, edited, working, err);
  if (!positions) return kExitFailure;
  return RevertPositions(*original, edited, *positions, out, err);
}

}  // namespace cli
