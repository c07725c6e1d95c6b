#pragma once

#include <cstddef>
#include <string_view>

#include "sys/bytes.h"
#include "sys/error.h"

namespace functions {

// The value of one hex digit of either case, or -1 for any other character.
int HexDigitValue(char c);

// Whether `text` is exactly `digits` hex digits of either case.
bool IsHexText(std::string_view text, std::size_t digits);

// The bytes of a hex text of either case, two digits a byte, with the messages Go's
// encoding/hex gives for a bad character or an odd length.
Result<models::Bytes> DecodeHex(std::string_view text);

}  // namespace functions
