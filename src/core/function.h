#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/model.h"

namespace functions {

inline constexpr std::string_view kHeader = "DMFIv1.0";
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::uint8_t kStartMarker[3] = {0xBC, 0x02, 0x00};
inline constexpr std::uint8_t kAlternateMarker[3] = {0xBC, 0x02, 0x01};
// Candidates shorter than this are not player records.
inline constexpr std::size_t kMinRecordSize = 50;

// True when `file` holds at least 8 bytes and starts with "DMFIv1.0" exactly.
bool HasValidHeader(std::span<const std::uint8_t> file);

// Every offset at which `pattern` occurs in `data`, ascending, overlapping matches included.
std::vector<std::size_t> FindAllIndices(std::span<const std::uint8_t> data,
                                        std::span<const std::uint8_t> pattern);

// The players of a database image (the file's bytes after the header). Never fails. The
// players' RawData share one copy of `data`; Offset is the record's offset in the file, that
// is 8 plus its offset in `data`.
std::vector<models::Player> ExtractPlayers(std::span<const std::uint8_t> data);

// The players of a whole database file (header included, already tested). RawData views into
// `file` without copying; Offset is the record's offset in `file`.
std::vector<models::Player> ExtractPlayersFromFile(std::shared_ptr<const models::Bytes> file);

// Each byte through CharMap, then leading and trailing spaces removed.
std::string decodePlayerName(std::span<const std::uint8_t> name);

// first + 256 * second.
std::int64_t DecodeBirthYearFromBytes(std::uint8_t first, std::uint8_t second);

// Upper-case hex, two digits per byte, no separator.
std::string HexUpper(std::span<const std::uint8_t> bytes);

// The record bytes for `player`, built over a copy of its RawData; same length as RawData.
// A name equal to the name decoded from RawData keeps its stored bytes.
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

// Decodes UTF-8 into code points; invalid sequences give U+FFFD (which CharMap does not hold).
std::u32string DecodeUtf8(std::string_view text);
// Encodes code points as UTF-8.
std::string EncodeUtf8(std::u32string_view text);

namespace detail {
// Decodes one record (marker to record end). Offset is left at -1.
models::Player parsePlayerData(models::RawBytes record);
}  // namespace detail

}  // namespace functions
