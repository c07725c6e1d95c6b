#pragma once

#include <cstddef>
#include <string_view>

#include "format/namespace.h"
#include "sys/bytes.h"
#include "sys/error.h"

namespace golvara::format {

// The value of one hexadecimal digit in either case, or -1 for any other character.
int HexDigitValue(char c);

// Whether `text` is exactly `digits` hexadecimal digits, in either case.
bool IsHexText(std::string_view text, std::size_t digits);

// The bytes `text` spells, two digits a byte in either case. Errors read as Go's encoding/hex
// gives them ("encoding/hex: invalid byte: U+0047 'G'", "encoding/hex: odd length hex string").
Result<models::Bytes> DecodeHex(std::string_view text);

}  // namespace golvara::format
