#pragma once

// Synthetic player databases for tests, benchmarks and the sample file. The records are laid
// out here byte by byte from the record layout, without the core's reader or encoder, so that
// comparing the core's extraction with `Database::expected` checks two separate readings of
// the format against each other. Every name is invented from syllables.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/model.h"

namespace testgen {

inline constexpr std::string_view kHeader = "DMFIv1.0";
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::array<std::uint8_t, 3> kStartMarker = {0xBC, 0x02, 0x00};
inline constexpr std::array<std::uint8_t, 3> kAlternateMarker = {0xBC, 0x02, 0x01};
// Candidates shorter than this are not player records.
inline constexpr std::size_t kMinRecordSize = 50;
// Fixed bytes around the names: 29 before the middle part (plus the names), 18 after it.
inline constexpr std::size_t kFirstPartFixed = 29;
inline constexpr std::size_t kEndPartSize = 18;

// splitmix64: the same sequence for a seed on every platform and library version.
class Rng final {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  // The next 64 random bits.
  std::uint64_t Next();
  // A number in [lo, hi], both included.
  std::uint64_t Between(std::uint64_t lo, std::uint64_t hi);
  // A random byte.
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Next() >> 56); }
  // True with a probability of `percent` in 100.
  bool Percent(unsigned percent) { return Next() % 100 < percent; }

 private:
  std::uint64_t state_;
};

// Every stored byte of one record. The length bytes at 6 and 8+n are the sizes of `surname`
// and `fullName`.
struct RecordSpec {
  bool alternate = false;  // BC 02 01 instead of BC 02 00
  std::array<std::uint8_t, 2> id{};
  std::uint8_t number = 0;
  models::Bytes surname;   // encoded, one byte per character
  models::Bytes fullName;  // encoded; empty makes the full-name length 0
  std::uint8_t position = 0;
  std::array<std::uint8_t, 6> roles{};
  std::uint8_t nationality = 36;
  std::uint8_t skin = 1;
  std::uint8_t hair = 1;
  std::uint8_t playerType = 0;
  std::uint8_t day = 1;
  std::uint8_t month = 1;
  std::uint16_t year = 1980;
  std::uint8_t height = 180;
  std::uint8_t weight = 75;
  std::uint8_t nationOfBirth = 36;
  models::Bytes middle;  // the uninterpreted bytes between the first part and the end part
  std::array<std::uint8_t, 10> skills{};  // Speed .. Handling
  std::uint8_t foot = 0;
  std::array<std::uint8_t, 5> setPieces{};  // Penalties .. RightFreeKick
  std::array<std::uint8_t, 3> spare{};      // the uninterpreted bytes 7, 9+n and 11+n+a
  std::array<std::uint8_t, 2> tail{};       // the last two bytes
  // Forces the record length. `middle` is then ignored, first-part bytes at or past the length
  // are dropped, and where the end part overlaps the first part the end part is written last.
  std::optional<std::size_t> length;
};

// The record bytes for `spec`: 47 + n + a + middle bytes, or `spec.length`.
models::Bytes BuildRecord(const RecordSpec& spec);

// "DMFIv1.0" followed by `image`.
models::Bytes WithHeader(std::span<const std::uint8_t> image);

// The encoded bytes of a UTF-8 name, one per code point: for each character the byte that the
// CharMap rule (Windows-1252 byte XOR 0x61) gives, or another byte that CharMap maps to it.
// Nothing when a character has no byte or the text is not valid UTF-8.
std::optional<models::Bytes> EncodeName(std::string_view utf8);

// This generator's own reading of one record (marker to record end), field by field as the
// record layout describes it. RawData is left empty and Offset at -1.
models::Player ReadRecord(std::span<const std::uint8_t> record);

// Every offset of either marker in `data`, ascending.
std::vector<std::size_t> FindMarkers(std::span<const std::uint8_t> data);

struct Options {
  std::uint64_t seed = 1;
  std::size_t players = 100;             // player records laid out (awkward ones included)
  bool alternateMarkers = true;          // about one record in ten starts with BC 02 01
  bool unknownCodes = false;             // code bytes that no table holds
  bool zeroFullNameLength = false;       // extra 50+ byte candidates with a full-name length 0
  bool borderlineSizes = false;          // extra 49-byte candidates and 50-byte records
  bool paddedNames = false;              // names stored with space bytes 0x41/0x1E/0xC1 around
  bool overlappingShortRecords = false;  // 50..60 bytes, long names: first and end part overlap
  bool duplicateIds = false;             // records repeating an earlier record's marker and Id
  bool markerInsideRecord = false;       // a marker sequence in a record's middle part
  // Some names that a spreadsheet would read as a number, a date, a truth value or a formula,
  // or that hold a separator (`0012`, `3/4`, `=1+2`, `Rossi; Bianchi`).
  bool sheetNames = false;
  // The Ids of the first records, in order; the others are drawn as usual, never one of these.
  std::vector<std::array<std::uint8_t, 2>> firstIds{};
  bool computeExpected = true;  // false leaves `expected` empty (large benchmarks)

  // Every awkward option on.
  static Options Awkward(std::uint64_t seed, std::size_t players);
};

// What an awkward instance is; recorded so tests can look at its bytes.
enum class Feature {
  kJunk,  // a candidate of under 50 bytes with no player in it
  kUnknownCodes,
  kZeroFullName,
  kBorderline49,
  kBorderline50,
  kPaddedName,
  kOverlapping,
  kDuplicateId,   // `inner` is the offset of the earlier record it repeats
  kMarkerInside,  // `inner` is the offset of the marker inside it
};

struct Placement {
  Feature feature;
  std::size_t offset;     // file offset of the item's first marker
  std::size_t length;     // bytes the item occupies in the file
  std::size_t inner = 0;  // see Feature
};

struct Database {
  models::Bytes bytes;  // the whole file, header included
  // Exactly what the reader returns for the image: start-marker players by ascending offset,
  // then alternate-marker players. Offset is the file offset; RawData holds a copy of the
  // record's bytes.
  std::vector<models::Player> expected;
  std::vector<std::size_t> markerOffsets;  // file offsets of every marker laid out, ascending
  std::vector<Placement> placements;       // every awkward instance, in file order

  // The database image: the file's bytes after the header.
  std::span<const std::uint8_t> Image() const {
    return std::span<const std::uint8_t>(bytes).subspan(kHeaderSize);
  }
};

// A database for `options`; the same options always give the same bytes.
Database Generate(const Options& options);

// The players a reader must return for `file` (header included) whose markers stand exactly at
// `markerOffsets` (ascending file offsets), read with ReadRecord.
std::vector<models::Player> ExpectedPlayers(std::span<const std::uint8_t> file,
                                            std::span<const std::size_t> markerOffsets);

// Writes `bytes` to `path` through a temporary file renamed over it; on failure `path` is
// left as it was and `error` (if given) says why.
bool WriteDatabase(const std::string& path, std::span<const std::uint8_t> bytes,
                   std::string* error = nullptr);

// One line per field of `want` that `got` does not match, as "Field: want X, got Y". RawData
// is compared only when `want` has some.
std::vector<std::string> DiffPlayers(const models::Player& want, const models::Player& got);

}  // namespace testgen
