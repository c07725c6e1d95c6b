#include "csv/csv.h"

#include "csv/messages.h"

#include <charconv>
#include <filesystem>

#include "format/player_fields.h"
#include "format/reader.h"
#include "sys/files.h"
#include "sys/paths.h"

namespace golvara::csv {

using models::Player;

namespace {

// The export hands the sink pieces of about this size.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

void AppendQuotedIfNeeded(std::string& out, std::string_view field) {
  bool plain = true;
  for (const char c : field) plain = plain && c != '"' && c != ',';
  if (plain) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

bool FormulaStart(char c) {
  return c == '=' || c == '+' || c == '-' || c == '@';
}

// Appends a text field that a spreadsheet would take for a formula with one more leading
// "'", inside double quotes; returns false, appending nothing, for any other text.
bool AppendFormulaGuarded(std::string& out, std::string_view field) {
  if (!detail::LooksLikeFormula(field)) return false;
  out += "\"'";
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return true;
}

void AppendNumber(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

}  // namespace

namespace detail {

bool LooksLikeFormula(std::string_view field) {
  if (field.empty()) return false;
  if (FormulaStart(field[0])) return true;
  return field[0] == '\'' && field.size() > 1 && FormulaStart(field[1]);
}

std::string sanitizeCsvField(std::string_view field) {
  std::string out;
  AppendQuotedIfNeeded(out, field);
  return out;
}

}  // namespace detail

void AppendCsvRow(std::string& out, const Player& player) {
  for (const CsvColumn& column : CsvColumns()) {
    const PlayerField& field = *column.field;
    if (field.number != nullptr) {
      AppendNumber(out, player.*field.number);
    } else if (AppendFormulaGuarded(out, player.*field.text)) {
      // Names shared between modders must not run as formulas in whoever opens the export.
    } else if (column.quoteIfNeeded) {
      AppendQuotedIfNeeded(out, player.*field.text);
    } else {
      out += player.*field.text;
    }
    out += ',';
  }
  out.back() = '\n';
}

std::string CsvText(const std::vector<Player>& players) {
  std::string out;
  out.reserve(CsvHeader().size() + 1 + players.size() * 200);
  out += CsvHeader();
  out += '\n';
  for (const Player& p : players) AppendCsvRow(out, p);
  return out;
}

Status WriteCsv(const PlayerSource& source,
                const std::function<Status(std::string_view piece)>& sink, bool byteOrderMark) {
  std::string piece;
  piece.reserve(kPieceSize + 4096);
  if (byteOrderMark) piece += kUtf8ByteOrderMark;
  piece += CsvHeader();
  piece += '\n';
  Status failure;
  source([&](const Player& player) {
    if (failure) return;
    AppendCsvRow(piece, player);
    if (piece.size() >= kPieceSize) {
      failure = sink(piece);
      piece.clear();
    }
  });
  if (failure) return failure;
  return sink(piece);
}

namespace {
constexpr const MessageFormat* kCsvMessages[] = {
#define GOLVARA_MESSAGE(name, text) &msg::name,
#include "csv/messages.def"
#undef GOLVARA_MESSAGE
};
}  // namespace

std::span<const MessageFormat* const> CsvMessages() {
  return kCsvMessages;
}

std::vector<const MessageFormat*> CoreMessages() {
  std::vector<const MessageFormat*> all;
  for (auto library :
       {SysMessages(), FormatMessages(), DocumentMessages(), PatchMessages(), CsvMessages()}) {
    all.insert(all.end(), library.begin(), library.end());
  }
  return all;
}

Status CheckCsvTarget(const std::string& output, const std::string& database) {
  auto same = [&output](const std::string& path) {
    std::error_code ec;
    return std::filesystem::equivalent(FileSystemPath(output), FileSystemPath(path), ec) && !ec;
  };
  if (same(database)) {
    return Errorf(msg::CsvOverDatabase, {std::string_view(database)});
  }
  const std::string workingCopy = WorkingCopyPath(database);
  if (same(workingCopy)) {
    return Errorf(msg::CsvOverWorkingCopy, {std::string_view(workingCopy)});
  }
  // Any other player database, such as another file's working copy.
  if (HasValidHeader(FirstBytes(output, kHeaderSize))) {
    return Errorf(msg::CsvOverPlayerDatabase, {std::string_view(output)});
  }
  return std::nullopt;
}

Status ExportToCsv(const PlayerSource& source, const std::string& filename, bool byteOrderMark) {
  AtomicFileWriter writer(filename);
  Status err = writer.Open();
  if (!err) {
    err = WriteCsv(
        source,
        [&writer](std::string_view piece) {
          return writer.Write({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
        },
        byteOrderMark);
  }
  if (!err) err = writer.Commit();
  if (err) {
    LogLine(Format("Error writing CSV file: %v\n", {*err}));
    return err;
  }
  LogLine(Format("CSV file exported to: %s\n", {std::string_view(filename)}));
  return std::nullopt;
}

Status ExportToCsv(const std::vector<Player>& players, const std::string& filename) {
  return ExportToCsv(PlayersOf(players), filename);
}

Status ExportToCsvAndOpen(const PlayerSource& source, const std::string& filename) {
  if (auto err = ExportToCsv(source, filename)) return err;
  if (auto err = OpenFileLocation(DirectoryPart(filename))) {
    LogLine(Format("Could not open file location: %v", {*err}));
  }
  return std::nullopt;
}

Status ExportToCsvAndOpen(const std::vector<Player>& players, const std::string& filename) {
  return ExportToCsvAndOpen(PlayersOf(players), filename);
}

}  // namespace golvara::csv
