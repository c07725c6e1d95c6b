#include "ui/table/name_search.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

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
// the search index runs this over every name of the database.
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

NameSearchIndex::NameSearchIndex(const functions::PlayerNames& names) {
  // Lowered a block of names at a time, so that only a block needs the room of the worst
  // case; the separators stay as they are, and tell the players apart.
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  const std::string_view text = names.Text();
  names_.reserve(text.size());
  std::string room;
  for (std::size_t from = 0; from < text.size();) {
    // Blocks end after a separator, so no character is cut in two.
    std::size_t to = text.find(functions::kNameEnd, std::min(text.size(), from + kBlock) - 1);
    to = to == std::string_view::npos ? text.size() : to + 1;
    std::string_view block = text.substr(from, to - from);
    room.resize(std::max(room.size(), LowerRoom(block.size())));
    char* const begin = room.data();
    char* out = begin;
    // 0xFF decodes as one stray byte, so it is copied as it stands rather than run through
    // the decoder.
    while (!block.empty()) {
      const std::size_t cut = block.find(functions::kNameEnd);
      out = WriteSimpleLower(block.substr(0, cut), out);
      if (cut == std::string_view::npos) break;
      *out++ = functions::kNameEnd;
      block.remove_prefix(cut + 1);
    }
    names_.append(begin, static_cast<std::size_t>(out - begin));
    from = to;
  }
  names_.shrink_to_fit();
}

std::vector<std::uint32_t> NameSearchIndex::Matches(std::string_view searchText) const {
  // A database holds far fewer than 2^32 records (each takes 50 bytes or more). Each player's
  // part is surname, 0xFF, full name, 0xFF: the separators before a match tell its player.
  const std::string_view names(names_);
  const auto separators = [names](std::size_t from, std::size_t to) {
    return static_cast<std::size_t>(std::count(names.begin() + static_cast<std::ptrdiff_t>(from),
                                               names.begin() + static_cast<std::ptrdiff_t>(to),
                                               functions::kNameEnd));
  };
  std::vector<std::uint32_t> result;
  if (searchText.empty()) {
    result.resize(separators(0, names.size()) / 2);
    for (std::size_t i = 0; i < result.size(); ++i) result[i] = static_cast<std::uint32_t>(i);
    return result;
  }
  // Lower-cased text never holds 0xFF, so a match lies within one name.
  const std::string needle = SimpleLower(searchText);
  std::size_t counted = 0;  // the separators in names[0, scanned)
  std::size_t scanned = 0;
  std::size_t at = names.find(needle);
  while (at != std::string_view::npos) {
    counted += separators(scanned, at);
    const std::size_t player = counted / 2;
    result.push_back(static_cast<std::uint32_t>(player));
    // On to the end of the player's part: past its full name's separator.
    std::size_t end = names.find(functions::kNameEnd, at);
    if (counted % 2 == 0) end = names.find(functions::kNameEnd, end + 1);
    counted = 2 * (player + 1);
    scanned = end + 1;
    at = names.find(needle, scanned);
  }
  return result;
}

}  // namespace ui
