#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "format/namespace.h"

namespace golvara::format {

// The one UTF-8 codec of the program.

// The code point starting at `in` (before `end`) and how many bytes it takes. A malformed,
// overlong or surrogate sequence gives U+FFFD for its first byte alone.
struct Utf8Step {
  char32_t codePoint;
  std::size_t length;
};
Utf8Step DecodeUtf8Step(const char* in, const char* end);

// Decodes UTF-8 into code points; invalid sequences give U+FFFD (which CharMap does not hold).
std::u32string DecodeUtf8(std::string_view text);

// Encodes code points as UTF-8.
std::string EncodeUtf8(std::u32string_view text);

// Writes `cp` as UTF-8 at `out` (room for four bytes) and returns the end.
char* WriteUtf8(char* out, char32_t cp);

// Appends `cp` as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace golvara::format
