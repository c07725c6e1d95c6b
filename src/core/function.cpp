/*
 * Finds player records in a game file's bytes, decodes them into Player objects and writes an
 * edited player back. Records are split at marker bytes, and ParseInto reads each piece, its first
 * part by offsets from the start and its end part by offsets from the end. For saving,
 * UpdatePlayerInFile rereads the file, finds the record by Begin and Id and has CreatePlayerBytes
 * lay the new values over a copy of RawData, so bytes without a field survive. A record must keep
 * its length, since the next one follows directly.
 */
#include "core/function.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/files.h"

namespace functions {

using models::Bytes;
using models::CodeTable;
using models::Player;
using models::RawBytes;

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Record offsets of the first part, relative to n (surname length) and a (full-name length).
struct FirstPart {
  // Both lengths come from single bytes, so each is 0 to 255. With n = 5 and a = 10 the full
  // name's length is at 13, the name at 15 to 24, the position at 25 and the day at 37. The bytes
  // at 7, 9 + n and 11 + n + a have no field here.
  std::size_t n;
  std::size_t a;
  std::size_t fullNameDigits() const { return 8 + n; }
  std::size_t fullName() const { return 10 + n; }
  std::size_t position() const { return 10 + n + a; }
  std::size_t role(int i) const { return 12 + n + a + static_cast<std::size_t>(i); }
  std::size_t nationality() const { return 18 + n + a; }
  std::size_t skin() const { return 19 + n + a; }
  std::size_t hair() const { return 20 + n + a; }
  std::size_t playerType() const { return 21 + n + a; }
  std::size_t day() const { return 22 + n + a; }
  std::size_t month() const { return 23 + n + a; }
  std::size_t year() const { return 24 + n + a; }
  std::size_t height() const { return 26 + n + a; }
  std::size_t weight() const { return 27 + n + a; }
  std::size_t nationOfBirth() const { return 28 + n + a; }
};

// The end part is read only from records longer than this.
constexpr std::size_t kEndPartMinLength = 31;

// A code without a name becomes kUnknownCode, so the field's text alone no longer tells which byte
// was stored.
void SetCode(std::string& field, const CodeTable& table, std::uint8_t code) {
  const std::string* name = table.Lookup(code);
  if (name != nullptr) {
    field = *name;
  } else {
    field = models::kUnknownCode;
  }
}

// The ten skill ratings, stored from L-18 on, and the five set-piece ratings from L-7 on.
template <typename P>
auto Ratings(P& p) {
  // The array order is the byte order in the record: Speed at L-18 through Handling at L-9.
  // Parsing and encoding both walk this array, so reordering it would tie the fields to the wrong
  // bytes in both directions.
  return std::array{&p.Speed,     &p.Stamina, &p.Aggression, &p.Quality,  &p.Finishing,
                    &p.Dribbling, &p.Passing, &p.Shooting,   &p.Tackling, &p.Handling};
}

// Penalties is at L-7 and RightFreeKick at L-3; the preferred foot at L-8 sits between the two
// groups. P is deduced as const Player when encoding, which yields pointers to const.
template <typename P>
auto SetPieces(P& p) {
  return std::array{&p.Penalties, &p.LeftCorner, &p.RightCorner, &p.LeftFreeKick, &p.RightFreeKick};
}

bool IsMarkerAt(std::span<const std::uint8_t> data, std::size_t i) {
  return i + 3 <= data.size() && data[i] == 0xBC && data[i + 1] == 0x02 &&
         (data[i + 2] == 0x00 || data[i + 2] == 0x01);
}

// Every marker of either kind, ascending, with whether it is the alternate one.
struct Marker {
  std::size_t offset;
  bool alternate;
};

std::vector<Marker> FindMarkers(std::span<const std::uint8_t> data) {
  std::vector<Marker> markers;
  const std::uint8_t* const base = data.data();
  const std::size_t size = data.size();
  std::size_t i = 0;
  while (size >= 3 && i + 3 <= size) {
    // Looks only at bytes that still have two behind them: with size 10 and i = 0 it scans 8
    // bytes, 0 to 7, so base[i + 2] stays inside the data.
    const void* hit = std::memchr(base + i, 0xBC, size - 2 - i);
    if (hit == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
    if (base[i + 1] == 0x02 && (base[i + 2] == 0x00 || base[i + 2] == 0x01)) {
      markers.push_back({i, base[i + 2] == 0x01});
    }
    // One step is enough after a marker too: its second and third bytes are never 0xBC, so markers
    // cannot overlap.
    ++i;
  }
  return markers;
}

// Fills an empty `p` from one record.
void ParseInto(Player& p, RawBytes record);

// Decodes the players of `image[from..]`; RawData views into `image`, Offset is
// `offsetBase` plus the record's position in `image`.
std::vector<Player> Extract(const std::shared_ptr<const Bytes>& image, std::size_t from,
                            std::int64_t offsetBase) {
  // `from` must not exceed the image size, or the subtraction wraps around; ExtractPlayersFromFile
  // checks this before calling.
  const std::span<const std::uint8_t> data(image->data() + from, image->size() - from);
  const std::vector<Marker> markers = FindMarkers(data);
  std::vector<Player> players;
  // Each marker gives at most one player, so this capacity is never exceeded. The storage named to
  // AdviseHugePages is therefore the one the players end up in.
  players.reserve(markers.size());
  AdviseHugePages(players.data(), players.capacity() * sizeof(Player));
  // Start-marker records first, then alternate-marker ones, each in file order; a record runs
  // to the next marker of either kind.
  for (const bool alternatePass : {false, true}) {
    // The result is not in file order when both kinds occur. A start marker at 0, an alternate one
    // at 80 and a start marker at 170 in 260 bytes give the pieces 0-79, 170-259 and then 80-169,
    // if all reach kMinRecordSize.
    for (std::size_t m = 0; m < markers.size(); ++m) {
      if (markers[m].alternate != alternatePass) continue;
      const std::size_t start = markers[m].offset;
      const std::size_t end = m + 1 < markers.size() ? markers[m + 1].offset : data.size();
      // A piece that is too short is dropped, not joined to its neighbour.
      if (end - start < kMinRecordSize) continue;
      // Decoded in place: a Player is large, and most candidates are kept.
      Player& player = players.emplace_back();
      // Marker offsets count from `from`, while RawBytes counts from the start of the image, so
      // `from` is added back.
      ParseInto(player, RawBytes(image, from + start, end - start));
      // A piece with a full-name length of 0 is not taken as a player; pop_back undoes the
      // construction in place.
      if (player.FullNameDigits == 0) {
        players.pop_back();
        continue;
      }
      // A file position on both routes: ExtractPlayersFromFile skips the header through `from`,
      // ExtractPlayers adds it through `offsetBase`. FindRecord relies on this to find the same
      // record again.
      player.Offset = offsetBase + static_cast<std::int64_t>(from + start);
    }
  }
  return players;
}

// Go-style hex decoding errors.
Result<Bytes> DecodeHex(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    // Checks both digits before combining them, so the error names the leftmost bad character of
    // the pair.
    for (std::size_t k = i; k < i + 2; ++k) {
      if (value(text[k]) < 0) {
        const auto c = static_cast<unsigned char>(text[k]);
        char buf[48];
        std::snprintf(buf, sizeof buf, "invalid byte: U+%04X", c);
        std::string msg = buf;
        if (c >= 0x20 && c < 0x7F) msg += std::string(" '") + static_cast<char>(c) + "'";
        return Errorf("encoding/hex: %s", {std::string_view(msg)});
      }
    }
    out.push_back(static_cast<std::uint8_t>(value(text[i]) * 16 + value(text[i + 1])));
  }
  // Reached only when all full pairs were valid. A bad last character takes precedence over the
  // odd length: "ABX" reports U+0058, "ABC" the odd length. Empty text gives no bytes and no
  // error.
  if (text.size() % 2 != 0) {
    if (value(text.back()) < 0) {
      const auto c = static_cast<unsigned char>(text.back());
      char buf[48];
      std::snprintf(buf, sizeof buf, "invalid byte: U+%04X", c);
      return Errorf("encoding/hex: %s", {std::string_view(buf)});
    }
    return Errorf("encoding/hex: odd length hex string");
  }
  return out;
}

// Where the record to rewrite starts: the occurrence of `key` at the player's loaded offset,
// else its only occurrence.
Result<std::size_t> FindRecord(std::span<const std::uint8_t> file,
                               std::span<const std::uint8_t> key, const Player& player) {
  auto matchesAt = [&](std::size_t at) {
    return at + key.size() <= file.size() &&
           std::equal(key.begin(), key.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
  };
  // Begin and Id may occur more than once in the file, so the loaded position decides first. A
  // negative Offset goes straight to the search.
  if (player.Offset >= 0 && matchesAt(static_cast<std::size_t>(player.Offset))) {
    return static_cast<std::size_t>(player.Offset);
  }
  const std::vector<std::size_t> hits = FindAllIndices(file, key);
  // A single hit is accepted even where the record has moved since loading. With several hits a
  // choice could overwrite another player, so that case is refused below.
  if (hits.size() == 1) return hits.front();
  if (hits.empty()) {
    return Errorf("player with Begin=%s and Id=%s not found in file",
                  {std::string_view(player.Begin), std::string_view(player.Id)});
  }
  return Errorf(
      "player with Begin=%s and Id=%s occurs %d times in file and none of them is the record it "
      "was loaded from; nothing was saved",
      {std::string_view(player.Begin), std::string_view(player.Id),
       static_cast<std::int64_t>(hits.size())});
}

}  // namespace

// The size test must come first, or memcmp would read past the end of a short file.
bool HasValidHeader(std::span<const std::uint8_t> file) {
  return file.size() >= kHeaderSize && std::memcmp(file.data(), kHeader.data(), kHeaderSize) == 0;
}

// Returns every position in ascending order, overlapping ones included: AA AA in AA AA AA gives 0
// and 1. The first check protects both pattern[0] and the subtraction for `last`; an empty pattern
// has no matches.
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

// RawData views into the image, so the bytes go into shared storage of their own instead of
// staying in the caller's span.
std::vector<Player> ExtractPlayers(std::span<const std::uint8_t> data) {
  auto copy = std::make_shared<Bytes>();
  // Reserving first gives AdviseHugePages the final storage before it is filled; the assign below
  // fits and does not reallocate.
  copy->reserve(data.size());
  AdviseHugePages(copy->data(), data.size());
  copy->assign(data.begin(), data.end());
  return Extract(copy, 0, static_cast<std::int64_t>(kHeaderSize));
}

// A null pointer or a file shorter than the header gives an empty list. The header's content is
// not compared here; that is left to HasValidHeader.
std::vector<Player> ExtractPlayersFromFile(std::shared_ptr<const Bytes> file) {
  if (!file || file->size() < kHeaderSize) return {};
  return Extract(file, kHeaderSize, 0);
}

// High half of each byte first, so the bytes BC 02 give "BC02". Begin and Id are kept in this
// form, and UpdatePlayerInFile turns them back into bytes with DecodeHex.
std::string HexUpper(std::span<const std::uint8_t> bytes) {
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kHexDigits[bytes[i] >> 4];
    out[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
  }
  return out;
}

// Trims the stored bytes at both ends before decoding, so inner spaces stay and a name of spaces
// alone gives empty text.
std::string decodePlayerName(std::span<const std::uint8_t> name) {
  // Only three bytes decode to a space, and no byte decodes to any other white space.
  auto isSpace = [](std::uint8_t b) { return models::CharMap[b] == U' '; };
  std::size_t first = 0;
  std::size_t last = name.size();
  while (first < last && isSpace(name[first])) ++first;
  while (last > first && isSpace(name[last - 1])) --last;
  // At most three UTF-8 bytes per character; the text is built once from a stack buffer.
  char buffer[256 * 3];
  std::size_t size = 0;
  // Stops at 256 characters, which fill the 768-byte buffer at most. A record's name length is one
  // byte, so names from records never need the slower loop below.
  for (std::size_t i = first; i < last && i - first < 256; ++i) {
    const std::string& ch = models::CharMapUtf8[name[i]];
    std::memcpy(buffer + size, ch.data(), ch.size());
    size += ch.size();
  }
  if (last - first <= 256) return std::string(buffer, size);
  std::string out(buffer, size);  // longer than any stored name can be
  for (std::size_t i = first + 256; i < last; ++i) out += models::CharMapUtf8[name[i]];
  return out;
}

// Low byte first: CF 07 gives 207 + 7 * 256 = 1999. EncodeBirthYearToBytes is the inverse.
std::int64_t DecodeBirthYearFromBytes(std::uint8_t first, std::uint8_t second) {
  return std::int64_t{first} + 256 * std::int64_t{second};
}

Player detail::parsePlayerData(RawBytes record) {
  Player p;
  ParseInto(p, std::move(record));
  return p;
}

namespace {

// Every read of the first part is guarded by `has`, so a truncated record fills what it holds and
// leaves the other fields of `p` as they were. The guards are nested because the full name's
// length can be found only with n, and everything after it only with n and a.
void ParseInto(Player& p, RawBytes record) {
  const std::size_t len = record.size();
  const std::uint8_t* const r = record.data();
  auto has = [len](std::size_t offset, std::size_t size = 1) { return offset + size <= len; };

  if (has(0, 3)) {
    static const std::string kStartText = "BC0200";
    static const std::string kAlternateText = "BC0201";
    if (IsMarkerAt({r, 3}, 0)) {
      p.Begin = r[2] == 0x00 ? kStartText : kAlternateText;
    } else {
      p.Begin = HexUpper({r, 3});
    }
  }
  if (has(3, 2)) p.Id = HexUpper({r + 3, 2});
  if (has(5)) p.Number = r[5];
  if (has(6)) {
    // The full name's length is not known yet, so `f` may be used only for offsets that do not
    // involve `a`; `g` below has both lengths.
    const FirstPart f{r[6], 0};
    p.SurNameDigits = r[6];
    // A surname running past the record's end is left unset, not cut short. Its length byte then
    // points beyond the end as well, so the rest of the first part is skipped.
    if (has(8, f.n)) p.SurName = decodePlayerName({r + 8, f.n});
    if (has(f.fullNameDigits())) {
      const FirstPart g{f.n, r[f.fullNameDigits()]};
      p.FullNameDigits = static_cast<std::int64_t>(g.a);
      if (has(g.fullName(), g.a)) p.FullName = decodePlayerName({r + g.fullName(), g.a});
      if (has(g.position())) p.Position = r[g.position()];
      std::string* roles[] = {&p.Role1, &p.Role2, &p.Role3, &p.Role4, &p.Role5, &p.Role6};
      for (int i = 0; i < 6; ++i) {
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
  }
  // The minimum keeps len - 18 from wrapping around, and a record of exactly 31 bytes qualifies.
  // In one of 100 bytes the ratings are at 82 to 91, the foot at 92 and the set pieces at 93 to
  // 97; the last two bytes have no field.
  if (len >= kEndPartMinLength) {
    std::size_t at = len - 18;
    for (std::int64_t* field : Ratings(p)) *field = r[at++];
    SetCode(p.PreferredFoot, models::FootPreference, r[len - 8]);
    at = len - 7;
    for (std::int64_t* field : SetPieces(p)) *field = r[at++];
  }
  // Comes last, so that nothing above works on a moved-from record. CreatePlayerBytes later uses
  // these bytes as its base.
  p.RawData = std::move(record);
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07u;
    } else {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    bool valid = true;
    for (std::size_t k = 1; valid && k <= extra; ++k) {
      if (i + k >= text.size()) {
        valid = false;
        break;
      }
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    // Only the lead byte is given up, because the bytes after it may start a valid character. E2
    // 82 41 gives U+FFFD twice and then "A".
    if (!valid) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    out += cp;
    i += extra + 1;
  }
  return out;
}

// Picks the byte count from the value alone, without checking for surrogates or an upper limit.
// U+00E9 becomes C3 A9.
std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  for (const char32_t cp : text) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::uint8_t getByteFromRune(char32_t ch) {
  return models::SearchCharMap(ch).value_or(0x00);
}

// Gives exactly one byte per code point, as unmapped characters still take a 0x00. The result's
// size is thus the length in characters, which can be compared with a stored name length; "é" is
// two bytes in UTF-8 but one here.
Bytes EncodePlayerName(std::string_view name) {
  const std::u32string chars = DecodeUtf8(name);
  Bytes out;
  out.reserve(chars.size());
  for (const char32_t ch : chars) out.push_back(getByteFromRune(ch));
  return out;
}

// 1999 is 0x07CF and gives CF 07. Bits above the lowest 16 are dropped, so 65536 gives 00 00.
std::array<std::uint8_t, 2> EncodeBirthYearToBytes(std::int64_t year) {
  const auto y = static_cast<std::uint64_t>(year);
  return {static_cast<std::uint8_t>(y & 0xFF), static_cast<std::uint8_t>((y >> 8) & 0xFF)};
}

// Starts from the stored bytes and overwrites only known fields, so the result has RawData's
// length. Begin and Id are not written: the marker and the id stay as stored even if those texts
// were changed.
Bytes CreatePlayerBytes(const Player& player) {
  Bytes out = player.RawData.ToBytes();
  const std::size_t len = out.size();
  // Offsets past the end are ignored, which mirrors the guards in ParseInto. Only the low 8 bits
  // are kept, so 300 would be stored as 44.
  auto put = [&](std::size_t offset, std::int64_t value) {
    if (offset < len) out[offset] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value));
  };
  // A text without a code in the table leaves the stored byte as it is.
  auto putCode = [&](std::size_t offset, const CodeTable& table, const std::string& name) {
    if (const auto code = table.Search(name)) put(offset, *code);
  };
  // The stored lengths, not those of the current texts, fix every later offset.
  const FirstPart f{static_cast<std::uint8_t>(player.SurNameDigits),
                    static_cast<std::uint8_t>(player.FullNameDigits)};

  // A name is re-encoded only when it was edited: several bytes decode to the same character,
  // and re-encoding an unchanged name could swap the game's bytes for others.
  auto writeName = [&](const std::string& text, std::size_t lengthOffset, std::size_t from,
                       std::size_t stored, const char* warning) {
    // Clamps the name to the record: a stored length running past the end gives a shorter span,
    // and a start past the end an empty one.
    const std::size_t avail = from < len ? std::min(stored, len - from) : 0;
    const std::span<const std::uint8_t> storedBytes(out.data() + std::min(from, len), avail);
    // Empty text counts as no edit, so a stored name cannot be cleared this way.
    if (text.empty() || text == decodePlayerName(storedBytes)) return;
    const Bytes encoded = EncodePlayerName(text);
    // The length must match exactly, because all later first-part offsets depend on it. For a
    // stored length of 8, a new name of 7 or 9 characters is logged and the old bytes stay, while
    // the other fields are still written.
    if (encoded.size() != stored) {
      LogLine(Format(
          warning, {static_cast<std::int64_t>(encoded.size()), static_cast<std::int64_t>(stored)}));
      return;
    }
    put(lengthOffset, static_cast<std::int64_t>(stored));
    for (std::size_t i = 0; i < encoded.size(); ++i) put(from + i, encoded[i]);
  };

  put(5, player.Number);
  writeName(player.SurName, 6, 8, f.n,
            "Warning: New surname length (%d) differs from original (%d). This may cause issues.");
  writeName(
      player.FullName, f.fullNameDigits(), f.fullName(), f.a,
      "Warning: New full name length (%d) differs from original (%d). This may cause issues.");
  put(f.position(), player.Position);
  const std::string* roles[] = {&player.Role1, &player.Role2, &player.Role3,
                                &player.Role4, &player.Role5, &player.Role6};
  for (int i = 0; i < 6; ++i) putCode(f.role(i), models::PlayerTypes, *roles[i]);
  putCode(f.nationality(), models::Nations, player.Nationality);
  putCode(f.skin(), models::SkinType, player.SkinColor);
  putCode(f.hair(), models::HairType, player.HairColor);
  putCode(f.playerType(), models::Positions, player.PlayerType);
  put(f.day(), player.DayOfBirth);
  put(f.month(), player.MonthOfBirth);
  // Writes both bytes of the year or neither, as ParseInto reads them only as a pair.
  if (len > f.year() + 1) {
    const auto year = EncodeBirthYearToBytes(player.Year1OfBirth);
    put(f.year(), year[0]);
    put(f.year() + 1, year[1]);
  }
  put(f.height(), player.Height);
  put(f.weight(), player.Weight);
  putCode(f.nationOfBirth(), models::Nations, player.NationOfBirth);

  // The same threshold as in ParseInto; a shorter record has no end part to write.
  if (len >= kEndPartMinLength) {
    std::size_t at = len - 18;
    for (const std::int64_t* field : Ratings(player)) put(at++, *field);
    putCode(len - 8, models::FootPreference, player.PreferredFoot);
    at = len - 7;
    for (const std::int64_t* field : SetPieces(player)) put(at++, *field);
  }
  return out;
}

// Works on a fresh read of the file, so changes made to other records since loading are kept. All
// checks come before WriteFileAtomic, so a refused edit leaves the file untouched.
Status UpdatePlayerInFile(const std::string& originalFilePath, const Player& player) {
  auto file = ReadWholeFile(originalFilePath);
  if (!file) return Errorf("error reading original file: %v", {file.error()});
  auto begin = DecodeHex(player.Begin);
  if (!begin) return Errorf("error decoding Begin hex string: %v", {begin.error()});
  auto id = DecodeHex(player.Id);
  if (!id) return Errorf("error decoding Id hex string: %v", {id.error()});
  // Begin and Id stand next to each other at the front of a record, so a match of the joined key
  // is the record's start.
  Bytes key = *begin;
  key.insert(key.end(), id->begin(), id->end());

  auto start = FindRecord(*file, key, player);
  if (!start) return start.error();

  const Bytes record = CreatePlayerBytes(player);
  // Guards the records behind this one: another length would overwrite the next record's start or
  // leave old bytes in between.
  if (record.size() != player.RawData.size()) {
    return Errorf("updated player data length (%d) differs from original (%d)",
                  {static_cast<std::int64_t>(record.size()),
                   static_cast<std::int64_t>(player.RawData.size())});
  }
  // A marker anywhere but at the start would cut the record in two on the next load.
  for (std::size_t i = 1; i + 3 <= record.size(); ++i) {
    // Neighbouring fields can spell a marker together: a height of 188 (BC), a weight of 2 and a
    // birth nation with code 0 are adjacent and give BC 02 00.
    if (IsMarkerAt(record, i)) {
      return Errorf(
          "the new values of player with Begin=%s and Id=%s would put a record marker at byte %d "
          "of its record, which would split it on the next load; nothing was saved",
          {std::string_view(player.Begin), std::string_view(player.Id),
           static_cast<std::int64_t>(i)});
    }
  }

  Bytes updated = std::move(*file);
  // Keeps the copy inside the file if it now ends before the record would. The subtraction cannot
  // wrap, since FindRecord matched the key within the file.
  const std::size_t count = std::min(record.size(), updated.size() - *start);
  std::copy_n(record.begin(), count, updated.begin() + static_cast<std::ptrdiff_t>(*start));
  if (auto err = WriteFileAtomic(originalFilePath, updated)) {
    return Errorf("error writing updated file: %v", {*err});
  }
  return std::nullopt;
}

}  // namespace functions
