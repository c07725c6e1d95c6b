#include "csv/csv.h"

#include "csv/messages.h"

#include <charconv>
#include <filesystem>
#include <optional>

#include "format/player_fields.h"
#include "format/reader.h"
#include "sys/files.h"
#include "sys/paths.h"

namespace golvara::csv {

using models::Player;

namespace {

// The export hands the sink pieces of about this size.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

// Whether a CSV reader would take `c` for the end of a field or of a row in some dialect: every
// reader then reads the field the same once it is quoted.
bool EndsAField(char c) {
  return c == '"' || c == ',' || c == ';' || c == '\t' || c == '\r' || c == '\n';
}

void AppendQuotedIfNeeded(std::string& out, std::string_view field) {
  bool plain = true;
  for (const char c : field) plain = plain && !EndsAField(c);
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

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether `text` is digits with "." or "," as decimal or group separators, with an optional
// sign in front and an optional exponent behind.
bool IsNumber(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  std::size_t i = 0;
  bool digit = false;
  while (i < text.size() && (IsDigit(text[i]) || text[i] == '.' || text[i] == ',')) {
    digit = digit || IsDigit(text[i]);
    ++i;
  }
  if (!digit) return false;
  if (i == text.size()) return true;
  if (text[i] != 'e' && text[i] != 'E') return false;
  ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
  }
  return true;
}

// Whether `text` is two or three groups of digits joined by "/", "-" or ".", or h:mm[:ss].
bool IsDateOrTime(std::string_view text) {
  std::size_t groups = 0;
  std::size_t colons = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == start || i - start > 4) return false;
    if (colons > 0 && i - start != 2) return false;
    ++groups;
    if (i == text.size()) break;
    const char joint = text[i++];
    if (joint == ':') {
      if (groups != colons + 1 || (colons == 0 && i - start - 1 > 2)) return false;
      ++colons;
    } else if ((joint != '/' && joint != '-' && joint != '.') || colons > 0) {
      return false;
    }
    if (i == text.size()) return false;
  }
  if (colons > 0) return groups == colons + 1 && groups <= 3;
  return groups == 2 || groups == 3;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 32) : text[i];
    if (c != word[i]) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// `text` without one currency sign at its start or its end, or nothing when it has none.
std::optional<std::string_view> WithoutCurrency(std::string_view text) {
  for (const std::string_view sign : {"$", "\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5"}) {
    if (text.starts_with(sign)) return Trimmed(text.substr(sign.size()));
    if (text.ends_with(sign)) return Trimmed(text.substr(0, text.size() - sign.size()));
  }
  return std::nullopt;
}

// Appends a text field that a spreadsheet would read as something other than this text with
// one more leading "'", inside double quotes; returns false, appending nothing, for any other
// text.
bool AppendGuarded(std::string& out, const PlayerField& column, std::string_view field) {
  if (!detail::NeedsGuard(column, field)) return false;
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

bool LooksLikeValue(std::string_view text) {
  if (text.empty()) return false;
  for (const std::string_view word : {"TRUE", "FALSE", "VERO", "FALSO"}) {
    if (EqualsIgnoringCase(text, word)) return true;
  }
  std::string_view number = text;
  if (number.ends_with('%')) number = Trimmed(number.substr(0, number.size() - 1));
  if (const auto amount = WithoutCurrency(number)) number = *amount;
  return IsNumber(number) || IsDateOrTime(text);
}

bool NeedsGuard(const PlayerField& field, std::string_view text) {
  if (LooksLikeFormula(text)) return true;
  if (field.kind != FieldKind::Name || text.empty()) return false;
  return text[0] == '\'' || LooksLikeValue(text);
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
    } else if (AppendGuarded(out, field, player.*field.text)) {
      // Names shared between modders must not run as formulas in whoever opens the export,
      // nor turn into numbers or dates.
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
