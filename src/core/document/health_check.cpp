#include "document/health_check.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "document/document.h"
#include "document/messages.h"
#include "document/record_diff.h"
#include "format/reader.h"
#include "format/record_layout.h"
#include "format/rules.h"

namespace golvara::document {

namespace {

using format::detail::kPlayerFields;

constexpr bool IsNumberRule(EditRule rule) {
  switch (rule) {
    case EditRule::Number:
    case EditRule::Day:
    case EditRule::Month:
    case EditRule::Year:
    case EditRule::Height:
    case EditRule::Weight:
    case EditRule::Rating:
      return true;
    default:
      return false;
  }
}

// Whether a stored number passes its field's rule, asked of the rule itself (ValueRule, the
// check a save makes) once per rule and value and then kept: a million players ask about the
// same few hundred values.
class RuleVerdicts final {
 public:
  RuleVerdicts() {
    for (const EditableField& editable : EditableFields()) {
      const auto rule = static_cast<std::size_t>(editable.rule);
      if (IsNumberRule(editable.rule) && fields_[rule] == nullptr) fields_[rule] = &editable;
    }
    for (auto& verdicts : bytes_) verdicts.fill(kUnknown);
  }

  bool Refused(EditRule rule, std::int64_t value) {
    const auto r = static_cast<std::size_t>(rule);
    std::int8_t& verdict = rule == EditRule::Year ? years_[static_cast<std::size_t>(value)]
                                                  : bytes_[r][static_cast<std::size_t>(value)];
    if (verdict == kUnknown) {
      verdict = fields_[r] != nullptr && ValueRule(*fields_[r], std::to_string(value)) ? kRefused
                                                                                       : kPassed;
    }
    return verdict == kRefused;
  }

 private:
  static constexpr std::int8_t kUnknown = -1;
  static constexpr std::int8_t kPassed = 0;
  static constexpr std::int8_t kRefused = 1;
  static constexpr std::size_t kRules = static_cast<std::size_t>(EditRule::Code) + 1;
  std::array<const EditableField*, kRules> fields_{};
  std::array<std::array<std::int8_t, 256>, kRules> bytes_{};
  std::vector<std::int8_t> years_ = std::vector<std::int8_t>(65536, kUnknown);
};

std::string CodeText(std::uint8_t code) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(code));
  return text;
}

// The record's marker and Id, as stored.
std::array<std::uint8_t, 5> StoredKey(std::span<const std::uint8_t> record) {
  std::array<std::uint8_t, 5> key{};
  const std::span<const std::uint8_t> stored =
      record.first(std::min<std::size_t>(5, record.size()));
  std::copy(stored.begin(), stored.end(), key.begin());
  return key;
}

// Checks one record's fields where the decoder reads them: the first part field after field
// until one does not fit, the end part only in a record long enough to hold it.
class RecordChecker final {
 public:
  RecordChecker(RuleVerdicts& rules, std::vector<HealthFinding>& out) : rules_(rules), out_(out) {}

  void Check(std::span<const std::uint8_t> record, std::size_t position) {
    const std::uint8_t* const r = record.data();
    const std::size_t len = record.size();
    position_ = position;
    record_ = record;
    std::size_t n = 0;
    std::size_t a = 0;
    std::optional<std::int64_t> day;
    std::optional<std::int64_t> month;
    std::optional<std::int64_t> year;
    ForEachFieldStatic([&](auto i) {
      constexpr const PlayerField& field = kPlayerFields[i];
      if constexpr (field.place == FieldPlace::FromEnd) {
        return true;
      } else {
        const std::size_t at = FieldOffset(field, n, a, len);
        if (at + FieldWidth(field, n, a) > len) return false;
        if constexpr (field.kind == FieldKind::Length) {
          (field.place == FieldPlace::Start ? n : a) = r[at];
        } else if constexpr (field.kind == FieldKind::Year) {
          year = DecodeBirthYearFromBytes(r[at], r[at + 1]);
          CheckNumber<i>(*year);
        } else {
          CheckByte<i>(r[at]);
          if constexpr (field.id == FieldId::DayOfBirth) day = r[at];
          if constexpr (field.id == FieldId::MonthOfBirth) month = r[at];
        }
        return true;
      }
    });
    // A day or month its rule refuses is found already; the calendar is asked only about a
    // date whose parts each pass.
    if (day && month && year && !rules_.Refused(EditRule::Day, *day) &&
        !rules_.Refused(EditRule::Month, *month) && !DateExists(*year, *month, *day)) {
      Add(HealthFinding::Kind::kDateMissing, FieldId::DayOfBirth,
          *day + 256 * *month + 65536 * *year);
    }
    if (len < layout::kEndPartMinLength) return;
    ForEachFieldStatic([&](auto i) {
      constexpr const PlayerField& field = kPlayerFields[i];
      if constexpr (field.place == FieldPlace::FromEnd) CheckByte<i>(r[len - field.offset]);
      return true;
    });
  }

 private:
  template <std::size_t I>
  void CheckByte(std::uint8_t byte) {
    constexpr const PlayerField& field = kPlayerFields[I];
    if constexpr (field.kind == FieldKind::Code) {
      if (field.table()->Lookup(byte) == nullptr) {
        Add(HealthFinding::Kind::kUnknownCode, field.id, byte);
      }
    } else if constexpr (field.kind == FieldKind::Number) {
      CheckNumber<I>(byte);
    }
  }

  template <std::size_t I>
  void CheckNumber(std::int64_t value) {
    constexpr const PlayerField& field = kPlayerFields[I];
    if constexpr (IsNumberRule(field.rule)) {
      if (rules_.Refused(field.rule, value)) {
        Add(HealthFinding::Kind::kValueRefused, field.id, value);
      }
    }
  }

  void Add(HealthFinding::Kind kind, FieldId field, std::int64_t value) {
    HealthFinding& finding = out_.emplace_back();
    finding.kind = kind;
    finding.position = position_;
    finding.field = field;
    finding.value = value;
    finding.key = StoredKey(record_);
  }

  RuleVerdicts& rules_;
  std::vector<HealthFinding>& out_;
  std::size_t position_ = 0;
  std::span<const std::uint8_t> record_;
};

// Every record starts with one of the two markers, so its marker's last byte (0 or 1) and its
// Id make a key of 17 bits, and the repeats are counted in one table without sorting.
constexpr std::size_t kKeySlots = std::size_t{1} << 17;

std::uint32_t KeySlot(std::span<const std::uint8_t> record) {
  if (record.size() < 5) return 0;
  return (record[2] & 1U) << 16 | static_cast<std::uint32_t>(record[3]) << 8 | record[4];
}

// The record keys of the list, counted as the players are checked; then the holders of each
// key held more than once, listed a batch of keys at a time with one more walk over the keys
// per batch. Each player's Id is kept (two bytes), its marker as the positions where the
// marker changes (once in a file's list, start-marker records then alternate-marker ones): a
// walk over 20 MB of Ids for ten million players instead of over their 1.3 GB of records,
// which every player of a file that repeats all its keys holds. A key slot and a holder
// position for each player took 120 MB. The counts are 32-bit, the table small enough to stay
// in the cache (a file would need over 200 GB of records to overflow one).
class SharedKeys final {
 public:
  explicit SharedKeys(std::size_t players) : counts_(kKeySlots, 0) {
    seen_.reserve(kKeySlots);
    ids_.reserve(players);
  }

  // The key of the player at `position`, the next one after those counted.
  void Count(std::uint32_t slot, std::size_t position) {
    if (counts_[slot]++ == 0) seen_.push_back({slot, position});
    ids_.push_back(static_cast<std::uint16_t>(slot));
    if ((slot ^ marker_) >> 16 != 0) {
      turns_.push_back(position);
      marker_ ^= kMarkerBit;
    }
  }

  // Hands the repeated keys to `visit` in the order of their first holders, as reports whose
  // findings and holders take at most `most` bytes together (or hold one key that takes more).
  template <typename Records, typename Visit>
  void List(const Records& records, std::size_t most, Visit&& visit) {
    std::erase_if(seen_, [this](const Seen& key) { return counts_[key.slot] < 2; });
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    std::vector<std::uint32_t> filled(kKeySlots, kNone);
    for (std::size_t from = 0; from < seen_.size();) {
      std::size_t total = 0;
      std::size_t to = from;
      for (std::size_t bytes = 0; to < seen_.size(); ++to) {
        const std::size_t count = counts_[seen_[to].slot];
        bytes += sizeof(HealthFinding) + count * sizeof(std::uint32_t);
        if (to > from && bytes > most) break;
        total += count;
      }
      // The batch's keys, each given its run of the batch's holders.
      HealthReport batch;
      batch.findings.reserve(to - from);
      batch.holders.resize(total);
      total = 0;
      for (std::size_t k = from; k < to; ++k) {
        HealthFinding& finding = batch.findings.emplace_back();
        finding.kind = HealthFinding::Kind::kSharedKey;
        finding.position = seen_[k].first;
        finding.key = StoredKey(records.Record(finding.position));
        finding.firstHolder = total;
        finding.holderCount = counts_[seen_[k].slot];
        filled[seen_[k].slot] = static_cast<std::uint32_t>(total);
        total += finding.holderCount;
      }
      // No key of the batch has a holder before its first key's first holder.
      ForEachSlot(seen_[from].first, [&](std::size_t position, std::uint32_t slot) {
        std::uint32_t& fill = filled[slot];
        if (fill != kNone) batch.holders[fill++] = static_cast<std::uint32_t>(position);
      });
      for (std::size_t k = from; k < to; ++k) filled[seen_[k].slot] = kNone;
      visit(batch);
      from = to;
    }
  }

 private:
  static constexpr std::uint32_t kMarkerBit = std::uint32_t{1} << 16;

  // The key slot of each player from `from` on, as `visit(position, slot)`.
  template <typename Visit>
  void ForEachSlot(std::size_t from, Visit&& visit) const {
    std::uint32_t marker = 0;
    std::size_t begin = 0;
    for (std::size_t turn = 0; turn <= turns_.size(); ++turn) {
      const std::size_t end = turn < turns_.size() ? turns_[turn] : ids_.size();
      for (std::size_t position = std::max(from, begin); position < end; ++position) {
        visit(position, marker | ids_[position]);
      }
      begin = end;
      marker ^= kMarkerBit;
    }
  }

  struct Seen {
    std::uint32_t slot;
    std::size_t first;  // the list position of the key's first holder
  };
  std::vector<std::uint32_t> counts_;
  std::vector<Seen> seen_;          // in the order of the keys' first holders
  std::vector<std::uint16_t> ids_;  // each player's Id, in list order
  std::vector<std::size_t> turns_;  // where the marker changes from the one before
  std::uint32_t marker_ = 0;        // the marker bit of the player counted last
};

template <typename Records>
HealthReport CheckRecords(const Records& records, const HealthProgress& progress,
                          const FindingVisitor& visit, const SharedKeyBatches& shared) {
  HealthReport report;
  RuleVerdicts rules;
  RecordChecker checker(rules, report.findings);
  const std::size_t count = records.Count();
  SharedKeys keys(count);
  constexpr std::size_t kReportEvery = std::size_t{1} << 16;
  for (std::size_t position = 0; position < count; ++position) {
    if (progress && position % kReportEvery == 0 && !progress(position, count)) {
      report.cancelled = true;
      return report;
    }
    const std::span<const std::uint8_t> record = records.Record(position);
    checker.Check(record, position);
    keys.Count(KeySlot(record), position);
    if (visit && !report.findings.empty()) {
      for (const HealthFinding& finding : report.findings) visit(finding);
      report.findings.clear();
    }
  }
  if (shared.visit) {
    keys.List(records, shared.bytes, shared.visit);
  } else {
    // All in one batch: the report holds every holder anyway.
    keys.List(records, static_cast<std::size_t>(-1), [&report](HealthReport& batch) {
      report.findings.insert(report.findings.end(), batch.findings.begin(), batch.findings.end());
      report.holders = std::move(batch.holders);
    });
  }
  if (progress) progress(count, count);
  return report;
}

}  // namespace

HealthReport CheckHealth(const ListedRecords& records, const HealthProgress& progress,
                         const FindingVisitor& visit, const SharedKeyBatches& shared) {
  return CheckRecords(records, progress, visit, shared);
}

HealthReport CheckHealth(const PlayerDatabase& players, const HealthProgress& progress,
                         const FindingVisitor& visit, const SharedKeyBatches& shared) {
  return CheckRecords(players, progress, visit, shared);
}

std::string FindingValueText(const HealthFinding& finding) {
  switch (finding.kind) {
    case HealthFinding::Kind::kValueRefused:
      return std::to_string(finding.value);
    case HealthFinding::Kind::kUnknownCode:
      return CodeText(static_cast<std::uint8_t>(finding.value));
    case HealthFinding::Kind::kDateMissing:
      return std::to_string(finding.value % 256) + "/" + std::to_string(finding.value / 256 % 256) +
             "/" + std::to_string(finding.value / 65536);
    case HealthFinding::Kind::kSharedKey:
      return {};
  }
  return {};
}

std::string FindingKeyText(const HealthFinding& finding) {
  const std::span<const std::uint8_t> key(finding.key);
  return HexUpper(key.first(3)) + ":" + HexUpper(key.subspan(3));
}

namespace {

// "#3, #17": the holders of a shared key.
void AppendHolders(std::string& out, const HealthReport& report, const HealthFinding& finding) {
  char digits[24];
  for (std::size_t i = 0; i < finding.holderCount; ++i) {
    if (i > 0) out += ", ";
    out += '#';
    const std::uint32_t holder = report.holders[finding.firstHolder + i];
    const char* end = std::to_chars(digits, digits + sizeof digits, holder).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
  }
}

}  // namespace

Error FindingProblem(const HealthReport& report, const HealthFinding& finding) {
  switch (finding.kind) {
    case HealthFinding::Kind::kValueRefused: {
      const EditableField* editable = FindEditableField(Field(finding.field).column);
      if (editable != nullptr) {
        if (Status rule = ValueRule(*editable, std::to_string(finding.value))) {
          return std::move(*rule);
        }
      }
      return Errorf(msg::CannotBeChanged);
    }
    case HealthFinding::Kind::kDateMissing:
      return Errorf(msg::DateNotExist);
    case HealthFinding::Kind::kUnknownCode:
      return Errorf(msg::CodeNotInTable, {Term{Field(finding.field).tableName()}});
    case HealthFinding::Kind::kSharedKey: {
      std::string positions;
      AppendHolders(positions, report, finding);
      return Errorf(msg::HeldBy, {std::string_view(positions)});
    }
  }
  return Errorf(msg::CannotBeChanged);
}

void AppendFindingLine(std::string& out, const HealthReport& report, const HealthFinding& finding) {
  if (finding.kind != HealthFinding::Kind::kSharedKey) {
    out += FindingLine(report, finding);
    return;
  }
  out += FindingKeyText(finding);
  out += ": ";
  // The message around its one argument, the holders written straight into the line: a file
  // of ten million players has a hundred thousand such lines.
  const std::string_view text = msg::HeldBy.text;
  const std::size_t at = text.find("%s");
  if (at != std::string_view::npos && text.find('%', at + 2) == std::string_view::npos &&
      text.substr(0, at).find('%') == std::string_view::npos) {
    out += text.substr(0, at);
    AppendHolders(out, report, finding);
    out += text.substr(at + 2);
    return;
  }
  out += FindingProblem(report, finding).message;
}

std::string FindingLine(const HealthReport& report, const HealthFinding& finding) {
  if (finding.kind == HealthFinding::Kind::kSharedKey) {
    std::string line;
    AppendFindingLine(line, report, finding);
    return line;
  }
  const Error problem = FindingProblem(report, finding);
  return "#" + std::to_string(finding.position) + " " + FindingKeyText(finding) + " " +
         std::string(Field(finding.field).column) + ": " + FindingValueText(finding) + ": " +
         problem.message;
}

std::vector<bool> PlayersWithFindings(const HealthReport& report, std::size_t count) {
  std::vector<bool> marked(count, false);
  for (const HealthFinding& finding : report.findings) {
    if (finding.kind != HealthFinding::Kind::kSharedKey) {
      if (finding.position < count) marked[finding.position] = true;
      continue;
    }
    for (std::size_t i = 0; i < finding.holderCount; ++i) {
      const std::uint32_t holder = report.holders[finding.firstHolder + i];
      if (holder < count) marked[holder] = true;
    }
  }
  return marked;
}

}  // namespace golvara::document

namespace golvara::document {

std::vector<bool> PlayersWithFindings(const PlayerDatabase& players) {
  std::vector<bool> marked(players.Count(), false);
  const HealthReport shared = CheckHealth(
      players, {}, [&marked](const HealthFinding& finding) { marked[finding.position] = true; });
  const std::vector<bool> holders = PlayersWithFindings(shared, players.Count());
  for (std::size_t i = 0; i < marked.size(); ++i) marked[i] = marked[i] || holders[i];
  return marked;
}

}  // namespace golvara::document
