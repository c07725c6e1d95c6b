// Code tables, the character table, option lists and the translation tables.
#include <gtest/gtest.h>

#include <set>

#include "format/model.h"

using namespace models;

namespace {

// The code is an unsigned int so that the trace prints it as a number; it is narrowed to a byte
// for the lookup.
struct CodeCase {
  const char* table;
  const CodeTable* codes;
  unsigned code;
  const char* name;  // nullptr: the table has no entry
};

// Codes in a table need not be continuous. Nations has 97 and 114 but neither 98 nor 113, so a
// lookup has to handle gaps as well as codes past the end.
TEST(CodeTables, LookupGivesNameOrNothing) {
  const CodeCase cases[] = {
      {"SkinType", &SkinType, 0, nullptr},
      {"SkinType", &SkinType, 4, "Orientale"},
      {"HairType", &HairType, 0, nullptr},
      {"HairType", &HairType, 6, "Castano"},
      {"Positions", &Positions, 3, "Attaccante"},
      {"Positions", &Positions, 4, nullptr},
      {"PlayerTypes", &PlayerTypes, 18, "Interno sinistro"},
      {"PlayerTypes", &PlayerTypes, 19, nullptr},
      {"FootPreference", &FootPreference, 3, nullptr},
      {"Nations", &Nations, 0, "XXX"},
      {"Nations", &Nations, 97, "NUOVA ZELANDA"},
      {"Nations", &Nations, 98, nullptr},
      {"Nations", &Nations, 113, nullptr},
      {"Nations", &Nations, 114, "ARMENIA"},
      {"Nations", &Nations, 115, nullptr},
      {"Nations", &Nations, 117, "NIGER"},
      {"Nations", &Nations, 136, "BRUNEI"},
      {"Nations", &Nations, 137, nullptr},
      {"Nations", &Nations, 255, nullptr},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.code));
    const std::string* name = c.codes->Lookup(static_cast<std::uint8_t>(c.code));
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr);
    } else {
      // Fatal, because the next line dereferences the pointer.
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(*name, c.name);
    }
  }
  // The count is lower than the highest code, 136, so the size can't serve as a bound for valid
  // codes.
  EXPECT_EQ(Nations.size(), 103u);
}

// Case and trailing spaces matter, and the same name can have different codes: "Portiere" is 1 in
// PlayerTypes but 0 in Positions.
TEST(CodeTables, SearchIsExactAndPerTable) {
  EXPECT_EQ(PlayerTypes.Search("Portiere"), 1);
  EXPECT_EQ(Positions.Search("Portiere"), 0);
  EXPECT_EQ(Nations.Search("IRLANDA DEL NORD"), 32);
  EXPECT_EQ(Nations.Search("italia"), std::nullopt);
  EXPECT_EQ(Nations.Search("ITALIA "), std::nullopt);
  EXPECT_EQ(Nations.Search(kUnknownCode), std::nullopt);
  EXPECT_EQ(SkinType.Search(""), std::nullopt);
  // Every name maps back to its own code.
  for (const CodeTable* table :
       {&Positions, &PlayerTypes, &Nations, &SkinType, &HairType, &FootPreference}) {
    // Holds only while no name occurs twice within a table, so a duplicate added later fails here.
    for (const auto& entry : table->Entries()) EXPECT_EQ(table->Search(entry.name), entry.code);
  }
}

// The rule is byte XOR 0x61, read as Windows-1252: 0x20 gives 0x41, A, and 0xE1 gives 0x80, the
// euro sign. Exceptions replace some results: 0x60 would give the control character 0x01 but maps
// to S.
TEST(CharMapTable, RuleAndExceptions) {
  const std::pair<unsigned, char32_t> cases[] = {
      {0x20, U'A'},   {0x00, U'a'},   {0x41, U' '},          {0x51, U'0'},
      {0x88, 0x00E9}, {0xE1, 0x20AC}, {0x32, U'S'},          {0x60, U'S'},
      {0x61, U'N'},   {0x7F, U'R'},   {0x1E, U' '},          {0xC1, U' '},
      {0xE3, 0x2019}, {0xF3, 0x2019}, {0x81 ^ 0x61, 0x0081}, {0x9D ^ 0x61, 0x009D},
  };
  for (const auto& [byte, ch] : cases) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(CharMap[byte], ch);
  }
}

TEST(CharMapTable, SharedCharactersAndReverseSearch) {
  std::set<char32_t> distinct(CharMap.begin(), CharMap.end());
  // 256 bytes share 221 characters, so 35 bytes repeat one that another byte already has.
  EXPECT_EQ(distinct.size(), 221u);
  // Where several bytes share a character, the search gives the rule's byte.
  EXPECT_EQ(SearchCharMap(U'S'), 0x32);
  EXPECT_EQ(SearchCharMap(U' '), 0x41);
  EXPECT_EQ(SearchCharMap(U'E'), 0x24);
  EXPECT_EQ(SearchCharMap(0x2019), 0xF3);
  EXPECT_EQ(SearchCharMap(0x0142), std::nullopt);  // l with stroke: not in Windows-1252
  // The rule would put U+201A at 0xE3, but that byte is an exception mapped to U+2019, so no byte
  // is left for it. The same goes for 0x7F, since 0x1E maps to a space.
  EXPECT_EQ(SearchCharMap(0x201A), std::nullopt);
  EXPECT_EQ(SearchCharMap(U'\x7F'), std::nullopt);
  for (unsigned b = 0; b < 256; ++b) {
    const auto found = SearchCharMap(CharMap[b]);
    ASSERT_TRUE(found.has_value()) << b;
    // The search may return another byte than b, as long as it decodes alike: 0x60 gives back
    // 0x32, and both are S.
    EXPECT_EQ(CharMap[*found], CharMap[b]);
  }
}

// The position in a list equals the stored code: "Centravanti" is at index 9 and has role code 9,
// so reordering the entries would break that match.
TEST(OptionLists, OrderAndSize) {
  ASSERT_EQ(RoleOptions.size(), 19u);
  EXPECT_EQ(RoleOptions.front(), "Nessuno");
  EXPECT_EQ(RoleOptions[9], "Centravanti");
  EXPECT_EQ(RoleOptions.back(), "Interno sinistro");
  EXPECT_EQ(FootOptions, (std::vector<std::string>{"Destro", "Sinistro", "Ambidestro"}));
}

}  // namespace
