#pragma once

// A plain record for the planners' tests to vary: two roles, a 29 February of a leap year,
// ratings and set pieces all different, so that a field written to the wrong place shows.

#include <cstdint>
#include <string_view>

#include "sys/bytes.h"
#include "gen/generator.h"

namespace testcore {

inline models::Bytes Encoded(std::string_view name) {
  return testgen::EncodeName(name).value();
}

inline testgen::RecordSpec Crafted(std::uint8_t id, std::string_view surname,
                                   std::string_view full) {
  testgen::RecordSpec spec;
  spec.id = {0x7E, id};
  spec.number = 9;
  spec.surname = Encoded(surname);
  spec.fullName = Encoded(full);
  spec.roles = {9, 13, 0, 0, 0, 0};
  spec.nationality = 36;
  spec.day = 29;
  spec.month = 2;
  spec.year = 1980;  // a leap year
  spec.middle = models::Bytes(12, 0x55);
  spec.skills = {60, 61, 62, 63, 70, 71, 72, 73, 40, 10};
  spec.setPieces = {80, 81, 82, 83, 84};
  return spec;
}

}  // namespace testcore
