#pragma once

// Where things are in a database file and in one player record. The reader, the writer, the
// record index and the fuzzers all take their offsets from here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace functions {

inline constexpr std::string_view kHeader = "DMFIv1.0";
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::uint8_t kStartMarker[3] = {0xBC, 0x02, 0x00};
inline constexpr std::uint8_t kAlternateMarker[3] = {0xBC, 0x02, 0x01};
// Candidates shorter than this are not player records.
inline constexpr std::size_t kMinRecordSize = 50;

namespace layout {

// Offsets of the first part of a record, which depend on n (the surname length, byte 6) and
// a (the full-name length, byte 8+n).
struct FirstPart {
  std::size_t n;
  std::size_t a;
  static constexpr std::size_t id() { return 3; }
  static constexpr std::size_t number() { return 5; }
  static constexpr std::size_t surNameDigits() { return 6; }
  static constexpr std::size_t surName() { return 8; }
  std::size_t fullNameDigits() const { return 8 + n; }
  std::size_t fullName() const { return 10 + n; }
  std::size_t position() const { return 10 + n + a; }
  std::size_t role(std::size_t i) const { return 12 + n + a + i; }
  std::size_t nationality() const { return 18 + n + a; }
  std::size_t skin() const { return 19 + n + a; }
  std::size_t hair() const { return 20 + n + a; }
  std::size_t playerType() const { return 21 + n + a; }
  std::size_t day() const { return 22 + n + a; }
  std::size_t month() const { return 23 + n + a; }
  std::size_t year() const { return 24 + n + a; }
  std::size_t height() const { return 26 + n + a; }
  std::size_t weight() const { return 27 + n + a; }
  std::size_t nationOfBirth() const { return 28 + n + a; }
};

// The end part is read (and written) only in records at least this long.
inline constexpr std::size_t kEndPartMinLength = 31;
// The ten skill ratings start this many bytes before the record's end, the preferred foot
// and the five set-piece ratings follow.
inline constexpr std::size_t kSkillsFromEnd = 18;
inline constexpr std::size_t kFootFromEnd = 8;
inline constexpr std::size_t kSetPiecesFromEnd = 7;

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

// The ten skill ratings of a record, stored from L-18 on, and the five set-piece ratings
// from L-7 on, as member lists of `P` (a Player, const or not).
template <typename P>
auto Ratings(P& p) {
  return std::array{&p.Speed,     &p.Stamina, &p.Aggression, &p.Quality,  &p.Finishing,
                    &p.Dribbling, &p.Passing, &p.Shooting,   &p.Tackling, &p.Handling};
}

template <typename P>
auto SetPieces(P& p) {
  return std::array{&p.Penalties, &p.LeftCorner, &p.RightCorner, &p.LeftFreeKick, &p.RightFreeKick};
}

}  // namespace layout

}  // namespace functions
