#pragma once

// Pieces the generator's own files share; not for users of the generator, who include
// "gen/generator.h".

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gen/generator.h"

namespace testgen::detail {

// The low byte of `v`.
inline std::uint8_t U8(std::uint64_t v) {
  return static_cast<std::uint8_t>(v);
}

// Upper-case hexadecimal digits of `bytes`, two per byte, nothing between them.
std::string Hex(std::span<const std::uint8_t> bytes);

// ---------------------------------------------------------------------------------------------
// Invented names (names.cpp)

// One of the invented first names.
std::string_view RandomFirstName(Rng& rng);

// An invented surname: mostly Italian, some English, a few German.
std::string MakeSurname(Rng& rng);
// The `k`th of the names a spreadsheet would read as something else (they repeat).
std::string_view SheetBaitName(std::size_t k);

// EncodeName for a text the generator made itself; a character outside CharMap is a bug.
models::Bytes Encode(std::string_view text);

// The text of encoded name bytes as the record layout reads it: each byte through CharMap,
// spaces at either end left out.
std::string DecodeName(std::span<const std::uint8_t> bytes);

// ---------------------------------------------------------------------------------------------
// Random record content (random_records.cpp)

// Random bytes in which no marker can form.
models::Bytes FreeBytes(Rng& rng, std::size_t n);

// A plausible player with a random name; the middle part holds 0..120 bytes.
RecordSpec RandomSpec(Rng& rng, std::array<std::uint8_t, 2> id, bool alternate);

// Gives at least one code byte of `s` a value that its table does not hold.
void MakeCodesUnknown(Rng& rng, RecordSpec& s);

// `name` with 0..2 space bytes before and after it, at least one in all.
models::Bytes Pad(Rng& rng, const models::Bytes& name);

// One encoded capital letter.
models::Bytes OneLetter(Rng& rng);

}  // namespace testgen::detail
