// The random content of single records: the random number source, plausible players, and the
// changes that make a record awkward (unknown codes, padded names, one-letter names).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/code_tables.h"
#include "gen/generator.h"
#include "gen/generator_detail.h"

namespace testgen {

std::uint64_t Rng::Next() {
  // Only this addition changes the state; the mixing below works on a copy. Overflow is intended,
  // as unsigned arithmetic wraps modulo 2^64.
  state_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t Rng::Between(std::uint64_t lo, std::uint64_t hi) {
  // Between(160, 200) has a span of 41, so the remainder is 0..40. `hi` must not be below `lo`,
  // and the span must not wrap to 0, which rules out the full 64-bit range.
  return lo + Next() % (hi - lo + 1);
}

namespace {

using detail::U8;
using models::Bytes;

Bytes SpaceBytes(Rng& rng, std::size_t n) {
  static constexpr std::uint8_t kSpaces[] = {0x41, 0x1E, 0xC1};
  Bytes b(n);
  // DecodeName strips these bytes again at either end of a name, so padding changes the stored
  // bytes but not the text.
  for (auto& x : b) x = kSpaces[rng.Between(0, 2)];
  return b;
}

bool IsLeap(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysIn(unsigned month, unsigned year) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must be 1..12, as it indexes the table after subtracting 1. February 1980 gives 29,
  // February 1981 gives 28.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The broad position that goes with a detailed role.
std::uint8_t PlayerTypeFor(std::uint8_t role) {
  switch (role) {
    case 1:
      return 0;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      return 1;
    case 7:
    case 8:
    case 10:
    case 11:
    case 15:
    case 18:
      return 2;
    default:
      // Of the roles 1..18 that RandomSpec draws, this takes 9, 12, 13, 14, 16 and 17.
      return 3;
  }
}

const std::vector<std::uint8_t>& NationCodes() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const std::vector<std::uint8_t> codes = [] {
    std::vector<std::uint8_t> c;
    for (const auto& e : models::Nations.Entries()) {
      if (e.code != 0) c.push_back(e.code);  // 0 is the placeholder "XXX"
    }
    // Sorting makes the index drawn in RandomNation independent of the order of the table's
    // entries.
    std::sort(c.begin(), c.end());
    return c;
  }();
  return codes;
}

std::uint8_t RandomNation(Rng& rng) {
  if (rng.Percent(45)) return 36;  // ITALIA
  const auto& codes = NationCodes();
  return codes[rng.Between(0, codes.size() - 1)];
}

// A code byte that `table` has no entry for; the first choice is the usual suspect.
std::uint8_t UnknownCode(Rng& rng, const models::CodeTable& table, std::uint8_t usual) {
  // The usual value is checked too, so if the table gains an entry for it, the random search below
  // takes over.
  if (rng.Percent(50) && table.Lookup(usual) == nullptr) return usual;
  // Ends only if at least one of the 256 byte values is absent from `table`.
  for (;;) {
    const std::uint8_t b = rng.Byte();
    if (table.Lookup(b) == nullptr) return b;
  }
}

}  // namespace

namespace detail {

// Random bytes in which no marker can form.
Bytes FreeBytes(Rng& rng, std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) {
    // After BC 02 a third byte of 00 or 01 would complete a marker, so it is redrawn until it is
    // neither. The check sees this block alone, not a sequence that runs across its edge.
    b[i] = rng.Byte();
    while (i >= 2 && b[i - 2] == 0xBC && b[i - 1] == 0x02 && b[i] <= 0x01) b[i] = rng.Byte();
  }
  return b;
}

// The order of the draws is part of the result: a draw added or moved here changes everything that
// follows for the same seed. `length` stays unset, so the size of `middle` decides the record's
// length.
RecordSpec RandomSpec(Rng& rng, std::array<std::uint8_t, 2> id, bool alternate) {
  RecordSpec s;
  s.alternate = alternate;
  s.id = id;
  s.number = U8(rng.Between(1, 99));
  const std::string surname = MakeSurname(rng);
  std::string full(RandomFirstName(rng));
  full += ' ';
  full += surname;
  s.surname = Encode(surname);
  s.fullName = Encode(full);
  s.position = U8(rng.Between(0, 40));
  s.roles[0] = U8(rng.Between(1, 18));
  s.roles[1] = rng.Percent(50) ? U8(rng.Between(1, 18)) : 0;
  for (std::size_t k = 2; k < 6; ++k) s.roles[k] = rng.Percent(15) ? U8(rng.Between(1, 18)) : 0;
  // Derived from the first role, so it must come after the roles are drawn.
  s.playerType = PlayerTypeFor(s.roles[0]);
  s.nationality = RandomNation(rng);
  s.nationOfBirth = rng.Percent(85) ? s.nationality : RandomNation(rng);
  s.skin = U8(rng.Percent(60) ? 1 : rng.Between(1, 4));
  s.hair = U8(rng.Between(1, 6));
  s.year = static_cast<std::uint16_t>(rng.Between(1960, 1985));
  s.month = U8(rng.Between(1, 12));
  // Year and month have to be set first, because they limit the day.
  s.day = U8(rng.Between(1, DaysIn(s.month, s.year)));
  s.height = U8(rng.Between(160, 200));
  s.weight = U8(rng.Between(60, 95));
  for (auto& r : s.skills) r = U8(rng.Between(20, 99));
  const auto foot = rng.Between(0, 99);
  // 0..69 gives 0, 70..94 gives 1 and 95..99 gives 2, so 70, 25 and 5 in 100.
  s.foot = U8(foot < 70 ? 0 : foot < 95 ? 1 : 2);
  for (auto& r : s.setPieces) r = U8(rng.Between(20, 99));
  for (auto& b : s.spare) b = rng.Byte();
  for (auto& b : s.tail) b = rng.Byte();
  s.middle = FreeBytes(rng, rng.Between(0, 120));
  return s;
}

void MakeCodesUnknown(Rng& rng, RecordSpec& s) {
  bool any = false;
  // One pass offers a change to twelve code bytes and may alter several. About one pass in 180
  // alters none, and then another follows.
  while (!any) {
    auto maybe = [&](unsigned percent, std::uint8_t& field, const models::CodeTable& table,
                     std::uint8_t usual) {
      if (!rng.Percent(percent)) return;
      field = UnknownCode(rng, table, usual);
      any = true;
    };
    for (auto& r : s.roles) maybe(30, r, models::PlayerTypes, 19);
    maybe(40, s.nationality, models::Nations, 98);
    maybe(40, s.skin, models::SkinType, 0);
    maybe(40, s.hair, models::HairType, 0);
    maybe(40, s.playerType, models::Positions, 4);
    maybe(40, s.nationOfBirth, models::Nations, 115);
    maybe(40, s.foot, models::FootPreference, 3);
  }
}

Bytes Pad(Rng& rng, const Bytes& name) {
  Bytes out = SpaceBytes(rng, rng.Between(0, 2));
  out.insert(out.end(), name.begin(), name.end());
  // Equal sizes mean that nothing was put in front, so at least one space must follow. With two in
  // front, 0..2 may follow.
  const Bytes after = SpaceBytes(rng, rng.Between(out.size() == name.size() ? 1 : 0, 2));
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

Bytes OneLetter(Rng& rng) {
  // Applies the XOR rule directly to ASCII: 'A' (0x41) becomes 0x20 and 'Z' (0x5A) becomes 0x3B.
  return {static_cast<std::uint8_t>(('A' + rng.Between(0, 25)) ^ 0x61)};
}

}  // namespace detail

}  // namespace testgen
