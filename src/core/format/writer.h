#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "format/namespace.h"
#include "format/player.h"
#include "sys/error.h"

namespace golvara::format {

// The byte a name shorter than its stored length is padded with at its end: the space of the
// character table's rule, which the reader trims.
inline constexpr std::uint8_t kNamePadding = 0x41;

// The record bytes for `player`, built over a copy of its RawData; same length as RawData.
// A name equal to the name decoded from RawData keeps its stored bytes; an edited name shorter
// than the stored length is padded with kNamePadding, a longer one is not written (a warning
// goes to the log; CheckEditFits refuses it).
models::Bytes CreatePlayerBytes(const models::Player& player);

// One byte per code point of `name` (UTF-8), through getByteFromRune.
models::Bytes EncodePlayerName(std::string_view name);

// The CharMap byte for `ch`, or 0x00 when no byte stands for it.
std::uint8_t getByteFromRune(char32_t ch);

// The year's low 8 bits, then the next 8 bits.
std::array<std::uint8_t, 2> EncodeBirthYearToBytes(std::int64_t year);

namespace detail {
// Refuses new record bytes of another length than the stored ones, or with a marker inside.
Status CheckNewRecord(const models::Player& player, std::span<const std::uint8_t> record);
// Refuses an edit that would not be stored where the record can hold it: a field whose place
// lies outside the record, an edited name whose stored bytes run past the first part into
// the ratings at the record's end or past the record, or an edited name longer than its
// stored length.
Status CheckEditFits(const models::Player& player);
// Whether number fields alone can be edited in `record` by setting their own bytes: its first
// part and end part lie apart and every code byte comes back from its name, so CreatePlayerBytes
// changes no other byte and CheckEditFits has nothing to refuse.
bool NumbersWriteInPlace(std::span<const std::uint8_t> record);
// Whether CreatePlayerBytes of the player decoded from `record` gives `record` back byte for
// byte. Where the record's first part and end part lie apart, only a code byte whose name
// stands for another code can change, and that is all this looks at; other records are
// decoded and encoded.
bool ReencodesToItself(std::span<const std::uint8_t> record);
// The message for a record that the file no longer holds as it was loaded.
Error ChangedOnDiskError(const models::Player& player);

}  // namespace detail

}  // namespace golvara::format
