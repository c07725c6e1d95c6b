#include "format/reader.h"

#include <cstring>

#include "format/char_map.h"
#include "format/code_tables.h"

namespace functions {

using models::CodeTable;
using models::Player;
using models::RawBytes;

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void SetCode(std::string& field, const CodeTable& table, std::uint8_t code) {
  const std::string* name = table.Lookup(code);
  if (name != nullptr) {
    field = *name;
  } else {
    field = models::kUnknownCode;
  }
}

// Back to the values of a default Player, keeping the texts' storage.
void Clear(Player& p) {
  for (std::string* text : {&p.Begin, &p.Id, &p.SurName, &p.FullName, &p.Role1, &p.Role2, &p.Role3,
                            &p.Role4, &p.Role5, &p.Role6, &p.Nationality, &p.SkinColor,
                            &p.HairColor, &p.PlayerType, &p.NationOfBirth, &p.PreferredFoot}) {
    text->clear();
  }
  for (std::int64_t* number :
       {&p.Number, &p.SurNameDigits, &p.FullNameDigits, &p.Position, &p.DayOfBirth, &p.MonthOfBirth,
        &p.Year1OfBirth, &p.Height, &p.Weight}) {
    *number = 0;
  }
  for (std::int64_t* rating : layout::Ratings(p)) *rating = 0;
  for (std::int64_t* rating : layout::SetPieces(p)) *rating = 0;
}

void DecodeFirstPart(Player& p, const std::uint8_t* r, std::size_t len) {
  auto has = [len](std::size_t offset, std::size_t size = 1) { return offset + size <= len; };
  if (has(0, 3)) {
    static const std::string kStartText = "BC0200";
    static const std::string kAlternateText = "BC0201";
    if (layout::IsMarkerAt({r, 3}, 0)) {
      p.Begin = r[2] == 0x00 ? kStartText : kAlternateText;
    } else {
      p.Begin = HexUpper({r, 3});
    }
  }
  if (has(3, 2)) p.Id = HexUpper({r + 3, 2});
  if (has(5)) p.Number = r[5];
  if (!has(6)) return;
  const layout::FirstPart f{r[6], 0};
  p.SurNameDigits = r[6];
  if (has(8, f.n)) detail::DecodeNameInto(p.SurName, {r + 8, f.n});
  if (!has(f.fullNameDigits())) return;
  const layout::FirstPart g{f.n, r[f.fullNameDigits()]};
  p.FullNameDigits = static_cast<std::int64_t>(g.a);
  if (has(g.fullName(), g.a)) detail::DecodeNameInto(p.FullName, {r + g.fullName(), g.a});
  if (has(g.position())) p.Position = r[g.position()];
  std::string* roles[] = {&p.Role1, &p.Role2, &p.Role3, &p.Role4, &p.Role5, &p.Role6};
  for (std::size_t i = 0; i < 6; ++i) {
    if (has(g.role(i))) SetCode(*roles[i], models::PlayerTypes, r[g.role(i)]);
  }
  if (has(g.nationality())) SetCode(p.Nationality, models::Nations, r[g.nationality()]);
  if (has(g.skin())) SetCode(p.SkinColor, models::SkinType, r[g.skin()]);
  if (has(g.hair())) SetCode(p.HairColor, models::HairType, r[g.hair()]);
  if (has(g.playerType())) SetCode(p.PlayerType, models::Positions, r[g.playerType()]);
  if (has(g.day())) p.DayOfBirth = r[g.day()];
  if (has(g.month())) p.MonthOfBirth = r[g.month()];
  if (has(g.year(), 2)) p.Year1OfBirth = DecodeBirthYearFromBytes(r[g.year()], r[g.year() + 1]);
  if (has(g.height())) p.Height = r[g.height()];
  if (has(g.weight())) p.Weight = r[g.weight()];
  if (has(g.nationOfBirth())) SetCode(p.NationOfBirth, models::Nations, r[g.nationOfBirth()]);
}

void DecodeEndPart(Player& p, const std::uint8_t* r, std::size_t len) {
  if (len < layout::kEndPartMinLength) return;
  std::size_t at = len - layout::kSkillsFromEnd;
  for (std::int64_t* field : layout::Ratings(p)) *field = r[at++];
  SetCode(p.PreferredFoot, models::FootPreference, r[len - layout::kFootFromEnd]);
  at = len - layout::kSetPiecesFromEnd;
  for (std::int64_t* field : layout::SetPieces(p)) *field = r[at++];
}

}  // namespace

bool HasValidHeader(std::span<const std::uint8_t> file) {
  return file.size() >= kHeaderSize && std::memcmp(file.data(), kHeader.data(), kHeaderSize) == 0;
}

std::vector<std::size_t> FindAllIndices(std::span<const std::uint8_t> data,
                                        std::span<const std::uint8_t> pattern) {
  std::vector<std::size_t> out;
  if (pattern.empty() || pattern.size() > data.size()) return out;
  const std::uint8_t* const base = data.data();
  const std::size_t last = data.size() - pattern.size();
  std::size_t i = 0;
  while (i <= last) {
    const void* hit = std::memchr(base + i, pattern[0], last - i + 1);
    if (hit == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
    if (std::memcmp(base + i, pattern.data(), pattern.size()) == 0) out.push_back(i);
    ++i;
  }
  return out;
}

std::string HexUpper(std::span<const std::uint8_t> bytes) {
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kHexDigits[bytes[i] >> 4];
    out[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
  }
  return out;
}

namespace {

// The stored name without the spaces around it.
std::span<const std::uint8_t> Trimmed(std::span<const std::uint8_t> name) {
  // Only three bytes decode to a space, and no byte decodes to any other white space.
  auto isSpace = [](std::uint8_t b) { return models::CharMap[b] == U' '; };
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

bool detail::NameMatches(std::string_view text, std::span<const std::uint8_t> name) {
  const char* at = text.data();
  const char* const end = at + text.size();
  for (const std::uint8_t b : Trimmed(name)) {
    const std::string& ch = models::CharMapUtf8[b];
    if (static_cast<std::size_t>(end - at) < ch.size()) return false;
    // Most characters are one byte; a call to compare each would cost more than the rest.
    if (ch.size() == 1 ? *at != ch[0] : std::memcmp(at, ch.data(), ch.size()) != 0) return false;
    at += ch.size();
  }
  return at == end;
}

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
  DecodeFirstPart(p, record.data(), record.size());
  DecodeEndPart(p, record.data(), record.size());
  p.RawData = std::move(record);
}

}  // namespace detail

}  // namespace functions
