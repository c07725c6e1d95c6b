// The bulk subcommand: one field set, raised or lowered on every player that meets the
// conditions, written into the working copy in one save.

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <ostream>
#include <type_traits>

#include "cli/commands.h"
#include "document/bulk_edit.h"
#include "document/entry_summary.h"
#include "document/record_diff.h"
#include "format/reader.h"
#include "format/rules.h"
#include "sys/paths.h"

namespace cli {

extern const std::string_view kBulkHelp =
    R"(usage: golvara-cli bulk DB EDIT [--where CONDITION]... [--dry-run]

Makes one edit on every player of DB's working copy (NAME_updated.EXT, created from DB at the
first save, as set does; DB itself is never written) that meets all the conditions, all in one
save. EDIT is one of:

  FIELD=VALUE   set the field, as "golvara-cli set" takes FIELD=VALUE
  FIELD+=N      raise a rating by N (0 to 99), keeping it at 99 at most
  FIELD-=N      lower a rating by N (0 to 99), keeping it at 0 at least

and CONDITION one of:

  FIELD=VALUE   the field holds VALUE, as "golvara-cli show" writes it
  FIELD>=N      the field holds a number of at least N
  FIELD<=N      the field holds a number of at most N

(quote a condition in a shell, 'Age<=21': < and > redirect there)

FIELD is a CSV column name (golvara-cli set --help lists those an EDIT may change); in a
CONDITION also Role, which any of Role1 to Role6 meets, and Age, the age on 1999-07-01 that
the editor and "show" give. Every new value passes the checks set makes (the field's rule, a
name no longer than the stored one, a date that exists, no record marker made inside the
record); the first player refused stops the edit and nothing is written.

The changes go to standard output as diff prints them:
  #INDEX BEGIN:ID FIELD: OLD -> NEW
and a summary to standard error.

  --where CONDITION   edit only the players that meet CONDITION (may be repeated)
  --dry-run           write nothing; print and exit as the real run would

Exit codes: 0 done (also when no player changes), 2 a player refused or a usage error
(nothing written), 1 DB or its working copy cannot be read or written.

example: golvara-cli bulk players.fdi Speed+=5 --where Nationality=ITALIA --where 'Age<=21'
)";

namespace {

using functions::FieldKind;
using functions::FieldPlace;
using functions::IndexedField;
using functions::RecordIndexEntry;

// --where CONDITION pairs taken out of the arguments; the rest is left for ParseWriteArgs.
struct BulkArgs {
  std::vector<std::string> conditions;
  std::vector<std::string> rest;
  std::string error;
};

// Has to run before ParseWriteArgs, which would call --where an unknown option. The argument after
// --where is taken whatever it looks like: "--where --dry-run" makes "--dry-run" a condition,
// which ParseCondition refuses because it has no '='.
BulkArgs TakeConditions(const std::vector<std::string>& args) {
  BulkArgs out;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded) {
      out.rest.push_back(arg);
    } else if (arg == "--where") {
      if (i + 1 == args.size()) {
        if (out.error.empty()) out.error = "option --where needs a CONDITION";
      } else {
        out.conditions.push_back(args[++i]);
      }
    } else if (arg.starts_with("--where=")) {
      out.conditions.push_back(arg.substr(8));
    } else {
      // The marker itself stays in rest, so ParseWriteArgs stops reading options at the same
      // place.
      if (arg == "--") optionsEnded = true;
      out.rest.push_back(arg);
    }
  }
  return out;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Why `name` is not a field an EDIT can change.
std::string NotEditableMessage(std::string_view name) {
  std::string message = "unknown field \"" + std::string(name) + "\"";
  // An editable field given by its other name is answered with the column to use instead. Any
  // other field matched by name or column is reported as one that cannot be changed, and no match
  // at all leaves the general hint.
  for (const PlayerField& field : AllPlayerFields()) {
    if (field.name == name && field.editable()) {
      return message + "; the field is set as " + std::string(field.column);
    }
    if (field.name == name || field.column == name) {
      return message + "; " + std::string(name) + " cannot be changed";
    }
  }
  return message + " (golvara-cli set --help lists the fields)";
}

// Reads EDIT into `edit`; gives the usage problem, if any. A field that cannot be changed and a
// value that its rule refuses are left to the plan, which refuses them with set's messages.
std::string ParseEdit(std::string_view text, functions::BulkEdit& edit, std::string& unknown) {
  // The first '=' splits the text, so a value may hold more of them: FIELD=A=B gives the value
  // "A=B".
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    return "EDIT must be FIELD=VALUE, FIELD+=N or FIELD-=N, not \"" + std::string(text) + "\"";
  }
  // equals is at least 1 here, so the index is valid. In "Speed+=5" equals is 6, text[5] is '+',
  // and the name is the first 5 characters, "Speed".
  const char sign = text[equals - 1];
  const bool add = sign == '+' || sign == '-';
  const std::string_view name = text.substr(0, add ? equals - 1 : equals);
  const std::string_view value = text.substr(equals + 1);
  if (name.empty()) {
    return "EDIT must be FIELD=VALUE, FIELD+=N or FIELD-=N, not \"" + std::string(text) + "\"";
  }
  edit.field = FindEditableField(name);
  // Parsing goes on with a null field so that a usage problem in the rest of the command is
  // reported first. RunBulk refuses the unknown name once the conditions are read, before a
  // planner is made from the edit.
  if (edit.field == nullptr) unknown = NotEditableMessage(name);
  if (!add) {
    edit.mode = functions::BulkEdit::Mode::kSet;
    edit.value = std::string(value);
    return {};
  }
  const std::optional<std::int64_t> n = functions::ParseWholeNumber(value);
  // value.empty() has to come before value[0]. The sign tests refuse texts whose number is in
  // range, such as the "-0" of "Speed+=-0"; the direction comes from the operator alone.
  if (!n || *n < 0 || *n > 99 || value.empty() || value[0] == '+' || value[0] == '-') {
    return "FIELD" + std::string(1, sign) + "=N takes a whole number N from 0 to 99, not \"" +
           std::string(value) + "\"";
  }
  edit.mode = functions::BulkEdit::Mode::kAdd;
  edit.delta = sign == '+' ? *n : -*n;
  return {};
}

// One --where condition, worked out once so that a million players are tested on their index
// entries (and a name on its stored bytes) without decoding them.
struct Condition {
  enum class Kind { kNumber, kYear, kAge, kCode, kRole, kName, kHex };
  enum class Test { kEqual, kAtLeast, kAtMost };
  Kind kind = Kind::kNumber;
  Test test = Test::kEqual;
  IndexedField indexed = IndexedField::Count;  // kNumber, kYear, kCode
  functions::FieldId field{};                  // kName, kHex
  std::int64_t number = 0;
  // Indexed by the raw byte, so testing a player costs one array read per code. ParseCondition
  // fills it once, and several codes that share a name are all set.
  std::array<bool, 256> codes{};  // kCode, kRole: the bytes whose name is the value
  std::string text;               // kName: the value; kHex: upper case

  // Whether the player with index entry `entry` and record `record` meets the condition.
  bool Holds(const RecordIndexEntry& entry, std::span<const std::uint8_t> record) const;
};

bool Compare(Condition::Test test, std::int64_t have, std::int64_t want) {
  switch (test) {
    case Condition::Test::kEqual:
      return have == want;
    case Condition::Test::kAtLeast:
      return have >= want;
    case Condition::Test::kAtMost:
      return have <= want;
  }
  return false;
}

bool Condition::Holds(const RecordIndexEntry& entry, std::span<const std::uint8_t> record) const {
  switch (kind) {
    case Kind::kNumber:
      return Compare(test, entry.Has(indexed) ? entry.Byte(indexed) : 0, number);
    case Kind::kYear:
      return Compare(test, entry.Has(indexed) ? entry.Year() : 0, number);
    case Kind::kAge:
      return Compare(test, functions::AgeOf(entry), number);
    case Kind::kCode:
      return entry.Has(indexed) && codes[entry.Byte(indexed)];
    case Kind::kRole:
      for (const functions::FieldId role :
           {functions::FieldId::Role1, functions::FieldId::Role2, functions::FieldId::Role3,
            functions::FieldId::Role4, functions::FieldId::Role5, functions::FieldId::Role6}) {
        const IndexedField byte = *functions::IndexedFieldOf(role);
        if (entry.Has(byte) && codes[entry.Byte(byte)]) return true;
      }
      return false;
    case Kind::kName: {
      const auto place = functions::NamePlace(entry, field);
      if (!place) return text.empty();
      return functions::detail::NameMatches(text, record.subspan(place->first, place->second));
    }
    case Kind::kHex: {
      const bool id = field == functions::FieldId::Id;
      const std::span<const std::uint8_t> bytes =
          id ? std::span<const std::uint8_t>(entry.id)
             : record.first(std::min<std::size_t>(3, record.size()));
      return functions::HexUpper(bytes) == text;
    }
  }
  return false;
}

std::string BadCondition(std::string_view text) {
  return "CONDITION must be FIELD=VALUE, FIELD>=N or FIELD<=N, not \"" + std::string(text) + "\"";
}

// Reads CONDITION into `condition`; gives the usage problem, if any.
std::string ParseCondition(std::string_view text, Condition& condition) {
  // The leftmost operator decides. In "Age<=21" the "<=" is at 3 and its own '=' at 4, so the test
  // becomes kAtMost, the name "Age" and the value "21".
  std::size_t at = text.find(">=");
  std::size_t width = 2;
  condition.test = Condition::Test::kAtLeast;
  const std::size_t atMost = text.find("<=");
  if (atMost != std::string_view::npos && (at == std::string_view::npos || atMost < at)) {
    at = atMost;
    condition.test = Condition::Test::kAtMost;
  }
  const std::size_t equals = text.find('=');
  // A plain '=' ahead of the two-character operator is the real one: "Name=A>=B" has '=' at 4 and
  // ">=" at 6, so the test is kEqual and the value "A>=B". When the operator comes first, its '='
  // lies one past at and this stays false.
  if (at == std::string_view::npos || equals < at) {
    at = equals;
    width = 1;
    condition.test = Condition::Test::kEqual;
  }
  // Without any '=', as in "Age<21", at is npos; at 0 there is no field name.
  if (at == std::string_view::npos || at == 0) return BadCondition(text);
  const std::string_view name = text.substr(0, at);
  const std::string_view value = text.substr(at + width);
  const bool equal = condition.test == Condition::Test::kEqual;

  const PlayerField* field = nullptr;
  // Age alone leaves field null. It is numeric, so the function returns before the code that
  // dereferences field.
  if (name == "Age") {
    condition.kind = Condition::Kind::kAge;
  } else if (name == "Role") {
    condition.kind = Condition::Kind::kRole;
    // Role1 stands for all six: the value is looked up in its code table, and Holds tests each
    // role's byte against the resulting codes.
    field = &functions::Field(functions::FieldId::Role1);
  } else {
    field = functions::FindFieldByColumn(name);
    if (field == nullptr) {
      return "unknown field \"" + std::string(name) +
             "\" in CONDITION (a CSV column name, Role or Age)";
    }
    condition.field = field->id;
    switch (field->kind) {
      case FieldKind::Number:
      case FieldKind::Length:
        condition.kind = Condition::Kind::kNumber;
        break;
      case FieldKind::Year:
        condition.kind = Condition::Kind::kYear;
        break;
      case FieldKind::Code:
        condition.kind = Condition::Kind::kCode;
        break;
      case FieldKind::Name:
        condition.kind = Condition::Kind::kName;
        break;
      case FieldKind::Hex:
        condition.kind = Condition::Kind::kHex;
        break;
    }
    if (const auto indexed = functions::IndexedFieldOf(field->id)) condition.indexed = *indexed;
  }
  const bool numeric = condition.kind == Condition::Kind::kNumber ||
                       condition.kind == Condition::Kind::kYear ||
                       condition.kind == Condition::Kind::kAge;
  if (numeric) {
    const std::optional<std::int64_t> number = functions::ParseWholeNumber(value);
    if (!number) {
      return std::string(name) + " in CONDITION takes a whole number, not \"" + std::string(value) +
             "\"";
    }
    condition.number = *number;
    return {};
  }
  if (!equal)
    return std::string(name) + " is not a number: CONDITION must be " + std::string(name) +
           "=VALUE";
  if (condition.kind == Condition::Kind::kCode || condition.kind == Condition::Kind::kRole) {
    const models::CodeTable& table = *field->table();
    bool known = false;
    // All 256 byte values are tried, so codes the table does not list are covered too. They show
    // as kUnknownCode, and a condition asking for that text marks every one of them.
    for (int code = 0; code < 256; ++code) {
      const std::string* entry = table.Lookup(static_cast<std::uint8_t>(code));
      const std::string_view shown =
          entry != nullptr ? std::string_view(*entry) : models::kUnknownCode;
      condition.codes[static_cast<std::size_t>(code)] = shown == value;
      known = known || shown == value;
    }
    // No code has this name, so the condition could match nobody and is reported as a usage
    // problem. CheckValue supplies the message for an editable field; if it finds no problem, or
    // the field is not editable, the general message follows.
    if (!known) {
      const functions::EditableField* editable = FindEditableField(field->column);
      if (editable != nullptr) {
        if (auto problem = CheckValue(*editable, value)) return problem->message;
      }
      return "\"" + std::string(value) + "\" is no " + std::string(name);
    }
    return {};
  }
  condition.text = condition.kind == Condition::Kind::kHex ? Upper(value) : std::string(value);
  return {};
}

// The change lines, written to `out` in large pieces. A line of a one-byte field or the year
// is made with no formatting machinery: the field's value texts are worked out once per byte.
class LineWriter final {
 public:
  // With `hold`, every line is kept until Flush; otherwise they go out a megabyte at a time.
  LineWriter(const functions::EditableField& field, std::ostream& out, bool hold)
      : field_(*field.field), out_(out), hold_(hold) {
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      std::string& text = values_[static_cast<std::size_t>(b)];
      if (field_.kind == FieldKind::Code) {
        const std::string* name = field_.table()->Lookup(byte);
        text = name != nullptr ? std::string_view(*name) : models::kUnknownCode;
      } else {
        text = std::to_string(b);
      }
      longest_ = std::max(longest_, text.size());
    }
    // The longest fast line: "#" and the position, the key, the column, two values.
    room_ = 64 + field_.column.size() + 2 * longest_;
    buffer_.resize(kFlushAt + room_);
  }
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // The lines of the player at `position` whose record goes from `before` to `after`.
  void Add(std::size_t position, std::span<const std::uint8_t> before,
           std::span<const std::uint8_t> after) {
    const auto [n, a] = functions::NameLengths(before.data(), before.size());
    // A number, the year or a code in a record whose fields lie apart changes that field alone;
    // anything else is told as diff tells it.
    if (field_.kind == FieldKind::Name || !functions::PartsApart(n, a, before.size())) {
      const std::string begin = functions::HexUpper(before.first(3));
      const std::string id = functions::HexUpper(before.subspan(3, 2));
      for (const functions::FieldChange& change : functions::DiffRecords(before, after)) {
        Append(functions::ChangeLine(position, begin, id, change));
        Append("\n");
      }
    } else {
      const std::size_t at = functions::FieldOffset(field_, n, a, before.size());
      Reserve(room_);
      char* p = buffer_.data() + size_;
      *p++ = '#';
      p = std::to_chars(p, p + 24, position).ptr;
      *p++ = ' ';
      p = Hex(p, before.data(), 3);
      *p++ = ':';
      p = Hex(p, before.data() + 3, 2);
      *p++ = ' ';
      p = Copy(p, field_.column);
      *p++ = ':';
      *p++ = ' ';
      p = Value(p, before, at);
      p = Copy(p, " -> ");
      p = Value(p, after, at);
      *p++ = '\n';
      size_ = static_cast<std::size_t>(p - buffer_.data());
    }
    if (!hold_ && size_ >= kFlushAt) Flush();
  }

  void Flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(size_));
    size_ = 0;
  }

 private:
  static constexpr std::size_t kFlushAt = std::size_t{1} << 20;

  // Room for `more` bytes after the lines held.
  void Reserve(std::size_t more) {
    if (size_ + more > buffer_.size()) buffer_.resize(std::max(2 * buffer_.size(), size_ + more));
  }
  void Append(std::string_view text) {
    Reserve(text.size());
    Copy(buffer_.data() + size_, text);
    size_ += text.size();
  }
  static char* Copy(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
  }
  static char* Hex(char* p, const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < count; ++i) {
      *p++ = kDigits[bytes[i] >> 4];
      *p++ = kDigits[bytes[i] & 0x0F];
    }
    return p;
  }
  // The field's value at `at` in `record`, as show writes it.
  char* Value(char* p, std::span<const std::uint8_t> record, std::size_t at) const {
    if (field_.kind == FieldKind::Year) {
      return std::to_chars(p, p + 24,
                           functions::DecodeBirthYearFromBytes(record[at], record[at + 1]))
          .ptr;
    }
    return Copy(p, values_[record[at]]);
  }

  const PlayerField& field_;
  std::ostream& out_;
  bool hold_;
  std::array<std::string, 256> values_;  // a one-byte field's text for each byte
  std::size_t longest_ = 24;             // the longest of them, or of a year
  std::size_t room_ = 0;
  std::string buffer_;  // the lines held are its first size_ bytes
  std::size_t size_ = 0;
};

// RunBulk calls this only ahead of WriteRecords, which the second message depends on.
int Refused(std::ostream& err, const std::string& message) {
  err << "golvara-cli: " << message << "\n";
  err << "golvara-cli: nothing was written\n";
  return kExitUsage;
}

// What one pass over the players found.
struct Pass {
  std::size_t matched = 0;
  std::size_t changed = 0;
  std::optional<functions::Error> refusal;
};

// Calls `visit(position, record, entry)` for each player of `players` in list order, as
// ForEachListedRecord does for a file.
template <typename Visit>
bool ForEachPlayer(const functions::PlayerDatabase& players, Visit&& visit) {
  for (std::size_t position = 0; position < players.Count(); ++position) {
    if (!visit(position, players.Record(position),
               [&]() -> const RecordIndexEntry& { return players.Entry(position); })) {
      return false;
    }
  }
  return true;
}

// Plans the edit on every player that meets the conditions, walking them with `walk` (one of
// the two above, its records bound), and calls `changed` with each one it changes, its record
// and its new bytes; stops at the first refusal. Without `changed`, only counts and checks.
template <typename Walk, typename Changed>
Pass PlanAll(Walk&& walk, const functions::BulkPlanner& planner,
             const std::vector<Condition>& conditions, Changed&& changed) {
  constexpr bool kTell = !std::is_same_v<std::decay_t<Changed>, std::nullptr_t>;
  Pass pass;
  models::Bytes bytes;
  walk([&](std::size_t position, std::span<const std::uint8_t> record, auto&& entry) {
    if (!conditions.empty()) {
      const RecordIndexEntry& e = entry();
      for (const Condition& c : conditions) {
        if (!c.Holds(e, record)) return true;
      }
    }
    ++pass.matched;
    const functions::Result<bool> outcome =
        kTell ? planner.PlanRecord(record, bytes) : planner.RecordChanges(record, bytes);
    if (!outcome) {
      pass.refusal = functions::BulkPlanner::NamedRefusal(position, record, outcome.error());
      return false;
    }
    if (*outcome) {
      ++pass.changed;
      if constexpr (kTell) changed(position, record, bytes);
    }
    return true;
  });
  return pass;
}

}  // namespace

int RunBulk(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const BulkArgs taken = TakeConditions(args);
  const WriteArgs parsed = ParseWriteArgs(taken.rest, 2, 2);
  if (parsed.help) {
    out << kBulkHelp;
    return kExitOk;
  }
  if (!taken.error.empty()) return UsageError(err, taken.error, kBulkUsage);
  if (!parsed.error.empty()) return UsageError(err, parsed.error, kBulkUsage);
  if (parsed.allOrNothing) {
    return UsageError(err, "unknown option --all-or-nothing (bulk always writes all or nothing)",
                      kBulkUsage);
  }
  const std::string& db = parsed.positional[0];
  functions::BulkEdit edit;
  std::string unknown;
  if (std::string problem = ParseEdit(parsed.positional[1], edit, unknown); !problem.empty()) {
    return UsageError(err, problem, kBulkUsage);
  }
  std::vector<Condition> conditions(taken.conditions.size());
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    if (std::string problem = ParseCondition(taken.conditions[i], conditions[i]);
        !problem.empty()) {
      return UsageError(err, problem, kBulkUsage);
    }
  }
  if (!unknown.empty()) return Refused(err, unknown);

  Pass pass;
  std::unique_ptr<functions::PlayerDatabase> database;
  std::vector<functions::RecordWrite> writes;
  if (parsed.dryRun) {
    // DB itself is walked as it stands, mapped, with no index; a working copy is opened as a
    // save would find it.
    std::optional<functions::ReadOnlyFile> file;
    if (functions::PathExists(functions::WorkingCopyPath(db))) {
      database = OpenForWriting(db, err);
      if (!database) return kExitFailure;
    } else {
      functions::Result<functions::ReadOnlyFile> read = functions::ReadToPreview(db);
      if (!read) {
        err << read.error().message << "\n";
        return kExitFailure;
      }
      file = std::move(*read);
    }
    const functions::BulkPlanner planner(edit);
    if (planner.Refusal()) return Refused(err, planner.Refusal()->message);
    const std::span<const std::uint8_t> bytes =
        file ? file->Bytes() : std::span<const std::uint8_t>();
    const auto walk = [&](auto&& visit) {
      return file ? functions::ForEachListedRecord(bytes, visit) : ForEachPlayer(*database, visit);
    };
    // Checked first, then told: a refused player must leave standard output empty.
    pass = PlanAll(walk, planner, conditions, nullptr);
    if (pass.refusal) return Refused(err, pass.refusal->message);
    LineWriter lines(*edit.field, out, false);
    PlanAll(walk, planner, conditions,
            [&](std::size_t position, std::span<const std::uint8_t> record,
                const models::Bytes& after) { lines.Add(position, record, after); });
    lines.Flush();
  } else {
    database = OpenForWriting(db, err);
    if (!database) return kExitFailure;
    const functions::BulkPlanner planner(edit);
    if (planner.Refusal()) return Refused(err, planner.Refusal()->message);
    const auto collect = [&writes](std::size_t position, std::span<const std::uint8_t>,
                                   const models::Bytes& bytes) {
      writes.push_back({position, bytes});
    };
    const auto walk = [&](auto&& visit) { return ForEachPlayer(*database, visit); };
    pass = PlanAll(walk, planner, conditions, collect);
    if (pass.refusal) return Refused(err, pass.refusal->message);
    if (!writes.empty() && database->WorkingPath().empty()) {
      const functions::PlayerDatabase* const read = database.get();
      functions::PlayerDatabase::OpenOutcome open =
          functions::PlayerDatabase::Open(std::move(database));
      if (open.error || !open.database) {
        OpenFailed(open.error, err);
        return kExitFailure;
      }
      database = std::move(open.database);
      if (database.get() != read) {
        // Another program made the working copy meanwhile: the edit meets that copy.
        writes.clear();
        pass = PlanAll(walk, planner, conditions, collect);
        if (pass.refusal) return Refused(err, pass.refusal->message);
      }
    }
    if (!writes.empty()) {
      // The lines tell the records as they were before the write, and go out once it succeeded.
      LineWriter lines(*edit.field, out, true);
      for (const functions::RecordWrite& w : writes) {
        lines.Add(w.position, database->Record(w.position), w.bytes);
      }
      if (const functions::Status status = database->WriteRecords(writes)) {
        err << "golvara-cli: " << status->message << "\ngolvara-cli: nothing was written\n";
        return kExitFailure;
      }
      lines.Flush();
    }
  }
  err << "golvara-cli: " << pass.changed << (pass.changed == 1 ? " player" : " players")
      << " changed of " << pass.matched << (conditions.empty() ? "" : " meeting the conditions");
  if (parsed.dryRun || writes.empty()) {
    err << "; nothing was written\n";
  } else {
    err << "; saved in " << database->WorkingPath() << "\n";
  }
  return kExitOk;
}

}  // namespace cli
