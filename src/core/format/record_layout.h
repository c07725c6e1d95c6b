#pragma once

// Where things are in a database file: the header and the record markers. Where each field lies
// in a record is in fields.def.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "format/namespace.h"

namespace golvara::format {

inline constexpr std::string_view kHeader = "DMFIv1.0";
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::uint8_t kStartMarker[3] = {0xBC, 0x02, 0x00};
inline constexpr std::uint8_t kAlternateMarker[3] = {0xBC, 0x02, 0x01};
// Candidates shorter than this are not player records.
inline constexpr std::size_t kMinRecordSize = 50;

namespace layout {

// The end part (the fields placed from the record's end, see fields.def) is read and written
// only in records at least this long.
inline constexpr std::size_t kEndPartMinLength = 31;

// True when a record marker of either kind starts at `data[i]`.
inline bool IsMarkerAt(std::span<const std::uint8_t> data, std::size_t i) {
  return i + 3 <= data.size() && data[i] == 0xBC && data[i + 1] == 0x02 &&
         (data[i + 2] == 0x00 || data[i + 2] == 0x01);
}

// The offset of the first marker at or after `from`, or `data.size()` when there is none.
inline std::size_t NextMarker(std::span<const std::uint8_t> data, std::size_t from) {
  const std::uint8_t* const base = data.data();
  const std::size_t size = data.size();
  std::size_t i = from;
  while (size >= 3 && i + 3 <= size) {
    const void* hit = std::memchr(base + i, 0xBC, size - 2 - i);
    if (hit == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
    if (base[i + 1] == 0x02 && (base[i + 2] == 0x00 || base[i + 2] == 0x01)) return i;
    ++i;
  }
  return size;
}

}  // namespace layout

}  // namespace golvara::format
