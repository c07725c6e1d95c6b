#include "format/char_map.h"

#include <string>
#include <unordered_map>

#include "format/utf8.h"

namespace models {

namespace {

// Windows-1252 for 0x80..0x9F; the five undefined positions stand for themselves.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t Cp1252(std::uint8_t x) {
  return (x >= 0x80 && x < 0xA0) ? kCp1252High[x - 0x80] : char32_t{x};
}

// The character the XOR rule alone gives for a stored byte.
constexpr char32_t RuleChar(std::uint8_t b) {
  return Cp1252(static_cast<std::uint8_t>(b ^ 0x61));
}

// Letters that stand for the control characters of bytes 0x60..0x7F (first letter of the
// control character's abbreviation).
constexpr char kControlLetters[33] = "SNESEEBAHBVLCFSSDDDDNDESECESGFUR";

std::array<char32_t, 256> BuildCharMap() {
  std::array<char32_t, 256> map{};
  for (unsigned b = 0; b < 256; ++b) map[b] = RuleChar(static_cast<std::uint8_t>(b));
  map[0x1E] = U' ';
  map[0xC1] = U' ';
  map[0xE3] = 0x2019;
  for (unsigned b = 0x60; b <= 0x7F; ++b) map[b] = static_cast<char32_t>(kControlLetters[b - 0x60]);
  return map;
}

std::array<std::string, 256> BuildCharMapUtf8(const std::array<char32_t, 256>& map) {
  std::array<std::string, 256> out;
  for (std::size_t b = 0; b < 256; ++b) functions::AppendUtf8(out[b], map[b]);
  return out;
}

}  // namespace

const std::array<char32_t, 256> CharMap = BuildCharMap();

char32_t Windows1252Char(std::uint8_t byte) {
  return Cp1252(byte);
}
const std::array<std::string, 256> CharMapUtf8 = BuildCharMapUtf8(CharMap);

std::optional<std::uint8_t> SearchCharMap(char32_t ch) {
  // Built on first use: character to byte, the rule's byte winning where several bytes share
  // a character.
  static const std::unordered_map<char32_t, std::uint8_t> reverse = [] {
    std::unordered_map<char32_t, std::uint8_t> m;
    for (unsigned b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      const char32_t c = CharMap[b];
      auto [it, inserted] = m.emplace(c, byte);
      if (!inserted && RuleChar(byte) == c) it->second = byte;
    }
    return m;
  }();
  auto it = reverse.find(ch);
  if (it == reverse.end()) return std::nullopt;
  return it->second;
}

}  // namespace models
