#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "format/player.h"
#include "sys/error.h"

namespace functions {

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

// Rewrites the player's record in the file at `originalFilePath` with CreatePlayerBytes,
// in place and at the same length, through WriteFileAtomic. Only the record the player was
// loaded from is written (see Player::Offset); an edit that would put a record marker inside
// the record is refused. Nothing is written on any error.
Status UpdatePlayerInFile(const std::string& originalFilePath, const models::Player& player);

namespace detail {
// The five-byte key of a player (its Begin and Id decoded from hex), with the messages of
// UpdatePlayerInFile for texts that are not hex.
Result<models::Bytes> PlayerKey(const models::Player& player);
// Where the record to rewrite starts in `file`: the occurrence of `key` at the player's
// loaded offset, else its only occurrence; the not-found and ambiguous messages otherwise.
Result<std::size_t> FindRecord(std::span<const std::uint8_t> file,
                               std::span<const std::uint8_t> key, const models::Player& player);
// Refuses new record bytes of another length than the stored ones, or with a marker inside.
Status CheckNewRecord(const models::Player& player, std::span<const std::uint8_t> record);
// Refuses an edit that would not be stored where the record can hold it: a field whose place
// lies outside the record, an edited name whose stored bytes run past the first part into
// the ratings at the record's end or past the record, or an edited name longer than its
// stored length.
Status CheckEditFits(const models::Player& player);
// The message for a record that the file no longer holds as it was loaded.
Error ChangedOnDiskError(const models::Player& player);

// What UpdatePlayerInFile wrote: where the record starts in the file and its new bytes.
struct WrittenRecord {
  std::size_t start = 0;
  models::Bytes bytes;
};
// UpdatePlayerInFile, reporting what it wrote. With `expected` given, the file must still hold
// exactly those bytes where the record starts, or nothing is written.
Result<WrittenRecord> RewriteRecord(const std::string& path, const models::Player& player,
                                    const std::optional<std::span<const std::uint8_t>>& expected);
}  // namespace detail

}  // namespace functions
