#include "patch/compare.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "document/edit_check.h"
#include "format/reader.h"
#include "patch/messages.h"
#include "sys/sha256.h"

namespace golvara::patch {

namespace {

// The marker and the Id, the first five bytes of a record, as one number.
std::uint64_t KeyOf(std::span<const std::uint8_t> record) {
  std::uint64_t key = 0;
  // The first byte ends up highest: 01 02 03 04 05 gives 0x0102030405. A shorter record gives a
  // key from the bytes it has.
  for (std::size_t i = 0; i < 5 && i < record.size(); ++i) key = key << 8 | record[i];
  return key;
}

bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // The sizes must be compared first, since this form of std::equal reads as many bytes from b as
  // a holds.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool SameKeysEverywhere(const PlayerDatabase& from, const PlayerDatabase& to) {
  if (from.Count() != to.Count()) return false;
  for (std::size_t i = 0; i < from.Count(); ++i) {
    if (KeyOf(from.Record(i)) != KeyOf(to.Record(i))) return false;
  }
  return true;
}

std::string BaseName(std::string_view path) {
  // Accepts both separators, so "saves/old\db.bin" gives "db.bin"; a path that ends in a separator
  // gives an empty name.
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string IndexText(std::size_t position) {
  return "#" + std::to_string(position);
}

// Expands each entry of messages.def to the address of its msg object and drops the text, so a new
// entry joins the list without an edit here.
constexpr const MessageFormat* kPatchMessages[] = {
#define GOLVARA_MESSAGE(name, text) &msg::name,
#include "patch/messages.def"
#undef GOLVARA_MESSAGE
};

}  // namespace

std::span<const MessageFormat* const> PatchMessages() {
  return kPatchMessages;
}

// Pairs records by key, and repeated keys by occurrence: the first with the first, the second with
// the second. Keys A, B, A against A, A, C give (0,0), (1,none), (2,1), (none,2). Results follow
// the order of `from`, then come the unpaired records of `to`.
std::vector<PlayerPair> PairPlayers(const PlayerDatabase& from, const PlayerDatabase& to) {
  std::vector<PlayerPair> pairs;
  // With equal keys at every position the general method would also pair each i with i, so this
  // only saves building the maps.
  if (SameKeysEverywhere(from, to)) {
    pairs.reserve(from.Count());
    for (std::size_t i = 0; i < from.Count(); ++i) pairs.push_back({i, i});
    return pairs;
  }
  // The positions of each key in `to`, in list order, and how many of them are taken.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> inTo;
  for (std::size_t i = 0; i < to.Count(); ++i) inTo[KeyOf(to.Record(i))].push_back(i);
  std::unordered_map<std::uint64_t, std::size_t> taken;
  std::vector<bool> paired(to.Count(), false);
  for (std::size_t i = 0; i < from.Count(); ++i) {
    const std::uint64_t key = KeyOf(from.Record(i));
    const auto found = inTo.find(key);
    // A key seen for the first time starts at 0; the reference lets the increment below advance
    // the stored count.
    std::size_t& next = taken[key];
    if (found == inTo.end() || next >= found->second.size()) {
      pairs.push_back({i, std::nullopt});
      continue;
    }
    const std::size_t position = found->second[next++];
    paired[position] = true;
    pairs.push_back({i, position});
  }
  for (std::size_t k = 0; k < to.Count(); ++k) {
    if (!paired[k]) pairs.push_back({std::nullopt, k});
  }
  return pairs;
}

std::string PlayerKeyText(const PlayerDatabase& players, std::size_t position) {
  // The record must have at least three bytes, as first(3) requires.
  return HexUpper(players.Record(position).first(3)) + ":" + players.IdAt(position);
}

void ForEachCompareLine(const PlayerDatabase& from, const PlayerDatabase& to,
                        std::span<const PlayerPair> pairs,
                        const std::function<void(const std::string& line)>& visit) {
  // Each pair must have at least one side set, as PairPlayers guarantees; the branches below
  // dereference the other side without a test.
  for (const PlayerPair& pair : pairs) {
    if (!pair.to) {
      visit(IndexText(*pair.from) + " " + PlayerKeyText(from, *pair.from) + " only in A");
      continue;
    }
    if (!pair.from) {
      visit(IndexText(*pair.to) + " " + PlayerKeyText(to, *pair.to) + " only in B");
      continue;
    }
    const auto before = from.Record(*pair.from);
    const auto after = to.Record(*pair.to);
    if (SameBytes(before, after)) continue;
    const std::string begin = HexUpper(before.first(3));
    const std::string id = from.IdAt(*pair.from);
    for (const FieldChange& change : DiffRecords(before, after)) {
      // Position, marker and Id come from the old record, even if the player sits elsewhere in
      // `to`.
      visit(ChangeLine(*pair.from, begin, id, change));
    }
  }
}

// Quotes a value that is empty, starts or ends with a blank, or contains " -> ", a quote or a
// control byte. Inner quotes are doubled, so say "hi" becomes "say ""hi""".
std::string QuotePatchValue(std::string_view value) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  bool quote = value.empty() || isBlank(value.front()) || isBlank(value.back()) ||
               value.find(" -> ") != std::string_view::npos;
  for (const char c : value) {
    // Where char is signed, a UTF-8 byte from 0x80 up would be negative and pass for a control
    // byte without this cast.
    const auto byte = static_cast<unsigned char>(c);
    quote = quote || c == '"' || byte < 0x20 || byte == 0x7F;
  }
  if (!quote) return std::string(value);
  std::string out = "\"";
  for (const char c : value) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// Gives a coded field as its table name, or as hex when the table lacks the code: 98 becomes
// "0x62". The code is read from the record at an offset computed from the player's two digit
// counts, so `player` must have been parsed from this same `record`.
std::string PatchValue(std::span<const std::uint8_t> record, const models::Player& player,
                       const PlayerField& field) {
  if (field.kind == FieldKind::Code && field.table() != nullptr) {
    const auto n = static_cast<std::size_t>(player.SurNameDigits);
    const auto a = static_cast<std::size_t>(player.FullNameDigits);
    if (RecordHolds(field, n, a, record.size())) {
      const std::uint8_t code = record[FieldOffset(field, n, a, record.size())];
      if (const std::string* name = field.table()->Lookup(code)) return *name;
      char text[8];
      std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(code));
      return text;
    }
  }
  return FieldValue(player, field);
}

std::vector<FieldChange> PatchChanges(std::span<const std::uint8_t> before,
                                      std::span<const std::uint8_t> after) {
  std::vector<FieldChange> changes = DiffRecords(before, after);
  if (changes.empty()) return changes;
  // The fallback for every doubtful case below: one change that carries both whole records in hex.
  const std::vector<FieldChange> raw = {{"RawData", HexUpper(before), HexUpper(after)}};
  if (changes.front().field == "RawData") return raw;
  // The values go through the very path `apply` takes: each value's rule, then the one edit
  // check; only when that rebuilds `after` byte for byte do they stand for the record.
  const models::Player old = format::detail::parsePlayerData(models::RawBytes(before));
  const models::Player now = format::detail::parsePlayerData(models::RawBytes(after));
  models::Player edited = old;
  for (FieldChange& change : changes) {
    const EditableField* editable = FindEditableField(change.field);
    if (editable == nullptr) return raw;
    change.oldValue = PatchValue(before, old, *editable->field);
    change.newValue = PatchValue(after, now, *editable->field);
    if (CheckValue(*editable, change.newValue) ||
        CheckValueForPlayer(*editable, change.newValue, old)) {
      return raw;
    }
    ApplyValue(*editable, change.newValue, edited);
  }
  const Result<models::Bytes> rebuilt = CheckEdit(edited);
  // A failed edit check or a single differing byte discards the named changes.
  if (!rebuilt || !SameBytes(*rebuilt, after)) return raw;
  return changes;
}

std::shared_ptr<const ComparisonBase> PairedBase(std::shared_ptr<const PlayerDatabase> base,
                                                 const PlayerDatabase& document, std::string path) {
  auto paired = std::make_shared<ComparisonBase>();
  paired->path = std::move(path);
  paired->pairedWith.assign(document.Count(), ComparisonBase::kNotPaired);
  for (const PlayerPair& pair : PairPlayers(*base, document)) {
    if (!pair.to) {
      ++paired->onlyInBase;
    } else if (pair.from) {
      paired->pairedWith[*pair.to] = *pair.from;
    }
  }
  paired->database = std::move(base);
  return paired;
}

// Header and remark lines start with "# ", while change lines start with "#" and the position, as
// in "#7 ", so the character after the hash tells them apart.
void ForEachPatchLine(const PlayerDatabase& from, const PlayerDatabase& to,
                      std::span<const PlayerPair> pairs, std::string_view fromName,
                      const std::function<void(const std::string& line)>& visit) {
  visit(std::string(kPatchFirstLine));
  visit("# from: " + BaseName(fromName));
  // The hash covers the whole `from` image, which ties the patch to that exact content.
  visit("# sha256: " + Sha256Hex(from.Image()));
  for (const PlayerPair& pair : pairs) {
    if (!pair.to) {
      visit("# " + IndexText(*pair.from) + " " + PlayerKeyText(from, *pair.from) + " only in A");
      continue;
    }
    if (!pair.from) {
      visit("# " + IndexText(*pair.to) + " " + PlayerKeyText(to, *pair.to) + " only in B");
      continue;
    }
    const auto before = from.Record(*pair.from);
    const auto after = to.Record(*pair.to);
    if (SameBytes(before, after)) continue;
    const std::string begin = HexUpper(before.first(3));
    const std::string id = from.IdAt(*pair.from);
    const std::string key = IndexText(*pair.from) + " " + begin + ":" + id;
    visit("# player " + key + " " + QuotePatchValue(from.FullNameAt(*pair.from)));
    for (const FieldChange& change : PatchChanges(before, after)) {
      visit(key + " " + std::string(change.field) + ": " + QuotePatchValue(change.oldValue) +
            " -> " + QuotePatchValue(change.newValue));
    }
  }
}

}  // namespace golvara::patch
