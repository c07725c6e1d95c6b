#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/namespace.h"
#include "format/player.h"
#include "format/record_layout.h"

namespace golvara::format {

// True when `file` holds at least 8 bytes and starts with "DMFIv1.0" exactly.
bool HasValidHeader(std::span<const std::uint8_t> file);

// Every offset at which `pattern` occurs in `data`, ascending, overlapping matches included.
std::vector<std::size_t> FindAllIndices(std::span<const std::uint8_t> data,
                                        std::span<const std::uint8_t> pattern);

// Each byte through CharMap, then leading and trailing spaces removed.
std::string decodePlayerName(std::span<const std::uint8_t> name);

// first + 256 * second.
std::int64_t DecodeBirthYearFromBytes(std::uint8_t first, std::uint8_t second);

// Upper-case hex, two digits per byte, no separator.
std::string HexUpper(std::span<const std::uint8_t> bytes);

namespace detail {
// decodePlayerName into `out`, reusing its storage.
void DecodeNameInto(std::string& out, std::span<const std::uint8_t> name);
// decodePlayerName appended to `out`.
void AppendDecodedName(std::string& out, std::span<const std::uint8_t> name);
// Whether `text` is what decodePlayerName gives for `name`, without building that text.
bool NameMatches(std::string_view text, std::span<const std::uint8_t> name);
// decodePlayerName written at `out`, which has room for four bytes per stored byte; returns
// the end of what was written.
char* DecodeNameTo(char* out, std::span<const std::uint8_t> name);
// The surname and full-name lengths of `record` when the decoder reads every field of it from
// the field's own place: the first part whole and the end part there, as in nearly every
// record. Nothing otherwise; such records go through DecodeRecordInto.
std::optional<std::pair<std::size_t, std::size_t>> WholeRecordNames(
    std::span<const std::uint8_t> record);
// Decodes one record (marker to record end). Offset is left at -1.
models::Player parsePlayerData(models::RawBytes record);
// Decodes one record into `p`, which must be a default Player or one this function filled
// before (its texts' storage is reused). Offset is left as it was.
void DecodeRecordInto(models::Player& p, models::RawBytes record);
}  // namespace detail

}  // namespace golvara::format
