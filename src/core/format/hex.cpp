/*
 * Checks hexadecimal text and decodes it to bytes, with HexDigitValue classifying the characters
 * for both jobs. DecodeHex returns the complete bytes or an error, never a partial result.
 */
#include "format/hex.h"

#include "format/messages.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace golvara::format {

namespace {

Error InvalidHexByte(unsigned char c, bool quote) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "U+%04X", c);
  std::string what = buf;
  // Only printable ASCII is shown as a character; other bytes appear by number alone.
  if (quote && c >= 0x20 && c < 0x7F) what += std::string(" '") + static_cast<char>(c) + "'";
  return Errorf(msg::HexInvalidByte, {std::string_view(what)});
}

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsHexText(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return false;
  for (const char c : text) {
    if (HexDigitValue(c) < 0) return false;
  }
  return true;
}

Result<models::Bytes> DecodeHex(std::string_view text) {
  models::Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    for (std::size_t k = i; k < i + 2; ++k) {
      if (HexDigitValue(text[k]) < 0) {
        return InvalidHexByte(static_cast<unsigned char>(text[k]), true);
      }
    }
    // The first digit is the high half: "4F" gives 4*16 + 15 = 79.
    out.push_back(
        static_cast<std::uint8_t>(HexDigitValue(text[i]) * 16 + HexDigitValue(text[i + 1])));
  }
  // A bad last character takes precedence over the length: "abz" reports the z, "abc" the odd
  // length.
  if (text.size() % 2 != 0) {
    if (HexDigitValue(text.back()) < 0) {
      return InvalidHexByte(static_cast<unsigned char>(text.back()), false);
    }
    return Errorf(msg::HexOddLength);
  }
  return out;
}

}  // namespace golvara::format
