/*
 * Defines the tables that translate one-byte codes to Italian names, and the index behind them.
 * Constructing a CodeTable fills an array for finding names by code and a hash for finding codes
 * by name; the lookups only read them. The tables and option lists are globals initialised in
 * their order of appearance here, and RoleOptions depends on that order.
 */
#include "format/code_tables.h"

namespace models {

CodeTable::CodeTable(std::vector<Entry> entries) : entries_(std::move(entries)) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    // byCode_ points into entries_, so the vector must not grow or reallocate after construction.
    // If a code were listed twice, the later name would win here.
    byCode_[e.code] = &e.name;
    std::size_t slot = Slot(e.name);
    while (slots_[slot] != 0) slot = (slot + 1) % slots_.size();
    // The index plus one can reach 256 in a full table, one more than a byte holds, hence the
    // 16-bit slots.
    slots_[slot] = static_cast<std::uint16_t>(i + 1);
  }
}

std::size_t CodeTable::Slot(std::string_view name) {
  // Mixes the length with the first, middle and last bytes. "USA" gives 3*131 + 85*31 + 83*7 + 65
  // = 3674, which is slot 90 modulo 512. The modulus has to equal the size of slots_.
  std::size_t h = name.size() * 131;
  if (!name.empty()) {
    h += static_cast<unsigned char>(name.front()) * 31u +
         static_cast<unsigned char>(name[name.size() / 2]) * 7u +
         static_cast<unsigned char>(name.back());
  }
  return h % 512;
}

std::optional<std::uint8_t> CodeTable::Search(std::string_view name) const {
  // Probing ends at the first empty slot, so a missing name terminates the loop only because the
  // table is never full.
  for (std::size_t slot = Slot(name); slots_[slot] != 0; slot = (slot + 1) % slots_.size()) {
    const Entry& e = entries_[slots_[slot] - 1u];
    if (e.name.size() == name.size() && e.name == name) return e.code;
  }
  return std::nullopt;
}

const CodeTable Positions({{0, "Portiere"}, {1, "Difensore"}, {2, "Mediano"}, {3, "Attaccante"}});

// Codes 0 to 18 must all stay present, because RoleOptions dereferences the lookup of each one.
const CodeTable PlayerTypes({
    {0, "Nessuno"},
    {1, "Portiere"},
    {2, "Terzino destro"},
    {3, "Terzino sinistro"},
    {4, "Libero"},
    {5, "Centrale sinistro"},
    {6, "Centrale destro"},
    {7, "Centrocampista destro"},
    {8, "Interno destro"},
    {9, "Centravanti"},
    {10, "Regista"},
    {11, "Centrocampista sinistro"},
    {12, "Estremo destro"},
    {13, "Mezza punta centrale"},
    {14, "Estremo sinistro"},
    {15, "Mediano centrale difensivo"},
    {16, "Mezza punta destra"},
    {17, "Mezza punta sinistra"},
    {18, "Interno sinistro"},
});

// The codes have gaps, such as 98 to 113, where Lookup returns nullptr. Search compares names
// exactly, so changing a spelling here changes which values are accepted.
const CodeTable Nations({
    {0, "XXX"},
    {1, "ALBANIA"},
    {2, "GERMANIA"},
    {3, "ARGENTINA"},
    {4, "AUSTRALIA"},
    {5, "AUSTRIA"},
    {6, "AZERBAIGIAN"},
    {7, "BIELORUSSIA"},
    {8, "BOLIVIA"},
    {9, "BOSNIA"},
    {10, "BRASILE"},
    {11, "BULGARIA"},
    {12, "BELGIO"},
    {13, "CAMERUN"},
    {14, "CILE"},
    {15, "CIPRO"},
    {16, "COLOMBIA"},
    {17, "CROAZIA"},
    {18, "DANIMARCA"},
    {19, "SCOZIA"},
    {20, "SLOVACCHIA"},
    {21, "SLOVENIA"},
    {22, "SPAGNA"},
    {23, "FINLANDIA"},
    {24, "FRANCIA"},
    {25, "GHANA"},
    {26, "GRECIA"},
    {27, "OLANDA"},
    {28, "HOMDURAS"},
    {29, "UNGHERIA"},
    {30, "INGHILTERRA"},
    {31, "IRLANDA"},
    {32, "IRLANDA DEL NORD"},
    {33, "ISLANDA"},
    {34, "ISOLE FAROE"},
    {35, "ISRAELE"},
    {36, "ITALIA"},
    {37, "LITUANIA"},
    {38, "LUSSEMBURGO"},
    {39, "MACEDONIA"},
    {40, "MALTA"},
    {41, "MAROCCO"},
    {42, "MOLDOVA"},
    {43, "NIGERIA"},
    {44, "NORVEGIA"},
    {45, "GALLES"},
    {46, "POLONIA"},
    {47, "PORTOGALLO"},
    {48, "REP. CEKA"},
    {49, "ROMANIA"},
    {50, "RUSSIA"},
    {51, "SERBIA"},
    {52, "SUD AFRICA"},
    {53, "SVEZIA"},
    {54, "SVIZZERA"},
    {55, "TURCHIA"},
    {56, "UCRAINA"},
    {57, "URUGUAY"},
    {58, "JUGOSLAVIA"},
    {59, "PERU"},
    {60, "CANADA"},
    {61, "USA"},
    {62, "GEORGIA"},
    {63, "COSTA RICA"},
    {64, "PARAGUAY"},
    {65, "GIAPPONE"},
    {66, "ALGERIA"},
    {67, "TRINIDAD Y TOBAGO"},
    {68, "SENEGAL"},
    {69, "SURINAME"},
    {70, "ZAMBIA"},
    {71, "CAPO VERDE"},
    {72, "VENEZUELA"},
    {73, "RHODESIA"},
    {74, "SINGAPORE"},
    {75, "ANDORRA"},
    {76, "MOZAMBICO"},
    {77, "LIECHTENSTEIN"},
    {78, "LIBERIA"},
    {79, "PANAMA"},
    {80, "ZAIRE"},
    {81, "TAGIKISTAN"},
    {82, "UZBEKISTAN"},
    {83, "MESSICO"},
    {84, "GUINEA"},
    {85, "ANGOLA"},
    {86, "ZIMBABWE"},
    {87, "SIERRA LEONE"},
    {88, "GUADALUPA"},
    {89, "EQUADOR"},
    {90, "ESTONIA"},
    {91, "GUINEA BISSAU"},
    {92, "LIBIA"},
    {93, "EGITTO"},
    {94, "GIAMAICA"},
    {95, "NUOVA CALEDONIA"},
    {96, "BERMUDA"},
    {97, "NUOVA ZELANDA"},
    {114, "ARMENIA"},
    {117, "NIGER"},
    {134, "BHUTAN"},
    {135, "BOTSWANA"},
    {136, "BRUNEI"},
});

// Codes start at 1, so looking up 0 gives nullptr; the same holds for HairType.
const CodeTable SkinType({{1, "Bianco"}, {2, "Nero"}, {3, "Mulatto"}, {4, "Orientale"}});

const CodeTable HairType(
    {{1, "Biondo"}, {2, "Calvo"}, {3, "Bruno"}, {4, "Canuto"}, {5, "Fulvo"}, {6, "Castano"}});

const CodeTable FootPreference({{0, "Destro"}, {1, "Sinistro"}, {2, "Ambidestro"}});

// Must stay below PlayerTypes in this file, or it would read a table that is not constructed yet.
const std::vector<std::string> RoleOptions = [] {
  std::vector<std::string> names;
  for (unsigned code = 0; code <= 18; ++code) {
    names.push_back(*PlayerTypes.Lookup(static_cast<std::uint8_t>(code)));
  }
  return names;
}();

// These repeat the names in FootPreference and must match them exactly for Search to find a chosen
// option.
const std::vector<std::string> FootOptions = {"Destro", "Sinistro", "Ambidestro"};

}  // namespace models
