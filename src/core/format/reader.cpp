/*
 * Turns the raw bytes of a record into a Player and offers the byte searches and name comparisons
 * that go with it. DecodeRecordInto clears the Player, walks the field table twice (first part,
 * then end part) and keeps the bytes in RawData. Names take one path: Trimmed drops the outer
 * spaces, then each byte is looked up in CharMapUtf8, to be appended, written to a buffer or
 * compared. Field positions depend on the two stored name lengths, so these must be read before
 * what follows them.
 */
#include "format/reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "format/char_map.h"
#include "format/code_tables.h"
#include "format/player_fields.h"

namespace golvara::format {

using models::CodeTable;
using models::Player;
using models::RawBytes;

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// A code the table lacks becomes kUnknownCode; the byte itself can then be found only in RawData.
void SetCode(std::string& field, const CodeTable& table, std::uint8_t code) {
  const std::string* name = table.Lookup(code);
  if (name != nullptr) {
    field = *name;
  } else {
    field = models::kUnknownCode;
  }
}

// The high half of each byte comes first: 0xBC gives 11 and 12, hence "BC". Resizing rather than
// building a new string lets a reused Player keep its storage.
void AssignHex(std::string& out, std::span<const std::uint8_t> bytes) {
  out.resize(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kHexDigits[bytes[i] >> 4];
    out[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
  }
}

// Back to the values of a default Player, keeping the texts' storage.
void Clear(Player& p) {
  // Decoding skips the fields a short record lacks, so without this reset a reused Player would
  // show values of the record before it. RawData and Offset are not in the table and stay as they
  // are.
  ForEachFieldStatic([&](auto i) {
    constexpr const PlayerField& field = detail::kPlayerFields[i];
    if constexpr (field.text != nullptr) {
      (p.*field.text).clear();
    } else {
      p.*field.number = 0;
    }
    return true;
  });
}

// Decodes field `I`, which lies at `r[at, at + width)`.
template <std::size_t I>
void DecodeField(Player& p, const std::uint8_t* r, std::size_t at, std::size_t width) {
  constexpr const PlayerField& field = detail::kPlayerFields[I];
  if constexpr (field.kind == FieldKind::Hex) {
    AssignHex(p.*field.text, {r + at, width});
  } else if constexpr (field.kind == FieldKind::Length || field.kind == FieldKind::Number) {
    p.*field.number = r[at];
  } else if constexpr (field.kind == FieldKind::Year) {
    p.*field.number = DecodeBirthYearFromBytes(r[at], r[at + 1]);
  } else if constexpr (field.kind == FieldKind::Name) {
    detail::DecodeNameInto(p.*field.text, {r + at, width});
  } else {
    SetCode(p.*field.text, *field.table(), r[at]);
  }
}

// The first part lies field after field from the record's start; the fields a short record
// lacks are left empty, and so are all those after them. The end part is read only from
// records long enough to hold it.
void DecodeFields(Player& p, const std::uint8_t* r, std::size_t len) {
  // Both lengths count as 0 until their bytes are read. This works because the table is in record
  // order, with each length ahead of the name it measures.
  std::size_t n = 0;
  std::size_t a = 0;
  ForEachFieldStatic([&](auto i) {
    constexpr const PlayerField& field = detail::kPlayerFields[i];
    if constexpr (field.place == FieldPlace::FromEnd) {
      return true;
    } else {
      const std::size_t at = FieldOffset(field, n, a, len);
      const std::size_t width = FieldWidth(field, n, a);
      // Returning false ends the whole walk, not just this field. Going on after a missing length
      // would place later fields as if that name were empty.
      if (at + width > len) return false;
      DecodeField<i>(p, r, at, width);
      // The length must be kept before the next step of the walk, which uses it as the width of
      // the name. With n = 5, a field at AfterSurname offset 0 starts at byte 8 + 5 = 13.
      if constexpr (field.kind == FieldKind::Length) {
        (field.place == FieldPlace::Start ? n : a) = r[at];
      }
      return true;
    }
  });
  if (len < layout::kEndPartMinLength) return;
  ForEachFieldStatic([&](auto i) {
    constexpr const PlayerField& field = detail::kPlayerFields[i];
    if constexpr (field.place == FieldPlace::FromEnd) {
      // Offsets here count back from the end, so the name lengths play no part: offset 3 in a
      // record of 100 bytes is byte 97. This also runs when the walk above stopped early.
      DecodeField<i>(p, r, len - field.offset, 1);
    }
    return true;
  });
}

}  // namespace

bool HasValidHeader(std::span<const std::uint8_t> file) {
  // The size is tested first so that memcmp cannot read past a short file.
  return file.size() >= kHeaderSize && std::memcmp(file.data(), kHeader.data(), kHeaderSize) == 0;
}

std::vector<std::size_t> FindAllIndices(std::span<const std::uint8_t> data,
                                        std::span<const std::uint8_t> pattern) {
  std::vector<std::size_t> out;
  // An empty pattern gives no matches, and the size test keeps the subtraction below from wrapping
  // around.
  if (pattern.empty() || pattern.size() > data.size()) return out;
  const std::uint8_t* const base = data.data();
  const std::size_t last = data.size() - pattern.size();
  std::size_t i = 0;
  while (i <= last) {
    // The search covers only places where a whole pattern still fits. With 10 bytes of data and a
    // pattern of 3, last is 7, so memcmp never runs past the end.
    const void* hit = std::memchr(base + i, pattern[0], last - i + 1);
    if (hit == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
    if (std::memcmp(base + i, pattern.data(), pattern.size()) == 0) out.push_back(i);
    // Moving on by one byte, not by the pattern's length, is what finds overlapping matches.
    ++i;
  }
  return out;
}

std::string HexUpper(std::span<const std::uint8_t> bytes) {
  std::string out;
  AssignHex(out, bytes);
  return out;
}

namespace {

// The stored name without the spaces around it.
std::span<const std::uint8_t> Trimmed(std::span<const std::uint8_t> name) {
  // Only three bytes decode to a space, and no byte decodes to any other white space.
  auto isSpace = [](std::uint8_t b) { return models::CharMap[b] == U' '; };
  // A name made only of spaces ends with first equal to last and gives an empty span. Spaces
  // inside a name are kept.
  std::size_t first = 0;
  std::size_t last = name.size();
  while (first < last && isSpace(name[first])) ++first;
  while (last > first && isSpace(name[last - 1])) --last;
  return name.subspan(first, last - first);
}

}  // namespace

std::string decodePlayerName(std::span<const std::uint8_t> name) {
  std::string out;
  detail::DecodeNameInto(out, name);
  return out;
}

void detail::DecodeNameInto(std::string& out, std::span<const std::uint8_t> name) {
  out.clear();
  AppendDecodedName(out, name);
}

void detail::AppendDecodedName(std::string& out, std::span<const std::uint8_t> name) {
  for (const std::uint8_t b : Trimmed(name)) out += models::CharMapUtf8[b];
}

namespace {

// CharMapUtf8 as fixed-size entries, copied four bytes at a time.
struct Utf8Char {
  char bytes[4];
  std::uint8_t size;
};
// Built on the first call and shared from then on; the language guarantees that concurrent first
// calls build it once.
const std::array<Utf8Char, 256>& Utf8Chars() {
  static const std::array<Utf8Char, 256> chars = [] {
    std::array<Utf8Char, 256> out{};
    for (std::size_t b = 0; b < 256; ++b) {
      const std::string& ch = models::CharMapUtf8[b];
      // The cap matches the size of the bytes array; a longer text would be cut to four bytes.
      out[b].size = static_cast<std::uint8_t>(std::min<std::size_t>(ch.size(), 4));
      std::memcpy(out[b].bytes, ch.data(), out[b].size);
    }
    return out;
  }();
  return chars;
}

// The first-part field that ends furthest into the record (its end lies past every other's for
// any name lengths), and the place of the stored lengths.
constexpr std::size_t kLastFirstPart = [] {
  std::size_t last = 0;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (detail::kPlayerFields[i].place != FieldPlace::FromEnd) last = i;
  }
  return last;
}();
constexpr bool EndsLast(std::size_t n, std::size_t a) {
  const PlayerField& last = detail::kPlayerFields[kLastFirstPart];
  // Length 0 can be passed because only FromEnd places use it, and those are skipped below.
  const std::size_t end = PlaceOffset(last.place, last.offset, n, a, 0) + FieldWidth(last, n, a);
  for (const PlayerField& f : detail::kPlayerFields) {
    if (f.place == FieldPlace::FromEnd) continue;
    if (PlaceOffset(f.place, f.offset, n, a, 0) + FieldWidth(f, n, a) > end) return false;
  }
  return true;
}
// The four corners are enough: each field's end grows linearly with n and a, so if the last field
// is not passed at the extremes, it is not passed in between.
static_assert(EndsLast(0, 0) && EndsLast(255, 0) && EndsLast(0, 255) && EndsLast(255, 255));

}  // namespace

char* detail::DecodeNameTo(char* out, std::span<const std::uint8_t> name) {
  const std::array<Utf8Char, 256>& chars = Utf8Chars();
  for (const std::uint8_t b : Trimmed(name)) {
    // Four bytes are copied whatever the character's size, and the next copy overwrites the
    // surplus. Even the last character therefore needs four bytes of room.
    std::memcpy(out, chars[b].bytes, 4);
    out += chars[b].size;
  }
  return out;
}

std::optional<std::pair<std::size_t, std::size_t>> detail::WholeRecordNames(
    std::span<const std::uint8_t> record) {
  const std::size_t len = record.size();
  if (len < layout::kEndPartMinLength) return std::nullopt;
  const std::size_t surNameDigits = Field(FieldId::SurNameDigits).offset;
  if (surNameDigits >= len) return std::nullopt;
  const std::size_t n = record[surNameDigits];
  // The full-name length is not known yet, so 0 stands in for it; the surname length alone decides
  // where this byte lies.
  const std::size_t fullNameDigits = FieldOffset(Field(FieldId::FullNameDigits), n, 0, len);
  if (fullNameDigits >= len) return std::nullopt;
  const std::size_t a = record[fullNameDigits];
  const PlayerField& last = kPlayerFields[kLastFirstPart];
  // This lets the first part reach into the end part, since the decoder reads shared bytes for
  // both. PartsApart is the stricter test, for fields that must not overlap.
  if (FieldOffset(last, n, a, len) + FieldWidth(last, n, a) > len) return std::nullopt;
  return std::pair{n, a};
}

bool detail::NameMatches(std::string_view text, std::span<const std::uint8_t> name) {
  const char* at = text.data();
  const char* const end = at + text.size();
  for (const std::uint8_t b : Trimmed(name)) {
    const std::string& ch = models::CharMapUtf8[b];
    // Checked before comparing, so a text that is too short is never read past its end.
    if (static_cast<std::size_t>(end - at) < ch.size()) return false;
    // Most characters are one byte; a call to compare each would cost more than the rest.
    if (ch.size() == 1 ? *at != ch[0] : std::memcmp(at, ch.data(), ch.size()) != 0) return false;
    at += ch.size();
  }
  // Text left over after the last stored character means no match.
  return at == end;
}

// The low byte comes first: 193 and 7 give 193 + 256 * 7 = 1985.
std::int64_t DecodeBirthYearFromBytes(std::uint8_t first, std::uint8_t second) {
  return std::int64_t{first} + 256 * std::int64_t{second};
}

namespace detail {

Player parsePlayerData(RawBytes record) {
  Player p;
  DecodeRecordInto(p, std::move(record));
  return p;
}

void DecodeRecordInto(Player& p, RawBytes record) {
  Clear(p);
  DecodeFields(p, record.data(), record.size());
  // The move comes last because DecodeFields reads the same bytes.
  p.RawData = std::move(record);
}

}  // namespace detail

}  // namespace golvara::format
