// The record layout, written and read byte by byte on the generator's own: laying out the bytes
// a RecordSpec describes, and this generator's reading of records and files, kept apart from the
// core's reader so that the two check each other.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "format/code_tables.h"
#include "format/player.h"
#include "gen/generator.h"
#include "gen/generator_detail.h"

namespace testgen {

namespace {

using detail::DecodeName;
using detail::Hex;
using detail::U8;
using models::Bytes;

// Turns a RecordSpec into record bytes and decodes such bytes back into models::Player, with the
// offsets spelled out in both directions. The first part is addressed from the record's start and
// shifts with the two name lengths, while the end part is addressed back from the last byte, so
// the middle between them may have any size. FindMarkers yields the offsets at which
// ExpectedPlayers cuts a file, and each piece that is long enough goes through ReadRecord. A code
// byte missing from its table becomes models::kUnknownCode.
std::string CodeName(const models::CodeTable& table, std::uint8_t code) {
  const std::string* name = table.Lookup(code);
  return name ? *name : std::string(models::kUnknownCode);
}

}  // namespace

namespace detail {

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

}  // namespace detail

Bytes BuildRecord(const RecordSpec& s) {
  const std::size_t n = s.surname.size();
  const std::size_t a = s.fullName.size();
  const std::size_t b = n + a;
  const std::size_t natural = kFirstPartFixed + b + s.middle.size() + kEndPartSize;
  const std::size_t length = s.length.value_or(natural);
  Bytes r(length, 0);
  // Drops writes past the end, so a spec whose forced length is shorter than its first part gives
  // a truncated record instead of an out-of-bounds write.
  auto put = [&](std::size_t at, std::uint8_t v) {
    if (at < length) r[at] = v;
  };
  const auto& marker = s.alternate ? kAlternateMarker : kStartMarker;
  for (std::size_t k = 0; k < 3; ++k) put(k, marker[k]);
  put(3, s.id[0]);
  put(4, s.id[1]);
  put(5, s.number);
  put(6, U8(n));
  put(7, s.spare[0]);
  for (std::size_t k = 0; k < n; ++k) put(8 + k, s.surname[k]);
  put(8 + n, U8(a));
  put(9 + n, s.spare[1]);
  for (std::size_t k = 0; k < a; ++k) put(10 + n + k, s.fullName[k]);
  put(10 + b, s.position);
  put(11 + b, s.spare[2]);
  for (std::size_t k = 0; k < 6; ++k) put(12 + b + k, s.roles[k]);
  put(18 + b, s.nationality);
  put(19 + b, s.skin);
  put(20 + b, s.hair);
  put(21 + b, s.playerType);
  put(22 + b, s.day);
  put(23 + b, s.month);
  // The year is stored low byte first: 1975 is 0x07B7, so B7 comes before 07, and ReadRecord
  // rebuilds it as 183 + 256 * 7.
  put(24 + b, U8(s.year & 0xFF));
  put(25 + b, U8(s.year >> 8));
  put(26 + b, s.height);
  put(27 + b, s.weight);
  put(28 + b, s.nationOfBirth);
  // With a forced length the middle is left out, since it might not fit, and bytes that neither
  // part covers stay zero.
  if (!s.length) {
    std::copy(s.middle.begin(), s.middle.end(), r.begin() + static_cast<std::ptrdiff_t>(29 + b));
  }
  // The end part is placed from the record's end and, in a short record, over the first part.
  if (length > 30) {
    // These writes bypass put, so they rely on the length test above to keep this subtraction from
    // wrapping.
    const std::size_t e = length - kEndPartSize;
    for (std::size_t k = 0; k < 10; ++k) r[e + k] = s.skills[k];
    r[e + 10] = s.foot;
    for (std::size_t k = 0; k < 5; ++k) r[e + 11 + k] = s.setPieces[k];
    r[length - 2] = s.tail[0];
    r[length - 1] = s.tail[1];
  }
  return r;
}

Bytes WithHeader(std::span<const std::uint8_t> image) {
  Bytes out(kHeaderSize + image.size());
  std::copy(kHeader.begin(), kHeader.end(), out.begin());
  std::copy(image.begin(), image.end(), out.begin() + kHeaderSize);
  return out;
}

models::Player ReadRecord(std::span<const std::uint8_t> r) {
  models::Player p;
  const std::size_t length = r.size();
  // A field that does not fit is skipped and keeps the value a new models::Player starts with.
  auto fits = [&](std::size_t at, std::size_t size) { return at + size <= length; };
  auto code = [&](std::size_t at, const models::CodeTable& table, std::string& field) {
    if (fits(at, 1)) field = CodeName(table, r[at]);
  };
  auto number = [&](std::size_t at, std::int64_t& field) {
    if (fits(at, 1)) field = r[at];
  };
  if (fits(0, 3)) p.Begin = Hex(r.first(3));
  if (fits(3, 2)) p.Id = Hex(r.subspan(3, 2));
  number(5, p.Number);
  std::size_t n = 0;
  if (fits(6, 1)) n = r[6];
  // The declared length is kept even when the name itself does not fit, and later offsets still
  // build on it. With a length byte of 200 in a 60-byte record, a stays 0 and the rest of the
  // first part is skipped, yet the end part is still read.
  p.SurNameDigits = static_cast<std::int64_t>(n);
  if (fits(8, n)) p.SurName = DecodeName(r.subspan(8, n));
  std::size_t a = 0;
  if (fits(8 + n, 1)) a = r[8 + n];
  p.FullNameDigits = static_cast<std::int64_t>(a);
  if (fits(10 + n, a)) p.FullName = DecodeName(r.subspan(10 + n, a));
  const std::size_t b = n + a;
  number(10 + b, p.Position);
  std::string* roles[] = {&p.Role1, &p.Role2, &p.Role3, &p.Role4, &p.Role5, &p.Role6};
  for (std::size_t k = 0; k < 6; ++k) code(12 + b + k, models::PlayerTypes, *roles[k]);
  code(18 + b, models::Nations, p.Nationality);
  code(19 + b, models::SkinType, p.SkinColor);
  code(20 + b, models::HairType, p.HairColor);
  code(21 + b, models::Positions, p.PlayerType);
  number(22 + b, p.DayOfBirth);
  number(23 + b, p.MonthOfBirth);
  if (fits(24 + b, 2)) p.Year1OfBirth = r[24 + b] + 256 * r[25 + b];
  number(26 + b, p.Height);
  number(27 + b, p.Weight);
  code(28 + b, models::Nations, p.NationOfBirth);
  // Uses the same limit as BuildRecord: at 30 bytes or fewer, skills, foot and set pieces are left
  // unset.
  if (length > 30) {
    const std::size_t e = length - kEndPartSize;
    std::int64_t* skills[] = {&p.Speed,     &p.Stamina, &p.Aggression, &p.Quality,  &p.Finishing,
                              &p.Dribbling, &p.Passing, &p.Shooting,   &p.Tackling, &p.Handling};
    for (std::size_t k = 0; k < 10; ++k) *skills[k] = r[e + k];
    p.PreferredFoot = CodeName(models::FootPreference, r[e + 10]);
    std::int64_t* setPieces[] = {&p.Penalties, &p.LeftCorner, &p.RightCorner, &p.LeftFreeKick,
                                 &p.RightFreeKick};
    for (std::size_t k = 0; k < 5; ++k) *setPieces[k] = r[e + 11 + k];
  }
  return p;
}

std::vector<std::size_t> FindMarkers(std::span<const std::uint8_t> data) {
  std::vector<std::size_t> out;
  // Adding to i rather than subtracting from the size keeps inputs under three bytes from
  // wrapping. A match counts wherever it occurs, even among a record's field bytes.
  for (std::size_t i = 0; i + 3 <= data.size(); ++i) {
    if (data[i] == 0xBC && data[i + 1] == 0x02 && data[i + 2] <= 0x01) out.push_back(i);
  }
  return out;
}

std::vector<models::Player> ExpectedPlayers(std::span<const std::uint8_t> file,
                                            std::span<const std::size_t> markerOffsets) {
  std::vector<models::Player> starts;
  std::vector<models::Player> alternates;
  for (std::size_t k = 0; k < markerOffsets.size(); ++k) {
    const std::size_t at = markerOffsets[k];
    // Offsets must be ascending and inside the file, or the unsigned subtraction below wraps.
    // Offsets 100 and 180 in a 300-byte file give records of 80 and 120 bytes.
    const std::size_t end = k + 1 < markerOffsets.size() ? markerOffsets[k + 1] : file.size();
    // A piece skipped here still ends the record before it, because its marker stays in the list.
    if (end - at < kMinRecordSize) continue;
    const auto record = file.subspan(at, end - at);
    models::Player p = ReadRecord(record);
    if (p.FullNameDigits == 0) continue;
    p.Offset = static_cast<std::int64_t>(at);
    p.RawData = models::RawBytes(record);
    (record[2] == 0x00 ? starts : alternates).push_back(std::move(p));
  }
  // Alternates follow all the start records, so the result is in file order only within each
  // group.
  starts.insert(starts.end(), std::make_move_iterator(alternates.begin()),
                std::make_move_iterator(alternates.end()));
  return starts;
}

}  // namespace testgen
