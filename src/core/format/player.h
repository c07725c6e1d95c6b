#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sys/bytes.h"

namespace models {

// Read-only bytes of one record. Either a view into a shared file image (what the reader
// produces, so a million players do not mean a million small allocations) or an owned copy.
// Copying a RawBytes never copies the bytes.
class RawBytes final {
 public:
  RawBytes() = default;
  // Owns a copy of `bytes`.
  explicit RawBytes(std::span<const std::uint8_t> bytes);
  // Views `size` bytes of `image` from `offset`; the image stays alive as long as any view.
  RawBytes(std::shared_ptr<const Bytes> image, std::size_t offset, std::size_t size);

  const std::uint8_t* data() const { return image_ ? image_->data() + offset_ : nullptr; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size_; }
  std::uint8_t operator[](std::size_t i) const { return data()[i]; }
  std::span<const std::uint8_t> span() const { return {data(), size_}; }
  // A copy of the bytes, to edit.
  Bytes ToBytes() const { return Bytes(begin(), end()); }

  friend bool operator==(const RawBytes& a, const RawBytes& b);

 private:
  std::shared_ptr<const Bytes> image_;
  std::size_t offset_ = 0;
  std::size_t size_ = 0;
};

// One decoded player record. Field order is the record's own order; CSV columns, the
// command-line `show` output and the editor form all follow it.
struct Player {
  std::string Begin;  // marker bytes as upper-case hex: BC0200 or BC0201
  std::string Id;     // record bytes 3 and 4 as upper-case hex
  std::int64_t Number = 0;
  std::int64_t SurNameDigits = 0;
  std::string SurName;
  std::int64_t FullNameDigits = 0;
  std::string FullName;
  std::int64_t Position = 0;
  std::string Role1;
  std::string Role2;
  std::string Role3;
  std::string Role4;
  std::string Role5;
  std::string Role6;
  std::string Nationality;
  std::string SkinColor;
  std::string HairColor;
  std::string PlayerType;
  std::int64_t DayOfBirth = 0;
  std::int64_t MonthOfBirth = 0;
  std::int64_t Year1OfBirth = 0;
  std::int64_t Height = 0;
  std::int64_t Weight = 0;
  std::string NationOfBirth;
  std::int64_t Speed = 0;
  std::int64_t Stamina = 0;
  std::int64_t Aggression = 0;
  std::int64_t Quality = 0;
  std::int64_t Finishing = 0;
  std::int64_t Dribbling = 0;
  std::int64_t Passing = 0;
  std::int64_t Shooting = 0;
  std::int64_t Tackling = 0;
  std::int64_t Handling = 0;
  std::string PreferredFoot;
  std::int64_t Penalties = 0;
  std::int64_t LeftCorner = 0;
  std::int64_t RightCorner = 0;
  std::int64_t LeftFreeKick = 0;
  std::int64_t RightFreeKick = 0;
  RawBytes RawData;  // the record as loaded; never modified
  // Where the record's marker stood in the file it was loaded from (header included), or -1.
  // The update uses it to write back into this very record when an Id occurs more than once.
  std::int64_t Offset = -1;
};

struct TeamPlayer {
  std::string Pointer;
  std::uint8_t Status = 0;
  bool IsFirst = false;
};

struct Team {
  std::int64_t Offset = 0;
  std::string Name;
  std::vector<TeamPlayer> Players;
  Bytes RawData;
  std::int64_t PlayerCount = 0;
};

// Declared for the team editor to come; nothing fills it yet.
extern std::vector<Team> teams;

}  // namespace models
