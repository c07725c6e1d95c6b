// Field-by-field comparison of two players, for test failure messages.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gen/generator.h"
#include "gen/generator_detail.h"

namespace testgen {

using detail::Hex;

std::vector<std::string> DiffPlayers(const models::Player& want, const models::Player& got) {
  std::vector<std::string> out;
  auto text = [&](const char* name, const std::string& w, const std::string& g) {
    if (w != g) out.push_back(std::string(name) + ": want \"" + w + "\", got \"" + g + "\"");
  };
  auto num = [&](const char* name, std::int64_t w, std::int64_t g) {
    if (w != g) {
      out.push_back(std::string(name) + ": want " + std::to_string(w) + ", got " +
                    std::to_string(g));
    }
  };
#define GOLVARA_TEXT(f) text(#f, want.f, got.f)
#define GOLVARA_NUM(f) num(#f, want.f, got.f)
  GOLVARA_TEXT(Begin);
  GOLVARA_TEXT(Id);
  GOLVARA_NUM(Number);
  GOLVARA_NUM(SurNameDigits);
  GOLVARA_TEXT(SurName);
  GOLVARA_NUM(FullNameDigits);
  GOLVARA_TEXT(FullName);
  GOLVARA_NUM(Position);
  GOLVARA_TEXT(Role1);
  GOLVARA_TEXT(Role2);
  GOLVARA_TEXT(Role3);
  GOLVARA_TEXT(Role4);
  GOLVARA_TEXT(Role5);
  GOLVARA_TEXT(Role6);
  GOLVARA_TEXT(Nationality);
  GOLVARA_TEXT(SkinColor);
  GOLVARA_TEXT(HairColor);
  GOLVARA_TEXT(PlayerType);
  GOLVARA_NUM(DayOfBirth);
  GOLVARA_NUM(MonthOfBirth);
  GOLVARA_NUM(Year1OfBirth);
  GOLVARA_NUM(Height);
  GOLVARA_NUM(Weight);
  GOLVARA_TEXT(NationOfBirth);
  GOLVARA_NUM(Speed);
  GOLVARA_NUM(Stamina);
  GOLVARA_NUM(Aggression);
  GOLVARA_NUM(Quality);
  GOLVARA_NUM(Finishing);
  GOLVARA_NUM(Dribbling);
  GOLVARA_NUM(Passing);
  GOLVARA_NUM(Shooting);
  GOLVARA_NUM(Tackling);
  GOLVARA_NUM(Handling);
  GOLVARA_TEXT(PreferredFoot);
  GOLVARA_NUM(Penalties);
  GOLVARA_NUM(LeftCorner);
  GOLVARA_NUM(RightCorner);
  GOLVARA_NUM(LeftFreeKick);
  GOLVARA_NUM(RightFreeKick);
  GOLVARA_NUM(Offset);
#undef GOLVARA_TEXT
#undef GOLVARA_NUM
  if (!want.RawData.empty() && !(want.RawData == got.RawData)) {
    out.push_back("RawData: want " + std::to_string(want.RawData.size()) + " bytes " +
                  Hex(want.RawData.span().first(std::min<std::size_t>(want.RawData.size(), 8))) +
                  "..., got " + std::to_string(got.RawData.size()) + " bytes " +
                  Hex(got.RawData.span().first(std::min<std::size_t>(got.RawData.size(), 8))) +
                  "...");
  }
  return out;
}

}  // namespace testgen
