// The CSV export of extracted players, some with names and codes edited from the input: the
// text parses back as one header and one 40-field line per player, a quoted field counting as
// one, and every field holds what the player holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "csv/csv.h"
#include "document/function.h"
#include "fuzz_support.h"

using models::Player;

namespace {

using Row = std::vector<std::string>;

// Reads CSV text: comma-separated, "\n"-terminated lines, a field in double quotes may hold
// commas, line breaks and doubled quotes. Fails the run on text that is not well formed.
std::vector<Row> Parse(const std::string& text) {
  std::vector<Row> rows;
  Row row;
  std::string field;
  std::size_t i = 0;
  FUZZ_CHECK(!text.empty() && text.back() == '\n', "the text does not end with a line feed");
  while (i < text.size()) {
    if (text[i] == '"') {
      ++i;
      for (;;) {
        FUZZ_CHECK(i < text.size(), "an unterminated quoted field");
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      FUZZ_CHECK(i < text.size() && (text[i] == ',' || text[i] == '\n'),
                 "text after a closing quote");
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\n') {
        FUZZ_CHECK(text[i] != '"', "a bare double quote in an unquoted field");
        field += text[i++];
      }
    }
    row.push_back(std::move(field));
    field.clear();
    if (text[i] == '\n') {
      rows.push_back(std::move(row));
      row.clear();
    }
    ++i;
  }
  return rows;
}

Row Expected(const Player& p) {
  auto n = [](std::int64_t v) { return std::to_string(v); };
  // A text a spreadsheet would take for a formula comes back with one more leading quote, and
  // so does a name it would read as a value or that begins with a quote.
  auto t = [](const std::string& v) {
    return functions::detail::LooksLikeFormula(v) ? "'" + v : v;
  };
  auto name = [](const std::string& v) {
    const bool guarded = functions::detail::LooksLikeFormula(v) ||
                         functions::detail::LooksLikeValue(v) || (!v.empty() && v[0] == '\'');
    return guarded ? "'" + v : v;
  };
  return {t(p.Id),           n(p.Number),         n(p.SurNameDigits),
          name(p.SurName),   n(p.FullNameDigits), name(p.FullName),
          t(p.PlayerType),   t(p.Role1),          t(p.Role2),
          t(p.Role3),        t(p.Role4),          t(p.Role5),
          t(p.Role6),        n(p.Position),       t(p.Nationality),
          t(p.SkinColor),    t(p.HairColor),      t(p.PlayerType),
          n(p.DayOfBirth),   n(p.MonthOfBirth),   n(p.Year1OfBirth),
          n(p.Height),       n(p.Weight),         t(p.NationOfBirth),
          n(p.Speed),        n(p.Stamina),        n(p.Aggression),
          n(p.Quality),      n(p.Finishing),      n(p.Dribbling),
          n(p.Passing),      n(p.Shooting),       n(p.Tackling),
          n(p.Handling),     t(p.PreferredFoot),  n(p.Penalties),
          n(p.LeftCorner),   n(p.RightCorner),    n(p.LeftFreeKick),
          n(p.RightFreeKick)};
}

// Text the user can type into a name entry: anything but a line break, commas and double quotes
// included.
std::string TypedText(FuzzedDataProvider& in) {
  std::string text = in.ConsumeRandomLengthString(24);
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = '"';
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzzsupport::AsDatabase(data, size);
  std::vector<Player> players = functions::ExtractPlayersFromFile(file);
  FuzzedDataProvider in(data, size);
  for (Player& p : players) {
    if (in.remaining_bytes() == 0) break;
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        break;
      case 1:
        p.SurName = TypedText(in);
        break;
      case 2:
        p.FullName = TypedText(in);
        p.Number = in.ConsumeIntegral<std::int64_t>();
        break;
      default:
        p.Role1 = TypedText(in);
        p.Year1OfBirth = in.ConsumeIntegral<std::int64_t>();
        break;
    }
  }

  const std::vector<Row> rows = Parse(functions::CsvText(players));
  FUZZ_CHECK(rows.size() == players.size() + 1, "one line per player and a header");
  FUZZ_CHECK(rows.front().size() == 40, "header fields: " + std::to_string(rows.front().size()));
  for (std::size_t i = 0; i < players.size(); ++i) {
    const Row& row = rows[i + 1];
    FUZZ_CHECK(row.size() == 40,
               "line " + std::to_string(i + 2) + " has " + std::to_string(row.size()) + " fields");
    FUZZ_CHECK(row == Expected(players[i]),
               "line " + std::to_string(i + 2) + " does not hold the player's values");
  }
  return 0;
}
