// The subcommands that only read the file they are given: export-csv, show and check.

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <streambuf>

#include "cli/commands.h"
#include "csv/csv.h"
#include "csv/csv_listed.h"
#include "document/health_check.h"
#include "format/player_fields.h"
#include "format/reader.h"
#include "format/rules.h"
#include "format/writer.h"

namespace cli {

namespace {

// The tool's own message; the window never shows it.
constexpr functions::MessageFormat kStandardOutputFailed{"StandardOutputFailed",
                                                         "standard output could not be written"};

// How many re-encoding mismatches check lists.
constexpr std::size_t kMismatchesListed = 10;

// Swallows everything written to it.
class DiscardBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

std::string Hex(std::uint8_t byte) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>(byte));
  return buffer;
}

// Where a re-encoded record departs from its stored bytes, in words.
std::string Difference(const models::RawBytes& stored, const models::Bytes& encoded) {
  if (stored.size() != encoded.size()) {
    return "length " + std::to_string(encoded.size()) + " instead of " +
           std::to_string(stored.size());
  }
  const auto mismatch = std::mismatch(encoded.begin(), encoded.end(), stored.begin());
  const auto at = static_cast<std::size_t>(mismatch.first - encoded.begin());
  return "record byte " + std::to_string(at) + " is " + Hex(encoded[at]) + ", stored " +
         Hex(stored[at]);
}

}  // namespace

int RunExportCsv(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  SubcommandArgs split;
  if (auto done = TakeArgs(args, "export-csv", kExportCsvUsage, 1, true, split, out, err)) {
    return *done;
  }
  const std::string& db = split.positional[0];
  if (split.output && !split.force) {
    if (const functions::Status refused = functions::CheckCsvTarget(*split.output, db)) {
      return UsageError(err, refused->message + " (--force writes it all the same)",
                        kExportCsvUsage);
    }
  }
  // Read only to export it: mapped, and without the editor's index.
  const auto players = functions::ReadListedRecords(db);
  if (!players) {
    err << players.error().message << "\n";
    return kExitFailure;
  }
  if (!split.output) {
    // Written row by row as it is made; nothing holds the whole text.
    if (split.bom) out << functions::kUtf8ByteOrderMark;
    const functions::Status status = functions::WriteCsv(*players, [&out](std::string_view piece) {
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      if (!out) return functions::Status(functions::Errorf(kStandardOutputFailed));
      return functions::Status();
    });
    out.flush();
    if (status || !out) {
      err << "Error writing CSV file: standard output could not be written\n";
      return kExitFailure;
    }
    return kExitOk;
  }
  // ExportToCsv puts its own line in the diagnostic log; this one is the command's answer.
  if (const functions::Status status = functions::ExportToCsv(*players, *split.output, split.bom)) {
    err << "Error writing CSV file: " << status->message << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

namespace {

// The figures the editor form shows beside the record; CalcMaxAvg's trace is dropped.
void PrintFormFigures(const models::Player& player, std::ostream& out) {
  const std::int64_t age = functions::CalculateAge(
      functions::BirthDateText(player.Year1OfBirth, player.MonthOfBirth, player.DayOfBirth));
  const std::int64_t average = functions::AverageRating(
      static_cast<double>(player.Speed), static_cast<double>(player.Stamina),
      static_cast<double>(player.Aggression), static_cast<double>(player.Quality));
  DiscardBuffer discardBuffer;
  std::ostream discard(&discardBuffer);
  const std::int64_t maxAverage = functions::CalcMaxAvg(age, average, discard);
  out << "Age: " << age << "\n";
  out << "Average: " << average << "\n";
  out << "MaxAverage: " << maxAverage << "\n";
}

}  // namespace

int RunShow(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  SubcommandArgs split;
  if (auto done = TakeArgs(args, "show", kShowUsage, 2, false, split, out, err)) return *done;
  const std::string& db = split.positional[0];
  const std::optional<PlayerKey> key = ParsePlayerKey(split.positional[1]);
  if (!key) {
    return UsageError(err, BadKeyMessage(split.positional[1]), kShowUsage);
  }
  const auto players = ReadDatabase(db, err);
  if (!players) return kExitFailure;
  const std::optional<std::size_t> index = FindPlayer(*players, *key);
  if (!index) {
    err << NotFoundMessage(*key, db, players->Count()) << "\n";
    return kExitFailure;
  }
  const models::Player player = players->PlayerAt(*index);
  for (const PlayerField& field : AllPlayerFields()) {
    out << field.column << ": " << FieldValue(player, field) << "\n";
  }
  out << "Offset: " << player.Offset << "\n";
  PrintFormFigures(player, out);
  return kExitOk;
}

int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // --strict is check's own option; the rest split as every reading command's arguments do.
  std::vector<std::string> rest;
  bool strict = false;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--strict") {
      strict = true;
      continue;
    }
    if (arg == "--") optionsEnded = true;
    rest.push_back(arg);
  }
  SubcommandArgs split;
  if (auto done = TakeArgs(rest, "check", kCheckUsage, 1, false, split, out, err)) return *done;
  // Read only to check it: mapped, and without the editor's index.
  const auto players = functions::ReadListedRecords(split.positional[0]);
  if (!players) {
    err << players.error().message << "\n";
    return kExitFailure;
  }
  out << "Players: " << players->Count() << "\n";

  std::size_t failing = 0;
  std::vector<std::string> listed;
  // Told from the record's bytes; only a record that does not come back is decoded, to say
  // where it departs.
  for (std::size_t i = 0; i < players->Count(); ++i) {
    if (functions::detail::ReencodesToItself(players->Record(i))) continue;
    ++failing;
    if (listed.size() < kMismatchesListed) {
      models::Player player =
          functions::detail::parsePlayerData(models::RawBytes(players->Record(i)));
      player.Offset = static_cast<std::int64_t>(players->places[i].start);
      const models::Bytes encoded = functions::CreatePlayerBytes(player);
      listed.push_back(player.Begin + ":" + player.Id + " at offset " +
                       std::to_string(player.Offset) + ": " + Difference(player.RawData, encoded));
    }
  }
  if (failing == 0) {
    out << "All players re-encode to their stored bytes.\n";
  } else {
    out << failing << " of " << players->Count()
        << " players do not re-encode to their stored bytes";
    out << (failing > listed.size() ? "; the first ones:\n" : ":\n");
    for (const std::string& line : listed) out << "  " << line << "\n";
  }

  // What a save would refuse, as it is found, then keys held by several records: one line
  // each, written in pieces.
  std::string lines;
  bool found = false;
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  const auto print = [&](const functions::HealthReport& report,
                         const functions::HealthFinding& finding) {
    found = true;
    functions::AppendFindingLine(lines, report, finding);
    lines += '\n';
    if (lines.size() >= kPiece) {
      out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
      lines.clear();
    }
  };
  const functions::HealthReport none;
  functions::SharedKeyBatches shared;
  shared.visit = [&](const functions::HealthReport& batch) {
    for (const functions::HealthFinding& finding : batch.findings) print(batch, finding);
  };
  // The keys are listed from what the check keeps of them (two bytes a player), not from the
  // records, so the pages of the players checked go back to the system as the check goes on,
  // and the file and the kept keys are not in memory whole together. The alternate-marker
  // records, listed after the others, lie all over the file and read its pages again: a page
  // handed back before comes back from the file cache, at the cost of a fault. So the
  // start-marker records hand back only the file's first pages, eight times as many bytes as
  // the keys take: room for the keys and for the pages the alternate-marker records read
  // before the check first reports on them (it reports every 65,536 players). From then on,
  // every page before the player reached goes back.
  std::size_t reached = 0;
  std::size_t handedBack = 0;
  bool alternates = false;
  const auto handBack = [&](std::size_t done, std::size_t total) {
    std::size_t to = done < total ? players->places[done].start : players->file.size();
    if (to < reached) {
      // The list went back to the file's start: the alternate-marker records.
      alternates = true;
      handedBack = 0;
    }
    reached = to;
    if (!alternates) to = std::min(to, 8 * sizeof(std::uint16_t) * done);
    if (to > handedBack) {
      players->source.HandBack(handedBack, to);
      handedBack = to;
    }
    return true;
  };
  functions::CheckHealth(
      *players, handBack, [&](const functions::HealthFinding& finding) { print(none, finding); },
      shared);
  out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  out.flush();
  if (!out) {
    err << "golvara-cli: " << kStandardOutputFailed.text << "\n";
    return kExitFailure;
  }
  if (failing != 0) return kExitFailure;
  return strict && found ? kExitFindings : kExitOk;
}

}  // namespace cli
