#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace models {

// The character set of encoded names: one Unicode code point per stored byte.
extern const std::array<char32_t, 256> CharMap;
// CharMap entries already encoded as UTF-8, for fast decoding.
extern const std::array<std::string, 256> CharMapUtf8;
// The character of a Windows-1252 byte; the five bytes it leaves undefined stand for the code
// points of the same number.
char32_t Windows1252Char(std::uint8_t byte);
// The byte that stands for `ch`, preferring the byte the XOR rule gives; nothing if none does.
std::optional<std::uint8_t> SearchCharMap(char32_t ch);

}  // namespace models
