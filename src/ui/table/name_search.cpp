#include "ui/table/name_search.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "format/char_map.h"
#include "format/utf8.h"

namespace ui {

namespace {

char32_t SimpleLowerCodePoint(char32_t cp) {
  // QChar leaves characters with a multi-character full mapping alone; the simple mapping of
  // U+0130 (capital I with dot above) is a plain i.
  if (cp == 0x130) return U'i';
  return QChar::toLower(cp);
}

// Lower-case forms of the first code points, where every name character of the database
// lies; built once.
constexpr char32_t kTableSize = 0x2200;
const std::array<char32_t, kTableSize>& LowerTable() {
  static const std::array<char32_t, kTableSize> table = [] {
    std::array<char32_t, kTableSize> t{};
    for (char32_t cp = 0; cp < kTableSize; ++cp) t[cp] = SimpleLowerCodePoint(cp);
    return t;
  }();
  return table;
}

// Room WriteSimpleLower may need for `bytes` bytes of input: a stray byte becomes the
// three bytes of U+FFFD.
constexpr std::size_t LowerRoom(std::size_t bytes) {
  return 3 * bytes;
}

// Lower-cases a run of ASCII bytes eight at a time: sets bit 5 of every byte from 'A' to
// 'Z'. No byte below 0x80 carries into its neighbour when 0x3F or 0x25 is added. Stops at the
// first word holding a byte of 0x80 or more.
void LowerAsciiWords(const char*& in, const char* end, char*& out) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  while (end - in >= 8) {
    std::uint64_t word;
    std::memcpy(&word, in, 8);
    if ((word & kHigh) != 0) return;
    const std::uint64_t atLeastA = word + (0x80 - 'A') * kOnes;
    const std::uint64_t pastZ = word + (0x80 - 'Z' - 1) * kOnes;
    word |= ((atLeastA & ~pastZ) & kHigh) >> 2;
    std::memcpy(out, &word, 8);
    in += 8;
    out += 8;
  }
}

// Writes `utf8` lower-cased at `out` (LowerRoom(size) bytes available) and returns the end;
// the search runs this over every name of the database. With `kKeepSeparators` the bytes 0xFE
// and 0xFF, which never occur in UTF-8, are copied as they stand.
template <bool kKeepSeparators = false>
char* WriteSimpleLower(std::string_view utf8, char* out) {
  const auto& table = LowerTable();
  const char* in = utf8.data();
  const char* const end = in + utf8.size();
  while (in < end) {
    LowerAsciiWords(in, end, out);
    if (in == end) break;
    const auto lead = static_cast<unsigned char>(*in);
    if (lead < 0x80) {
      *out++ = (lead >= 'A' && lead <= 'Z') ? static_cast<char>(lead + ('a' - 'A'))
                                            : static_cast<char>(lead);
      ++in;
      continue;
    }
    if (kKeepSeparators && lead >= 0xFE) {
      *out++ = *in++;
      continue;
    }
    const functions::Utf8Step step = functions::DecodeUtf8Step(in, end);
    const char32_t cp = step.codePoint;
    out = functions::WriteUtf8(out, cp < kTableSize ? table[cp] : SimpleLowerCodePoint(cp));
    in += step.length;
  }
  return out;
}

}  // namespace

std::string SimpleLower(std::string_view utf8) {
  std::string out(LowerRoom(utf8.size()), '\0');
  out.resize(static_cast<std::size_t>(WriteSimpleLower(utf8, out.data()) - out.data()));
  return out;
}

namespace {

// Lower-cases the ASCII letters of `size` bytes at `in`, eight at a time, into `out`, and
// leaves every other byte as it is.
void LowerAsciiLetters(const char* in, std::size_t size, char* out) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, in + i, 8);
    // Each byte's low seven bits, put to the letter test of LowerAsciiWords; bytes of 0x80
    // and more are left out by their own high bit.
    const std::uint64_t low = word & ~kHigh;
    const std::uint64_t atLeastA = low + (0x80 - 'A') * kOnes;
    const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;
    word |= ((atLeastA & ~pastZ & ~word) & kHigh) >> 2;
    std::memcpy(out + i, &word, 8);
  }
  for (; i < size; ++i) {
    const char c = in[i];
    out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  }
}

// Whether a text of plain ASCII is found in the lower-cased names exactly where it is found in
// the names with only their ASCII letters lower-cased: true unless a character names can hold
// lower-cases to ASCII (as U+0130, capital I with dot above, does to "i").
bool AsciiLettersSuffice() {
  static const bool suffice = [] {
    for (const std::string& c : models::CharMapUtf8) {
      if (c.empty() || static_cast<unsigned char>(c[0]) < 0x80) continue;
      for (const char b : SimpleLower(c)) {
        if (static_cast<unsigned char>(b) < 0x80) return false;
      }
    }
    return true;
  }();
  return suffice;
}

// Appends to `result` the players of `names` (the lower-cased parts of players `first` on)
// where `needle` occurs.
void AppendMatches(std::string_view names, std::string_view needle, std::uint32_t first,
                   std::vector<std::uint32_t>& result) {
  // Lower-cased text never holds a separator, so a match lies within one name; the part ends
  // before it tell its player.
  std::size_t player = first;
  std::size_t scanned = 0;  // names[0, scanned) holds the parts of the players before `player`
  std::size_t at = names.find(needle);
  while (at != std::string_view::npos) {
    player += static_cast<std::size_t>(
        std::count(names.begin() + static_cast<std::ptrdiff_t>(scanned),
                   names.begin() + static_cast<std::ptrdiff_t>(at), functions::kNameEnd));
    result.push_back(static_cast<std::uint32_t>(player));
    // On past the end of the player's part.
    scanned = names.find(functions::kNameEnd, at) + 1;
    ++player;
    at = names.find(needle, scanned);
  }
}

}  // namespace

std::vector<std::uint32_t> NameSearchIndex::Matches(std::string_view searchText) const {
  // A database holds far fewer than 2^32 records (each takes 50 bytes or more).
  std::vector<std::uint32_t> result;
  if (names_ == nullptr) return result;
  const std::size_t count = names_->size();
  if (searchText.empty()) {
    result.resize(count);
    for (std::size_t i = 0; i < count; ++i) result[i] = static_cast<std::uint32_t>(i);
    return result;
  }
  const std::string needle = SimpleLower(searchText);
  // Most searches are plain letters: they need only the ASCII letters lower-cased, eight bytes
  // at a time, and the rest of each name left as it is.
  const bool asciiOnly = std::all_of(needle.begin(), needle.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
                         AsciiLettersSuffice();
  const std::string_view text = names_->Text();
  // A few thousand players at a time, so that the lower-cased block stays in the cache while
  // it is searched.
  constexpr std::size_t kBlockPlayers = 4096;
  std::string room;
  std::size_t from = 0;
  for (std::size_t first = 0; first < count; first += kBlockPlayers) {
    const std::size_t last = std::min(count, first + kBlockPlayers) - 1;
    const std::size_t to = names_->PartEnd(last);
    const std::string_view block = text.substr(from, to - from);
    room.resize(std::max(room.size(), LowerRoom(block.size())));
    const char* end = room.data() + block.size();
    if (asciiOnly) {
      LowerAsciiLetters(block.data(), block.size(), room.data());
    } else {
      // The separators stay where they were among the names, and tell the players apart.
      end = WriteSimpleLower<true>(block, room.data());
    }
    AppendMatches(std::string_view(room.data(), static_cast<std::size_t>(end - room.data())),
                  needle, static_cast<std::uint32_t>(first), result);
    from = to;
  }
  return result;
}

}  // namespace ui
