#include "cli/commands.h"

#include <string>
#include <vector>

#include "format/code_tables.h"
#include "format/player_fields.h"
#include "format/rules.h"

namespace cli {

namespace {

// A raw string literal, so quotes and line breaks reach the terminal as typed here. The text
// starts right after the opening parenthesis, which avoids a blank first line, and ends with a
// line break so that a shell prompt starts on a fresh line.
constexpr std::string_view kToolHelp =
    R"(golvara-cli: read, check and edit a DMFIv1.0 player database from scripts.

usage: golvara-cli <command> [arguments]

commands:
  export-csv DB [-o OUT]        write the players of DB as CSV (the editor's Save CSV file)
  export-xlsx DB -o OUT         write them as an .xlsx workbook with lists and checks
  show DB KEY                   print every field of one player, with age and averages
  set DB KEY FIELD=VALUE...     edit one player in DB's working copy (DB stays as it is)
  check DB [--strict]           count the players, check that each re-encodes unchanged and
                                list the values a save would refuse and repeated keys
  diff DB [B] [--patch]         list what DB's working copy (or B) changed, field by field;
                                as a patch file with --patch
  revert DB KEY...              put players back as DB holds them, in DB's working copy
  import-csv DB CSV             check a CSV file's changes, then save them into DB's working copy
  import DB FILE                the same for a CSV file or an .xlsx workbook
  apply DB PATCH...             check the changes of patches, then save them into DB's working copy
  bulk DB EDIT [--where COND]   set, raise or lower one field of every player meeting the
                                conditions, in DB's working copy

KEY is a player's Id (four hex digits, either case; the first player with that Id),
Begin:Id (for example BC0201:00AB) or #INDEX, the player's 0-based position in the list
(quote it in a shell, '#12', since # starts a comment there).

"golvara-cli <command> --help" describes a command. Exit codes: 0 done, 1 failure (file
unreadable or not a database, no players, player not found, save failed), 2 usage error or
refused value, 3 findings of check --strict. Diagnostic log lines go to standard error; standard output carries only the
command's output.
)";

// The first line repeats kExportCsvUsage from commands.h, which usage errors print; a new or
// renamed option has to be changed in both places.
constexpr std::string_view kExportCsvHelp =
    R"(usage: golvara-cli export-csv DB [-o OUT [--force]] [--bom]

Reads DB (never writes it), extracts its players and writes them as CSV, byte for byte the
file the editor's "Save CSV" button writes: 40 columns under a fixed header, UTF-8, "\n" line
ends. The CSV goes to OUT (replaced safely; a device such as /dev/null is written directly),
or to standard output when -o is absent. A name that a spreadsheet would take for a formula
(beginning with =, +, - or @) is written with one more leading ' inside double quotes.
OUT may not be DB, its working copy, or any other player database (a file starting with
DMFIv1.0) unless --force is given.

  -o, --output OUT   the CSV file to write
  --force            write OUT even when it holds a player database
  --bom              begin with a UTF-8 byte-order mark, for spreadsheets that need one to
                     read UTF-8

example: golvara-cli export-csv players_updated.fdi -o players.csv
)";

constexpr std::string_view kShowHelp =
    R"(usage: golvara-cli show DB KEY

Prints one player of DB (read as it stands, never written) as "Name: value" lines: the
fields of the player record in record order under their CSV column names (Begin, which the
CSV leaves out, first), then Offset (where the
record starts in the file), Age (on 1999-07-01, as the editor counts it), Average (of Speed,
Stamina, Aggression and Quality) and MaxAverage.

KEY is an Id (four hex digits, either case; the first player with that Id in list order),
Begin:Id, or '#INDEX', the 0-based position in DB's list. To see edits saved by "set", show the working copy (NAME_updated.EXT).

example: golvara-cli show players_updated.fdi 00ab
)";

// The first part of the set help. It must end with the line break after "FIELD is a CSV column
// name:", because HelpText appends the output of SetFieldsHelp directly to it.
constexpr std::string_view kSetHelp =
    R"(usage: golvara-cli set DB KEY FIELD=VALUE...

Edits one player and saves it into DB's working copy, exactly as the editor does: the
working copy NAME_updated.EXT beside DB is created from DB if it does not exist yet, the
players are read from it, and the record is rewritten in place at the same length. DB itself
is never written. Every value is checked first; if any is refused, nothing is written.
KEY is an Id, Begin:Id or '#INDEX' (the 0-based position in the working copy's list).

FIELD is a CSV column name:
)";

// The last part of the set help. It follows the generated field list, whose last line already ends
// with a line break, so it starts with text at once.
constexpr std::string_view kSetHelpEnd =
    R"(Names are exact and case-sensitive. A changed DayOfBirth, MonthOfBirth or YearOfBirth must
leave a date that exists (30 April, 29 February only in a leap year).

Exit codes: 0 saved, 1 file or save failure or unknown player, 2 refused value or usage.

example: golvara-cli set players.fdi 00AB Speed=88 Nationality=ITALIA "SurName=Verdi"
)";

constexpr std::string_view kCheckHelp =
    R"(usage: golvara-cli check DB [--strict]

Reads DB (never writes it), reports its number of players and checks that every player,
re-encoded without any change, gives exactly the bytes stored for it; when some do not, the
first few are listed.

Then it lists, one line each, what a save would refuse of the stored values, players in list
order (INDEX is the 0-based list position, FIELD the CSV column name):
  #INDEX BEGIN:ID FIELD: VALUE: PROBLEM
for a number its field's rule refuses (a rating above 99, a height below 100), a birth date
the calendar lacks (under DayOfBirth, such as 31/4/1980) and a code that no table holds
(shown as 0xNN); and one line for each Begin:Id that several records hold:
  BEGIN:ID: held by #3, #17

Exit codes: 0 every player re-encodes (findings or not), 1 the file cannot be read or a player
does not re-encode, 2 usage; with --strict, 3 when it re-encodes but something was listed.

example: golvara-cli check players_updated.fdi --strict
)";

constexpr std::string_view kDiffHelp =
    R"(usage: golvara-cli diff DB [B] [--patch]

Compares DB's working copy (NAME_updated.EXT) with DB, or the database B with DB, and writes
nothing. For every player whose record differs, in list order, one line per changed field:

  #INDEX BEGIN:ID FIELD: OLD -> NEW

INDEX is the player's 0-based position in the list, FIELD the CSV column name (YearOfBirth
for the year), OLD and NEW the values as "show" writes them. A record whose bytes differ
where no field shows it gets one line with FIELD RawData and both records in upper-case hex.
Nothing is printed when nothing differs or when there is no working copy yet.

With B, the players of DB and B pair by list position when both lists hold the same Begin:Id
at every position, otherwise by Begin:Id (a Begin:Id held by several players pairs them in
list order). INDEX is the player's position in DB; a player only in DB gives
"#INDEX BEGIN:ID only in A", one only in B "#INDEX BEGIN:ID only in B" (its position in B),
after all others.

--patch writes the changes as a patch for "golvara-cli apply": a header
  # golvara patch 1
  # from: NAME          (DB's file name, without its folder)
  # sha256: HEX         (of DB, the database the changes were made against)
then for each changed player a line "# player #INDEX BEGIN:ID FULLNAME" and its change lines.
A value that is empty, holds " -> ", a double quote or a control character, or starts or ends
with a space is written in double quotes (inner quotes doubled); a code no table names is
written 0xNN. A player whose new record the field values cannot rebuild byte for byte (a
name stored with other bytes, bytes no field shows) gets one RawData line instead. Players
in one file only are written as comments.

Exit codes: 0 compared, 1 when a file cannot be read or is not a database, or when the two
lists of DB and its working copy do not pair up (another number of players, or another Begin
and Id at a position).

examples: golvara-cli diff players.fdi
          golvara-cli diff players.fdi --patch > mod.patch
          golvara-cli diff old.fdi new.fdi
)";

constexpr std::string_view kRevertHelp =
    R"(usage: golvara-cli revert DB KEY...

Writes the records of the named players back into DB's working copy as DB holds them, all in
one safe write, and prints "#INDEX BEGIN:ID reverted" for each. DB itself is never written.
KEY is an Id, Begin:Id or '#INDEX' (the 0-based position in the working copy's list). When a
KEY names no player, nothing is written.

Exit codes: 0 reverted, 1 player not found, file unreadable, lists that do not pair up or a
failed write, 2 usage.

example: golvara-cli revert players.fdi 00AB '#12'
)";

// What a value of `field` must be, in a few words.
std::string RuleSummary(const functions::EditableField& field) {
  using functions::EditRule;
  // The range of a checked entry, out of its message ("Day must be between 1-31 (max 2 digits)").
  auto range = [](std::string_view message) {
    // The 8 is the length of "between ", so "Day must be between 1-31 (max 2 digits)" gives "1-31
    // (max 2 digits)". Each message passed in must contain that word: without it, find gives npos,
    // the sum wraps round to 7 and the text would start at an arbitrary place.
    return std::string(message.substr(message.find("between ") + 8));
  };
  // Every rule returns its text from inside the switch except Code, which leaves it so that the
  // summary can be built from the field's table below.
  switch (field.rule) {
    case EditRule::None:
      return "cannot be changed";
    case EditRule::Number:
      // Keeps five characters, the length of a range such as 0-255, and so drops whatever the
      // message says after it. A range of another length would need another count here.
      return "whole number " + range(functions::kNumberMessage).substr(0, 5);
    case EditRule::Day:
      return range(functions::kDayMessage);
    case EditRule::Month:
      return range(functions::kMonthMessage);
    case EditRule::Year:
      return range(functions::kYearMessage);
    case EditRule::Height:
      return range(functions::kHeightMessage);
    case EditRule::Weight:
      return range(functions::kWeightMessage);
    case EditRule::Rating:
      // Written out here rather than taken from a message, so a change of the rating limits has to
      // be repeated by hand.
      return "whole number 0-99";
    case EditRule::Name:
      // The line break inside this text is a marker for SetFieldsHelp, which splits the rule there
      // and indents the second half under the first.
      return "at most the stored length in characters (a shorter name is padded with spaces,\n"
             "which the reader trims), every character one the database's character table holds";
    case EditRule::Code:
      break;
  }
  std::string summary = "a name of " + std::string(field.tableName);
  // Recognises the nations table by its address and gives one fixed example instead of going
  // through its names.
  if (field.table == &models::Nations) return summary + ", upper case, e.g. ITALIA";
  std::vector<std::string> names;
  // The counter is an int because an eight-bit one would wrap to 0 after 255 and never end the
  // loop. Lookup gives a null pointer for a code without a name, and such codes are skipped, so
  // names holds the known ones in code order.
  for (int code = 0; code < 256; ++code) {
    if (const std::string* name = field.table->Lookup(static_cast<std::uint8_t>(code))) {
      names.push_back(*name);
    }
  }
  // A long table gets a single example from its middle: with five names that is index 2, the
  // third.
  if (names.size() > 4) return summary + ", e.g. " + names[names.size() / 2];
  summary += ": ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Puts a comma between names but " or " before the last, so three names read "A, B or C" and
    // two read "A or B".
    if (i > 0) summary += i + 1 == names.size() ? " or " : ", ";
    summary += names[i];
  }
  return summary;
}

// One paragraph per run of fields that share a rule, in CSV column order: their names, then
// the rule indented under a column of its own.
std::string SetFieldsHelp() {
  // The rule text starts after 25 characters. kWidth limits only the lines of field names; the
  // rule text itself is not wrapped, so a long rule has to bring its own line breaks.
  constexpr std::size_t kRuleColumn = 25;
  constexpr std::size_t kWidth = 92;
  std::string out;
  const auto fields = functions::EditableFields();
  // The loop header has no step: i jumps to end at the bottom, past the whole run. Since end
  // starts at i + 1, each pass moves on by at least one field.
  for (std::size_t i = 0; i < fields.size();) {
    const std::string rule = RuleSummary(fields[i]);
    // Fields are grouped by the text of their rule, not by the rule's enum value, so two Code
    // fields with different tables stay apart. Only neighbours are joined, which keeps the column
    // order.
    std::size_t end = i + 1;
    while (end < fields.size() && RuleSummary(fields[end]) == rule) ++end;
    std::string line = "  ";
    std::vector<std::string> lines;
    for (std::size_t k = i; k < end; ++k) {
      // The comma is part of the name, so it counts towards the width and stays at the end of a
      // line when the next name wraps.
      const std::string name = std::string(fields[k].name) + (k + 1 < end ? "," : "");
      // A size above 2 means the line holds more than its indent. With "Nationality," (12
      // characters), a line of 79 grows to exactly 92 and is kept, while one of 80 would reach 93
      // and is closed first. A name too long for any line still gets one of its own, so no line is
      // left blank.
      if (line.size() > 2 && line.size() + 1 + name.size() > kWidth) {
        lines.push_back(line);
        line = "  ";
      }
      line += (line.size() > 2 ? " " : "") + name;
    }
    lines.push_back(line);
    std::size_t from = 0;
    bool first = true;
    // Takes the rule apart at its line breaks. The last part has no break after it, so cut is
    // npos, substr takes the rest and the loop ends at the break below.
    while (from <= rule.size()) {
      const std::size_t cut = rule.find('\n', from);
      const std::string part = rule.substr(from, cut == std::string::npos ? cut : cut - from);
      // The first part of the rule joins the last line of names if that line has at most 23
      // characters, which leaves at least two spaces between them. "  Speed" has 7, so 18 spaces
      // are added. From 24 characters on, the rule starts on the next line.
      if (first && lines.back().size() + 1 < kRuleColumn) {
        lines.back() += std::string(kRuleColumn - lines.back().size(), ' ') + part;
      } else {
        lines.push_back(std::string(kRuleColumn, ' ') + part);
      }
      first = false;
      if (cut == std::string::npos) break;
      from = cut + 1;
    }
    for (const std::string& l : lines) out += l + "\n";
    i = end;
  }
  return out;
}

}  // namespace

std::string_view HelpText(std::string_view subcommand) {
  if (subcommand == "export-csv") return kExportCsvHelp;
  if (subcommand == "show") return kShowHelp;
  if (subcommand == "set") {
    static const std::string help =
        std::string(kSetHelp) + SetFieldsHelp() + std::string(kSetHelpEnd);
    return help;
  }
  if (subcommand == "check") return kCheckHelp;
  if (subcommand == "diff") return kDiffHelp;
  if (subcommand == "revert") return kRevertHelp;
  if (subcommand == "import-csv") return kImportCsvHelp;
#ifdef GOLVARA_WITH_SHEETS
  if (subcommand == "export-xlsx") return kExportXlsxHelp;
  if (subcommand == "import") return kImportHelp;
#endif
  if (subcommand == "apply") return kApplyHelp;
  if (subcommand == "bulk") return kBulkHelp;
#ifdef GOLVARA_WITH_SHEETS
  return kToolHelp;
#else
  // A tool built without the workbook does not offer its commands.
  static const std::string help = [] {
    std::string text(kToolHelp);
    for (const std::string_view command : {"  export-xlsx ", "  import DB FILE "}) {
      const std::size_t at = text.find(command);
      if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
    }
    return text;
  }();
  return help;
#endif
}

}  // namespace cli
