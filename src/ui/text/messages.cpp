#include "ui/text/messages.h"

#include <optional>
#include <string>
#include <vector>

#include "document/load.h"
#include "format/rules.h"
#include "ui/form/details_form.h"
#include "ui/form/widgets.h"

namespace ui {

namespace {

// A message the core gives, as its format: "%s" stands for a part shown as it is, "%v" for
// a cause that is itself translated.
struct KnownMessage {
  std::string_view format;
  const char* key;
};

constexpr KnownMessage kKnownMessages[] = {
    {functions::kDayMessage, "rule_day"},
    {functions::kMonthMessage, "rule_month"},
    {functions::kYearMessage, "rule_year"},
    {functions::kHeightMessage, "rule_height"},
    {functions::kWeightMessage, "rule_weight"},
    {functions::kNumberMessage, "rule_number"},
    {functions::kInvalidHeaderMessage, "err_invalid_header"},
    {functions::kNoPlayersMessage, "err_no_players"},
    {kNoSuchDateMessage, "date_not_exist"},
    {kStaleFormMessage, "stale_form"},
    {kListNotCurrentMessage, "list_not_current"},
    {"Error reading file: %v", "err_reading_file"},
    {"error writing updated file: %v", "err_writing_updated"},
    {"error reading original file: %v", "err_reading_original"},
    {"this database was opened to read only; nothing was saved", "err_read_only"},
    {"no player at list position %s", "err_no_position"},
    {"refusing to write the CSV over the database %s", "err_csv_database"},
    {"refusing to write the CSV over the working copy %s", "err_csv_working_copy"},
    {"refusing to write the CSV over %s, which holds a player database", "err_csv_holds_database"},
    {"player with Begin=%s and Id=%s not found in file", "err_player_not_found"},
    {"player with Begin=%s and Id=%s is not at the same place in the original file",
     "err_player_moved"},
    {"updated player data length (%s) differs from original (%s)", "err_length"},
    {"read %s: not a regular file", "err_not_regular"},
    {"failed to get absolute path: %v", "err_absolute_path"},
    {"open %s: %v", "err_op_open"},
    {"read %s: %v", "err_op_read"},
    {"write %s: %v", "err_op_write"},
    {"lock %s: %v", "err_op_lock"},
    {"close %s: %v", "err_op_close"},
    {"truncate %s: %v", "err_op_truncate"},
    {"chmod %s: %v", "err_op_chmod"},
    {"sync %s: %v", "err_op_sync"},
    {"rename %s: %v", "err_op_rename"},
    {"no such file or directory", "reason_noent"},
    {"permission denied", "reason_access"},
    {"is a directory", "reason_isdir"},
    {"not a directory", "reason_notdir"},
    {"no space left on device", "reason_nospc"},
    {"too many levels of symbolic links", "reason_loop"},
    {"cannot allocate memory", "reason_nomem"},
    {"read-only file system", "reason_rofs"},
    {"input/output error", "reason_io"},
    {"file too large", "reason_fbig"},
    {"disk quota exceeded", "reason_dquot"},
};

// The pieces of `format` between its placeholders ("%s" or "%v").
std::vector<std::string_view> Literals(std::string_view format) {
  std::vector<std::string_view> literals;
  std::size_t hole = format.find('%');
  while (hole != std::string_view::npos && hole + 1 < format.size()) {
    literals.push_back(format.substr(0, hole));
    format.remove_prefix(hole + 2);
    hole = format.find('%');
  }
  literals.push_back(format);
  return literals;
}

// The parts of `message` that the placeholders of `format` stand for, when it has that
// form. A literal between two placeholders is matched at its first place.
std::optional<std::vector<std::string_view>> Match(std::string_view format,
                                                   std::string_view message) {
  const std::vector<std::string_view> literals = Literals(format);
  const std::string_view first = literals.front();
  const std::string_view last = literals.back();
  if (literals.size() == 1) {
    return message == first ? std::optional(std::vector<std::string_view>{}) : std::nullopt;
  }
  if (message.size() < first.size() + last.size() || !message.starts_with(first) ||
      !message.ends_with(last)) {
    return std::nullopt;
  }
  std::vector<std::string_view> parts;
  std::size_t at = first.size();
  const std::size_t stop = message.size() - last.size();
  for (std::size_t i = 1; i + 1 < literals.size(); ++i) {
    const std::size_t found = message.find(literals[i], at);
    if (found == std::string_view::npos || found + literals[i].size() > stop) return std::nullopt;
    parts.push_back(message.substr(at, found - at));
    at = found + literals[i].size();
  }
  parts.push_back(message.substr(at, stop - at));
  return parts;
}

// Whether the placeholder number `index` of `format` is a translated cause ("%v").
bool IsCause(std::string_view format, std::size_t index) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (seen++ == index) return format[i + 1] == 'v';
    ++i;
  }
  return false;
}

}  // namespace

QString LabelWith(std::string_view key, std::initializer_list<QString> args) {
  const QString text = LabelText(key);
  const std::vector<QString> values(args);
  QString out;
  out.reserve(text.size() + 64);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('%') && i + 1 < text.size() && text[i + 1].isDigit()) {
      const auto index = static_cast<std::size_t>(text[i + 1].digitValue() - 1);
      if (index < values.size()) {
        out += values[index];
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

QString ShownMessage(std::string_view coreMessage) {
  for (const KnownMessage& known : kKnownMessages) {
    const auto parts = Match(known.format, coreMessage);
    if (!parts) continue;
    std::vector<QString> shown;
    for (std::size_t i = 0; i < parts->size(); ++i) {
      shown.push_back(IsCause(known.format, i) ? ShownMessage((*parts)[i])
                                               : ToQString((*parts)[i]));
    }
    switch (shown.size()) {
      case 0:
        return LabelText(known.key);
      case 1:
        return LabelWith(known.key, {shown[0]});
      default:
        return LabelWith(known.key, {shown[0], shown[1]});
    }
  }
  return ToQString(coreMessage);
}

}  // namespace ui
