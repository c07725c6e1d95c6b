/*
 * Converts between UTF-8 bytes and code points. DecodeUtf8 walks the text by the length each
 * DecodeUtf8Step returns, and both encoders go through WriteUtf8. Malformed input is no error: it
 * yields U+FFFD and a step of one byte, so the loop moves on and picks up again at the next byte.
 */
#include "format/utf8.h"

namespace golvara::format {

// Reads the first byte unconditionally, so `in` must lie before `end`.
Utf8Step DecodeUtf8Step(const char* in, const char* end) {
  const auto lead = static_cast<unsigned char>(*in);
  if (lead < 0x80) return {lead, 1};
  std::size_t extra = 0;
  char32_t cp = 0;
  // The smallest code point that needs this many bytes. C0 80 decodes to 0, below 0x80, and is
  // refused as overlong.
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1Fu;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0Fu;
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07u;
    least = 0x10000;
  } else {
    return {U'\uFFFD', 1};
  }
  if (static_cast<std::size_t>(end - in) <= extra) return {U'\uFFFD', 1};
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(in[k]);
    if ((next & 0xC0) != 0x80) return {U'\uFFFD', 1};
    cp = (cp << 6) | (next & 0x3Fu);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {U'\uFFFD', 1};
  return {cp, extra + 1};
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  // Enough for any text, as each code point consumes at least one byte.
  out.reserve(text.size());
  const char* in = text.data();
  const char* const end = in + text.size();
  while (in < end) {
    const Utf8Step step = DecodeUtf8Step(in, end);
    out += step.codePoint;
    in += step.length;
  }
  return out;
}

// Does not check for surrogates or the upper limit. U+20AC becomes E2 82 AC.
char* WriteUtf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  char buffer[4];
  out.append(buffer, static_cast<std::size_t>(WriteUtf8(buffer, cp) - buffer));
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t cp : text) AppendUtf8(out, cp);
  return out;
}

}  // namespace golvara::format
