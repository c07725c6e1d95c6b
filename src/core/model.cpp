/*
 * Holds the shared data of the record model: byte ranges over a common image, tables that turn
 * one-byte codes into Italian names and back, the map from stored bytes to characters, and the
 * label texts in two languages. Nearly all of it is const objects at namespace scope, initialised
 * from top to bottom, and some are computed from others: CharMapUtf8 from CharMap, RoleOptions
 * from PlayerTypes. A definition must therefore stay below the ones it reads. SearchCharMap goes
 * the other way, from character to byte, through an index it derives from CharMap on its first
 * call. The one global here that is not const is `teams`.
 */
#include "core/model.h"

#include <algorithm>
#include <cstring>

namespace models {

// Copies the caller's bytes into a new shared image, so the span may go away once this returns.
RawBytes::RawBytes(std::span<const std::uint8_t> bytes)
    : image_(std::make_shared<const Bytes>(bytes.begin(), bytes.end())), size_(bytes.size()) {}

// Shares an existing image instead of copying it: many ranges can point into one file image, and
// the image lives as long as the last of them. No bounds are checked here, so the caller must pass
// an offset and size that lie within the image.
RawBytes::RawBytes(std::shared_ptr<const Bytes> image, std::size_t offset, std::size_t size)
    : image_(std::move(image)), offset_(offset), size_(size) {}

// Compares contents, not identity: two ranges over different images, or at different offsets, are
// equal when their bytes match.
bool operator==(const RawBytes& a, const RawBytes& b) {
  // The size test comes first so that memcmp never reads past the shorter range. Empty ranges skip
  // memcmp, which must not be given a null pointer even for a length of zero.
  return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data(), b.data(), a.size_) == 0);
}

std::vector<Team> teams;

// Builds both lookup directions from the one entry list. The list is moved into entries_ before
// the loop because byCode_ keeps the addresses of the names stored there; entries_ must not be
// resized or replaced afterwards, or those pointers would dangle.
CodeTable::CodeTable(std::vector<Entry> entries) : entries_(std::move(entries)) {
  for (const Entry& e : entries_) {
    // If a code were listed twice the later name would win here, while the emplace below keeps the
    // first code given for a repeated name.
    byCode_[e.code] = &e.name;
    byName_.emplace(e.name, e.code);
  }
}

// Returns an empty optional for an unknown name, which keeps "not found" apart from code 0. The
// same name can mean different codes in different tables: "Portiere" is 0 in Positions but 1 in
// PlayerTypes.
std::optional<std::uint8_t> CodeTable::Search(std::string_view name) const {
  auto it = byName_.find(name);
  if (it == byName_.end()) return std::nullopt;
  return it->second;
}

const CodeTable Positions({{0, "Portiere"}, {1, "Difensore"}, {2, "Mediano"}, {3, "Attaccante"}});

// The codes run from 0 to 18 without a gap, and RoleOptions relies on that. Adding a code means
// raising the limit of its loop as well.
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

// The codes are continuous from 0 to 97 and then sparse (114, 117, 134 to 136), so a code such as
// 98 has no name and callers must handle a failed lookup. Each name is also a search key, so
// changing its spelling changes which text Search accepts.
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

// Codes start at 1 here and in HairType, so a stored 0 has no name in either table.
const CodeTable SkinType({{1, "Bianco"}, {2, "Nero"}, {3, "Mulatto"}, {4, "Orientale"}});

const CodeTable HairType(
    {{1, "Biondo"}, {2, "Calvo"}, {3, "Bruno"}, {4, "Canuto"}, {5, "Fulvo"}, {6, "Castano"}});

const CodeTable FootPreference({{0, "Destro"}, {1, "Sinistro"}, {2, "Ambidestro"}});

namespace {

// Windows-1252 for 0x80..0x9F; the five undefined positions stand for themselves.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes outside 0x80..0x9F equal their code point. Inside that range the table decides: 0x92 reads
// index 0x12 and gives U+2019.
constexpr char32_t Cp1252(std::uint8_t x) {
  return (x >= 0x80 && x < 0xA0) ? kCp1252High[x - 0x80] : char32_t{x};
}

// The character the XOR rule alone gives for a stored byte.
constexpr char32_t RuleChar(std::uint8_t b) {
  // XOR with 0x61 undoes itself, so the same step leads from character to byte for plain ASCII:
  // stored 0x20 gives 0x41, 'A', and 'A' gives 0x20 again.
  return Cp1252(static_cast<std::uint8_t>(b ^ 0x61));
}

// Letters that stand for the control characters of bytes 0x60..0x7F (first letter of the
// control character's abbreviation).
constexpr char kControlLetters[33] = "SNESEEBAHBVLCFSSDDDDNDESECESGFUR";

// Fills all 256 places by the rule, then overwrites the exceptions, so the loop has to run first.
std::array<char32_t, 256> BuildCharMap() {
  std::array<char32_t, 256> map{};
  for (unsigned b = 0; b < 256; ++b) map[b] = RuleChar(static_cast<std::uint8_t>(b));
  // By the rule 0x1E would give the control character 0x7F, and 0xC1 the no-break space 0xA0; both
  // read as a plain space instead, which the rule itself assigns to 0x41.
  map[0x1E] = U' ';
  map[0xC1] = U' ';
  // The rule would give U+201A here. After this line no byte maps to U+201A, so SearchCharMap
  // finds nothing for it.
  map[0xE3] = 0x2019;
  // Under the rule these 32 bytes land on the control characters 0x00..0x1F. The index runs from 0
  // to 31 and so stops before the string's closing NUL.
  for (unsigned b = 0x60; b <= 0x7F; ++b) map[b] = static_cast<char32_t>(kControlLetters[b - 0x60]);
  return map;
}

// Encodes one code point in one to three bytes. There is no four-byte case, so cp must not exceed
// 0xFFFF; the largest value in CharMap is U+2122.
std::string Utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Example: U+00E8 becomes C3 A8.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Example: U+2019 becomes E2 80 99.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::array<std::string, 256> BuildCharMapUtf8(const std::array<char32_t, 256>& map) {
  std::array<std::string, 256> out;
  for (std::size_t b = 0; b < 256; ++b) out[b] = Utf8(map[b]);
  return out;
}

}  // namespace

const std::array<char32_t, 256> CharMap = BuildCharMap();
// Reads CharMap while being initialised, so it has to stay below it.
const std::array<std::string, 256> CharMapUtf8 = BuildCharMapUtf8(CharMap);

// Returns the byte to store for a character, or an empty optional when no byte stands for it. The
// first call must come after CharMap has been initialised, because the index is built once and
// then kept.
std::optional<std::uint8_t> SearchCharMap(char32_t ch) {
  // Built on first use: character to byte, the rule's byte winning where several bytes share
  // a character.
  static const std::unordered_map<char32_t, std::uint8_t> reverse = [] {
    std::unordered_map<char32_t, std::uint8_t> m;
    for (unsigned b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      const char32_t c = CharMap[b];
      auto [it, inserted] = m.emplace(c, byte);
      // Space shows the effect: 0x1E is entered first, 0x41 replaces it because the rule gives a
      // space there, and 0xC1 changes nothing because its rule character is 0xA0. The rule never
      // gives two bytes the same character, so at most one byte can win this way.
      if (!inserted && RuleChar(byte) == c) it->second = byte;
    }
    return m;
  }();
  auto it = reverse.find(ch);
  if (it == reverse.end()) return std::nullopt;
  return it->second;
}

const std::vector<std::string> RoleOptions = [] {
  std::vector<std::string> names;
  for (unsigned code = 0; code <= 18; ++code) {
    // Lookup gives a pointer that is dereferenced unchecked, so PlayerTypes must name every code
    // up to 18. Pushing in code order makes a position in the list equal to the code.
    names.push_back(*PlayerTypes.Lookup(static_cast<std::uint8_t>(code)));
  }
  return names;
}();

// Same names and order as FootPreference, so a position in this list is also the code; change the
// two together.
const std::vector<std::string> FootOptions = {"Destro", "Sinistro", "Ambidestro"};

// The keys must stay identical to those of LangIT, including the spelling of "rightContent_lable";
// a label added to one table belongs in the other too.
const LabelTable LangEN = {
    {"title", "Golvara Player Editor - "},
    {"team_title_label", "Golvara Team Management"},
    {"subtitle_label", "Manage your team, players, and sharing"},
    {"rightContent_lable", "Select a player from the list to view and edit details."},
    {"coming_soon_label", "- Coming Soon -"},
    {"speed_label", "Speed"},
    {"stamina_label", "Stamina"},
    {"aggression_label", "Aggression"},
    {"quality_label", "Quality"},
    {"finishing_label", "Finishing"},
    {"dribbling_label", "Dribbling"},
    {"passing_label", "Passing"},
    {"shooting_label", "Shooting"},
    {"tackling_label", "Tackling"},
    {"handling_label", "Handling"},
    {"penalties_label", "Penalties"},
    {"left_corner_label", "Left Corner"},
    {"right_corner_label", "Right Corner"},
    {"left_free_kick_label", "Left Free Kick"},
    {"right_free_kick_label", "Right Free Kick"},
    {"average_label", "Average"},
    {"max_average_label", "Max Average"},
    {"save_changes_label", "Save Changes"},
    {"player_details_label", "Player Details"},
    {"player_roles_label", "Player Roles"},
    {"birth_information_label", "Birth Information"},
    {"physical_attributes_label", "Physical Attributes"},
    {"player_skills_label", "Player Skills"},
    {"set_pieces_label", "Set Pieces"},
    {"begin_label", "Begin:"},
    {"id_label", "ID:"},
    {"number_label", "Number:"},
    {"position_label", "Position:"},
    {"surname_digits_label", "Surname Digits"},
    {"full_name_digits_label", "Full Name Digits"},
    {"nationality_label", "Nationality"},
    {"surname_label", "Surname"},
    {"full_name_label", "Full Name"},
    {"nation_of_birth_label", "Nation of Birth"},
    {"day_of_birth_label", "Day of Birth:"},
    {"height_weight_label", "Height & Weight:"},
    {"role_1_label", "Role 1"},
    {"role_2_label", "Role 2"},
    {"role_3_label", "Role 3"},
    {"role_4_label", "Role 4"},
    {"role_5_label", "Role 5"},
    {"role_6_label", "Role 6"},
    {"player_type_label", "Player Type"},
    {"preferred_foot_label", "Preferred Foot"},
    {"skin_label", "Skin"},
    {"hair_label", "Hair"},
    {"age_label", "Age:"},
    {"search_placeholder", "Search player name..."},
    {"open_file_label", "Open File"},
    {"save_csv_label", "Save CSV"},
    {"show_saved_file_label", "Show saved file"},
    {"player_editor_tab", "Player Editor"},
    {"team_modifications_tab", "Team Modifications"},
    {"new_player_tab", "New Player"},
    {"language_label", "Language"},
    {"update_player_ok_label", "Player data updated successfully!"},
    {"placeholder_label", "Coming soon..."},
};

const LabelTable LangIT = {
    {"title", "Golvara Editor Giocatori - "},
    {"team_title_label", "Golvara Gestione squadre"},
    {"subtitle_label", "Gestisci giocatori, squadre"},
    {"rightContent_lable", "Seleziona il giocatore dalla lista per vedere e modificare i dati."},
    {"coming_soon_label", "- Prossimamente -"},
    {"speed_label", "Velocità"},
    {"stamina_label", "Resistenza"},
    {"aggression_label", "Aggressività"},
    {"quality_label", "Qualità"},
    {"finishing_label", "Finalizzazione"},
    {"dribbling_label", "Dribbling"},
    {"passing_label", "Passaggio"},
    {"shooting_label", "Tiro"},
    {"tackling_label", "Entrate"},
    {"handling_label", "Gioco mani"},
    {"penalties_label", "Rigori"},
    {"left_corner_label", "Angolo Sinistro"},
    {"right_corner_label", "Angolo Destro"},
    {"left_free_kick_label", "Punizione SX"},
    {"right_free_kick_label", "Punizione DX"},
    {"average_label", "Media"},
    {"max_average_label", "Media massima"},
    {"save_changes_label", "Salva"},
    {"player_details_label", "Dettagli giocatori"},
    {"player_roles_label", "Ruoli"},
    {"birth_information_label", "Nascita"},
    {"physical_attributes_label", "Attributi fisici"},
    {"player_skills_label", "Abilità giocatore"},
    {"set_pieces_label", "Calci piazzati"},
    {"begin_label", "Inizia con:"},
    {"id_label", "ID:"},
    {"number_label", "Numero:"},
    {"position_label", "Posizione:"},
    {"surname_digits_label", "Cifre cognome"},
    {"full_name_digits_label", "Cifre nome intero"},
    {"nationality_label", "Nazionalità"},
    {"surname_label", "Cognome"},
    {"full_name_label", "Denominazione"},
    {"nation_of_birth_label", "Nazione di nascita"},
    {"day_of_birth_label", "Data di nascita:"},
    {"height_weight_label", "Altezza e peso:"},
    {"role_1_label", "Ruolo 1"},
    {"role_2_label", "Ruolo 2"},
    {"role_3_label", "Ruolo 3"},
    {"role_4_label", "Ruolo 4"},
    {"role_5_label", "Ruolo 5"},
    {"role_6_label", "Ruolo 6"},
    {"player_type_label", "Tipologia giocatore"},
    {"preferred_foot_label", "Piede preferito"},
    {"skin_label", "Pelle"},
    {"hair_label", "Capelli"},
    {"age_label", "Età:"},
    {"search_placeholder", "Cerca nome giocatore..."},
    {"open_file_label", "Apri File"},
    {"save_csv_label", "Salva CSV"},
    {"show_saved_file_label", "Mostra file salvato"},
    {"player_editor_tab", "Editor Giocatori"},
    {"team_modifications_tab", "Modifiche Squadra"},
    {"new_player_tab", "Nuovo Giocatore"},
    {"language_label", "Lingua"},
    {"update_player_ok_label", "Giocatore modificato correttamente!"},
    {"placeholder_label", "In arrivo..."},
};

}  // namespace models
