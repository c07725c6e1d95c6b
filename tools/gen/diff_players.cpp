// Field-by-field comparison of two players, for test failure messages.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/player_fields.h"
#include "gen/generator.h"
#include "gen/generator_detail.h"

namespace testgen {

namespace {

// "Name: want X, got Y" for two numbers.
std::string NumberDiff(std::string_view name, std::int64_t want, std::int64_t got) {
  return std::string(name) + ": want " + std::to_string(want) + ", got " + std::to_string(got);
}

// The size of `raw` and its first eight bytes in hexadecimal.
std::string RawSummary(const models::RawBytes& raw) {
  return std::to_string(raw.size()) + " bytes " +
         detail::Hex(raw.span().first(std::min<std::size_t>(raw.size(), 8))) + "...";
}

}  // namespace

std::vector<std::string> DiffPlayers(const models::Player& want, const models::Player& got) {
  std::vector<std::string> out;
  for (const functions::PlayerField& field : functions::AllPlayerFields()) {
    if (field.text) {
      const std::string& w = want.*field.text;
      const std::string& g = got.*field.text;
      if (w != g)
        out.push_back(std::string(field.name) + ": want \"" + w + "\", got \"" + g + "\"");
    } else if (want.*field.number != got.*field.number) {
      out.push_back(NumberDiff(field.name, want.*field.number, got.*field.number));
    }
  }
  // The field list leaves out where the record stands and its bytes.
  if (want.Offset != got.Offset) out.push_back(NumberDiff("Offset", want.Offset, got.Offset));
  if (!want.RawData.empty() && !(want.RawData == got.RawData)) {
    out.push_back("RawData: want " + RawSummary(want.RawData) + ", got " + RawSummary(got.RawData));
  }
  return out;
}

}  // namespace testgen
