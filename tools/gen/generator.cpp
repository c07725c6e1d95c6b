/*
 * Builds synthetic player databases from a seed and works out which players a reader should get
 * back from them. Generate hands the options to a Builder, which lays down a header and
 * marker-free noise, then appends records and non-player candidates one after another while noting
 * where their markers stand. Records start as a RecordSpec drawn from the shared Rng and become
 * bytes in BuildRecord; ReadRecord mirrors that layout and must change together with it. The
 * finished image is scanned again with FindMarkers and must agree with the noted offsets before
 * ExpectedPlayers cuts it into candidates. The Rng is consumed in a fixed order, so adding,
 * dropping or moving a draw changes whatever follows it for the same seed.
 */
#include "gen/generator.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace testgen {

namespace {

using models::Bytes;

// ---------------------------------------------------------------------------------------------
// Text helpers

void AppendUtf8(std::string& out, char32_t cp) {
  // The number of bytes follows the size of the code point: one below 0x80, then two, three or
  // four. For example 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Code points of a UTF-8 text; nothing if it is not valid UTF-8.
std::optional<std::u32string> Utf8ToCodePoints(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      cp = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07u;
    } else {
      // A continuation byte (0x80..0xBF) or a value from 0xF8 up cannot start a sequence.
      return std::nullopt;
    }
    // A sequence cut off by the end of the text is refused here, which keeps text[i + k] below in
    // range. With extra == 0 the test cannot fire, since i < size already holds.
    if (i + extra >= text.size()) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    out += cp;
    i += extra + 1;
  }
  return out;
}

// Windows-1252 bytes 0x80..0x9F; the five undefined ones stand for themselves.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Windows-1252 byte of `cp`, if it has one.
std::optional<std::uint8_t> Cp1252Byte(char32_t cp) {
  // Outside 0x80..0x9F the Windows-1252 byte equals the code point. The rest needs the table:
  // 0x20AC sits in slot 0 and gives 0x80.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<std::uint8_t>(cp);
  for (std::size_t k = 0; k < 32; ++k) {
    if (kCp1252High[k] == cp) return static_cast<std::uint8_t>(0x80 + k);
  }
  return std::nullopt;
}

// Inverts models::CharMap. The first guess is the Windows-1252 byte XOR 0x61, so 'a' (0x61) gives
// 0x00, but it counts only if CharMap confirms it. Otherwise the lowest byte that maps to cp wins,
// which keeps the answer fixed when several bytes share one character.
std::optional<std::uint8_t> ByteForCodePoint(char32_t cp) {
  if (const auto x = Cp1252Byte(cp)) {
    const auto ruled = static_cast<std::uint8_t>(*x ^ 0x61);
    if (models::CharMap[ruled] == cp) return ruled;
  }
  for (std::size_t b = 0; b < 256; ++b) {
    if (models::CharMap[b] == cp) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

// Trims after decoding, so padding is recognised by the character it decodes to and not by its
// byte value. Only ' ' is cut, at both ends; a name of nothing but spaces becomes empty.
std::string DecodeName(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) AppendUtf8(out, models::CharMap[b]);
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = out.find_last_not_of(' ');
  return out.substr(first, last - first + 1);
}

// Two uppercase digits per byte, high half first, so 0x0B becomes "0B" and the text is always
// twice as long as the input.
std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

// A null result from Lookup means that the table has no entry, and kUnknownCode then stands in for
// the name.
std::string CodeName(const models::CodeTable& table, std::uint8_t code) {
  const std::string* name = table.Lookup(code);
  return name ? *name : std::string(models::kUnknownCode);
}

// ---------------------------------------------------------------------------------------------
// Invented names

constexpr std::string_view kFirstNames[] = {
    "Marco",     "Luca",   "Giovanni", "Andrea",  "Paolo",    "Stefano", "Roberto",  "Alessio",
    "Francesco", "Davide", "Matteo",   "Simone",  "Fabio",    "Niccolò", "Gianluca", "Salvatore",
    "Antonio",   "Mario",  "Giuseppe", "Daniele", "Federico", "Lorenzo", "Riccardo", "Emanuele",
    "Mattia",    "Ettore", "Corrado",  "Gino",    "Ugo",      "Nicola",  "John",     "James",
    "David",     "Steven", "Peter",    "Mark",    "Paul",     "Gary",    "Ian",      "Tony",
    "Kevin",     "Jürgen", "José",     "André",   "Raúl",     "Noël",    "Björn",    "Joël"};

constexpr std::string_view kItalianStarts[] = {
    "Ros", "Bel", "Fer", "Mar", "Col", "Gal",  "Ric", "Bar", "Con", "Mor", "Lom", "Ser",
    "Pel", "Vit", "Car", "Mon", "Fab", "Gior", "Lu",  "Bru", "Cas", "Fon", "Man", "Tor",
    "San", "Val", "Pa",  "Ba",  "Ga",  "Sca",  "Bor", "Tad", "Zan", "Cic", "Do",  "Me"};
// The four empty entries out of fourteen let about two in seven of these surnames go from start to
// end with no middle.
constexpr std::string_view kItalianMiddles[] = {"",   "",   "",   "",   "an", "el", "ar",
                                                "on", "ig", "in", "ol", "er", "ab", "ucc"};
constexpr std::string_view kItalianEnds[] = {"si",   "ini",  "etti", "ello", "ari",  "one", "oni",
                                             "ato",  "ucci", "acci", "elli", "otti", "ino", "ero",
                                             "ardi", "esi",  "à",    "ò",    "è",    "ì"};
constexpr std::string_view kEnglishStarts[] = {"Thom", "Wil",    "Har", "Ash", "Brad",
                                               "Cart", "Fletch", "Gib", "Ken", "Law",
                                               "Pres", "Wat",    "Hol", "Rad", "Stan"};
constexpr std::string_view kEnglishEnds[] = {"son",  "ley", "ton",  "er",    "ford",
                                             "wood", "ham", "well", "ridge", "ing"};
constexpr std::string_view kGermanStarts[] = {"Mül", "Grü", "Kö", "Schä", "Brü", "Hö"};
constexpr std::string_view kGermanEnds[] = {"ler", "ner", "ger", "mann", "berg", "ter"};

// N comes from the array itself, so a list can grow without touching its callers. Between includes
// both ends, hence N - 1.
template <std::size_t N>
std::string_view Pick(Rng& rng, const std::string_view (&list)[N]) {
  return list[rng.Between(0, N - 1)];
}

// One draw of 0..99 picks the style: 0..69 Italian, 70..91 English, 92..99 German. The "D'" prefix
// is drawn within the Italian branch alone, so it turns up in about 4 of 100 surnames overall.
std::string MakeSurname(Rng& rng) {
  std::string s;
  const auto style = rng.Between(0, 99);
  if (style < 70) {
    if (rng.Percent(6)) s += "D'";
    s += Pick(rng, kItalianStarts);
    s += Pick(rng, kItalianMiddles);
    s += Pick(rng, kItalianEnds);
  } else if (style < 92) {
    s += Pick(rng, kEnglishStarts);
    s += Pick(rng, kEnglishEnds);
  } else {
    s += Pick(rng, kGermanStarts);
    s += Pick(rng, kGermanEnds);
  }
  return s;
}

// For names put together from the lists above. A failure means that a list holds a character
// CharMap lacks, which is a programming error and therefore throws; EncodeName is the variant that
// reports it to the caller.
Bytes Encode(std::string_view text) {
  auto bytes = EncodeName(text);
  if (!bytes) throw std::logic_error("generator name outside CharMap: " + std::string(text));
  return *std::move(bytes);
}

// ---------------------------------------------------------------------------------------------
// Bytes

// Random bytes in which no marker can form.
Bytes FreeBytes(Rng& rng, std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) {
    // A marker is BC 02 followed by 00 or 01, so redrawing the third byte is enough to break one.
    // The check sees this buffer alone: bytes placed before or after it can still complete a
    // marker, which is why callers scan the assembled result.
    b[i] = rng.Byte();
    while (i >= 2 && b[i - 2] == 0xBC && b[i - 1] == 0x02 && b[i] <= 0x01) b[i] = rng.Byte();
  }
  return b;
}

// Draws from three byte values used as name padding. 0x41, for one, is the ASCII space 0x20 XOR
// 0x61.
Bytes SpaceBytes(Rng& rng, std::size_t n) {
  static constexpr std::uint8_t kSpaces[] = {0x41, 0x1E, 0xC1};
  Bytes b(n);
  for (auto& x : b) x = kSpaces[rng.Between(0, 2)];
  return b;
}

bool IsLeap(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1..12, as it indexes the table. February 1984 gives 29 and February 1983 gives
// 28.
unsigned DaysIn(unsigned month, unsigned year) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The broad position that goes with a detailed role.
std::uint8_t PlayerTypeFor(std::uint8_t role) {
  // Of the roles 1..18 that RandomSpec draws, 9, 12, 13, 14, 16 and 17 reach the default and
  // become 3.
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
      return 3;
  }
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. Placeholder code 0 is left out.
const std::vector<std::uint8_t>& NationCodes() {
  static const std::vector<std::uint8_t> codes = [] {
    std::vector<std::uint8_t> c;
    for (const auto& e : models::Nations.Entries()) {
      if (e.code != 0) c.push_back(e.code);  // 0 is the placeholder "XXX"
    }
    // Sorting makes the pick for a given seed independent of the order in which Entries() lists
    // the nations.
    std::sort(c.begin(), c.end());
    return c;
  }();
  return codes;
}

// Code 36 is forced in 45 of 100 cases; the rest are spread evenly over the known codes. The code
// list must not be empty, or size() - 1 would wrap.
std::uint8_t RandomNation(Rng& rng) {
  if (rng.Percent(45)) return 36;  // ITALIA
  const auto& codes = NationCodes();
  return codes[rng.Between(0, codes.size() - 1)];
}

// Keeps the low eight bits without complaint, so 300 becomes 44. Callers pass values that fit or
// want just the low byte.
std::uint8_t U8(std::uint64_t v) {
  return static_cast<std::uint8_t>(v);
}

// A plausible player with a random name; the middle part holds 0..120 bytes.
RecordSpec RandomSpec(Rng& rng, std::array<std::uint8_t, 2> id, bool alternate) {
  // `length` is left unset here, so BuildRecord uses the natural size unless a caller sets it. The
  // draws below run in a fixed order on which reproducible output depends.
  RecordSpec s;
  s.alternate = alternate;
  s.id = id;
  s.number = U8(rng.Between(1, 99));
  const std::string surname = MakeSurname(rng);
  // The full name ends in the same surname that is stored on its own, as in "Marco Rossi" beside
  // "Rossi".
  std::string full(Pick(rng, kFirstNames));
  full += ' ';
  full += surname;
  s.surname = Encode(surname);
  s.fullName = Encode(full);
  s.position = U8(rng.Between(0, 40));
  s.roles[0] = U8(rng.Between(1, 18));
  s.roles[1] = rng.Percent(50) ? U8(rng.Between(1, 18)) : 0;
  for (std::size_t k = 2; k < 6; ++k) s.roles[k] = rng.Percent(15) ? U8(rng.Between(1, 18)) : 0;
  // Must follow roles[0], from which it is derived, so that the broad position agrees with the
  // main role.
  s.playerType = PlayerTypeFor(s.roles[0]);
  s.nationality = RandomNation(rng);
  s.nationOfBirth = rng.Percent(85) ? s.nationality : RandomNation(rng);
  s.skin = U8(rng.Percent(60) ? 1 : rng.Between(1, 4));
  s.hair = U8(rng.Between(1, 6));
  s.year = static_cast<std::uint16_t>(rng.Between(1960, 1985));
  s.month = U8(rng.Between(1, 12));
  // Month and year have to be set first, because they limit the day; a date such as 30 February
  // cannot come out.
  s.day = U8(rng.Between(1, DaysIn(s.month, s.year)));
  s.height = U8(rng.Between(160, 200));
  s.weight = U8(rng.Between(60, 95));
  for (auto& r : s.skills) r = U8(rng.Between(20, 99));
  const auto foot = rng.Between(0, 99);
  // Draws 0..69 give 0, 70..94 give 1 and 95..99 give 2.
  s.foot = U8(foot < 70 ? 0 : foot < 95 ? 1 : 2);
  for (auto& r : s.setPieces) r = U8(rng.Between(20, 99));
  for (auto& b : s.spare) b = rng.Byte();
  for (auto& b : s.tail) b = rng.Byte();
  s.middle = FreeBytes(rng, rng.Between(0, 120));
  return s;
}

// A code byte that `table` has no entry for; the first choice is the usual suspect.
std::uint8_t UnknownCode(Rng& rng, const models::CodeTable& table, std::uint8_t usual) {
  // `usual` is taken only while the table really lacks it, so adding that code to the table does
  // not turn an unknown code into a known one. The loop needs a table that leaves at least one of
  // the 256 values free, or it would not end.
  if (rng.Percent(50) && table.Lookup(usual) == nullptr) return usual;
  for (;;) {
    const std::uint8_t b = rng.Byte();
    if (table.Lookup(b) == nullptr) return b;
  }
}

// Replaces a random choice of code fields with codes their tables lack. A pass changes nothing
// with probability 0.7^6 * 0.6^6, about 0.5 percent, and is then repeated, so at least one field
// is unknown on return.
void MakeCodesUnknown(Rng& rng, RecordSpec& s) {
  bool any = false;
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
  // If nothing was put in front, out.size() still equals name.size() and at least one byte must
  // follow, so the result is always padded. A 5-byte name therefore grows to between 6 and 9
  // bytes.
  const Bytes after = SpaceBytes(rng, rng.Between(out.size() == name.size() ? 1 : 0, 2));
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

// A single capital in the XOR 0x61 form that ByteForCodePoint tries first: 'A' (0x41) becomes
// 0x20.
Bytes OneLetter(Rng& rng) {
  return {static_cast<std::uint8_t>(('A' + rng.Between(0, 25)) ^ 0x61)};
}

// The four-iterator form of std::equal also compares the lengths, so a surplus or missing marker
// fails. `want` must be in ascending order, as FindMarkers returns its offsets.
bool SameMarkers(const std::vector<std::size_t>& found, std::initializer_list<std::size_t> want) {
  return std::equal(found.begin(), found.end(), want.begin(), want.end());
}

// What is special about one of the requested records; a record has exactly one kind. Candidates
// that are added on top of the requested number are described by a Feature instead.
enum class Kind {
  kNormal,
  kUnknownCodes,
  kBorderline50,
  kPaddedName,
  kOverlapping,
  kDuplicateId,
  kMarkerInside,
};

// There is no default label, so a compiler that warns about unhandled enumerators can point at a
// kind added later. kNormal must not be passed; EmitRecord filters it out.
Feature FeatureOf(Kind kind) {
  switch (kind) {
    case Kind::kUnknownCodes:
      return Feature::kUnknownCodes;
    case Kind::kBorderline50:
      return Feature::kBorderline50;
    case Kind::kPaddedName:
      return Feature::kPaddedName;
    case Kind::kOverlapping:
      return Feature::kOverlapping;
    case Kind::kDuplicateId:
      return Feature::kDuplicateId;
    case Kind::kMarkerInside:
      return Feature::kMarkerInside;
    case Kind::kNormal:
      break;
  }
  throw std::logic_error("a normal record is no feature");
}

// What a later duplicate needs to know about a plain record: the Id and marker to copy, and the
// file offset to report as its partner.
struct Emitted {
  std::size_t offset;
  bool alternate;
  std::array<std::uint8_t, 2> id;
};

// Serves for one database: Run moves the result out, so call it once per object. Appending is the
// only way bytes are added, which keeps markerOffsets in ascending order.
class Builder final {
 public:
  explicit Builder(const Options& o) : opt_(o), rng_(o.seed) {
    idBase_ = rng_.Next() & 0xFFFF;
    // The step is made odd so that it shares no factor with 65536. NextId then goes through all
    // 65536 Ids before one returns, and a repeated Id in a smaller database is a deliberate one.
    idStep_ = (rng_.Next() | 1) & 0xFFFF;
  }

  Database Run() {
    const std::size_t n = opt_.players;
    db_.bytes.assign(kHeader.begin(), kHeader.end());
    const Bytes preamble = FreeBytes(rng_, rng_.Between(16, 64));
    Append(preamble, {});

    std::vector<Kind> kinds(n, Kind::kNormal);
    // One in fifty, but at least 2 and at most 6 per feature: 10 players give 2, 200 give 4 and
    // 1000 give 6.
    const std::size_t count = std::clamp<std::size_t>(n / 50, 2, 6);
    // Claims up to `count` plain slots for one kind. After 32 failed tries a slot is given up
    // silently, so a small database may hold fewer than `count`, or none.
    auto assign = [&](bool on, Kind kind) {
      if (!on || n == 0) return;
      for (std::size_t k = 0; k < count; ++k) {
        for (int attempt = 0; attempt < 32; ++attempt) {
          const std::size_t i = rng_.Between(0, n - 1);
          // A slot keeps the first kind it gets, so the order of the calls below decides who
          // chooses first. Record 0 cannot be a duplicate because nothing precedes it.
          if (kinds[i] != Kind::kNormal || (kind == Kind::kDuplicateId && i == 0)) continue;
          kinds[i] = kind;
          break;
        }
      }
    };
    assign(opt_.unknownCodes, Kind::kUnknownCodes);
    assign(opt_.borderlineSizes, Kind::kBorderline50);
    assign(opt_.paddedNames, Kind::kPaddedName);
    assign(opt_.overlappingShortRecords, Kind::kOverlapping);
    assign(opt_.duplicateIds, Kind::kDuplicateId);
    assign(opt_.markerInsideRecord, Kind::kMarkerInside);

    // Candidates that hold no player, placed before record i (i == n: after the last).
    std::vector<std::vector<Feature>> extras(n + 1);
    // Unlike assign, several extras may share a position, and this works with n == 0 too, when
    // they all go into extras[0].
    auto scatter = [&](bool on, Feature f) {
      if (!on) return;
      for (std::size_t k = 0; k < count; ++k) extras[rng_.Between(0, n)].push_back(f);
    };
    scatter(opt_.zeroFullNameLength, Feature::kZeroFullName);
    scatter(opt_.borderlineSizes, Feature::kBorderline49);

    // Runs one step past the last record so that extras[n] is emitted as well.
    for (std::size_t i = 0; i <= n; ++i) {
      for (Feature f : extras[i]) EmitExtra(f);
      if (i == n) break;
      // Junk depends on no option; roughly 3 in 100 records get it in front of them.
      if (rng_.Percent(3)) EmitExtra(Feature::kJunk);
      EmitRecord(kinds[i]);
    }

    const auto found = FindMarkers(db_.bytes);
    // Compares the whole image, not just its pieces. A candidate begins with BC, which cannot be
    // the second or third byte of a marker, so none forms where a candidate joins what precedes
    // it; the header and its seam with the preamble are covered only by this scan.
    if (found != db_.markerOffsets) throw std::logic_error("generator laid out a stray marker");
    if (opt_.computeExpected) db_.expected = ExpectedPlayers(db_.bytes, db_.markerOffsets);
    // A member is not moved implicitly on return, so without std::move the whole image would be
    // copied.
    return std::move(db_);
  }

 private:
  // Walks the 16-bit Ids by a fixed step and stores the high byte first. With base 0x1234 and step
  // 0x0101 the Ids are 1234, 1335, 1436. No random number is drawn here.
  std::array<std::uint8_t, 2> NextId() {
    const std::uint64_t v = (idBase_ + idCounter_++ * idStep_) & 0xFFFF;
    return {U8(v >> 8), U8(v)};
  }

  // With the option off, && skips the draw, so switching it changes the rest of the sequence and
  // not just the markers.
  bool NextAlternate() { return opt_.alternateMarkers && rng_.Percent(10); }

  // Appends `bytes`, whose markers stand at `markers` (offsets within `bytes`).
  std::size_t Append(const Bytes& bytes, std::initializer_list<std::size_t> markers) {
    // Taken before the insert, when the old size is the offset at which the new bytes will start.
    const std::size_t at = db_.bytes.size();
    db_.bytes.insert(db_.bytes.end(), bytes.begin(), bytes.end());
    for (std::size_t m : markers) db_.markerOffsets.push_back(at + m);
    return at;
  }

  // Builds the record that `make` draws until it holds no marker but its own.
  template <typename Make>
  Bytes Clean(Make make) {
    // Redrawing is needed because fields can combine into a marker: Id bytes BC 02 followed by
    // number 1 would start a second candidate at offset 3. The limit turns a spec that can never
    // pass into an exception instead of an endless loop.
    for (int attempt = 0; attempt < 10000; ++attempt) {
      Bytes b = BuildRecord(make());
      if (SameMarkers(FindMarkers(b), {0})) return b;
    }
    throw std::logic_error("generator could not avoid a marker");
  }

  // Emits a candidate that ExpectedPlayers must skip, either for being under the minimum size or
  // for a full-name length of zero. It still has a marker, so it also ends the candidate before
  // it.
  void EmitExtra(Feature f) {
    const auto id = NextId();
    const bool alt = NextAlternate();
    Bytes b;
    if (f == Feature::kJunk) {
      // A marker and an Id followed by noise, too short to be a player.
      const std::size_t length = rng_.Between(8, kMinRecordSize - 1);
      // The noise is at least 3 bytes long. FreeBytes cannot see the Id in front of it, so Id BC
      // 02 plus a first noise byte of 00 would form a marker, hence the scan and retry.
      do {
        const auto& marker = alt ? kAlternateMarker : kStartMarker;
        b.assign(marker.begin(), marker.end());
        b.insert(b.end(), id.begin(), id.end());
        const Bytes noise = FreeBytes(rng_, length - b.size());
        b.insert(b.end(), noise.begin(), noise.end());
      } while (!SameMarkers(FindMarkers(b), {0}));
    } else if (f == Feature::kZeroFullName) {
      // At least 3 middle bytes bring the size to 29 + 3 + 18 = 50 before the surname is counted,
      // so the empty full name is the sole reason for rejection. The filler range 0x03..0xBB holds
      // no byte that occurs in a marker.
      b = Clean([&] {
        RecordSpec s = RandomSpec(rng_, id, alt);
        s.fullName.clear();
        while (s.middle.size() < 3) s.middle.push_back(U8(rng_.Between(0x03, 0xBB)));
        return s;
      });
    } else {  // kBorderline49
      // 29 fixed bytes, two one-byte names and the 18-byte end part make 49, one short of the
      // minimum.
      b = Clean([&] {
        RecordSpec s = RandomSpec(rng_, id, alt);
        s.surname = OneLetter(rng_);
        s.fullName = OneLetter(rng_);
        s.middle.clear();
        return s;
      });
    }
    const std::size_t at = Append(b, {0});
    db_.placements.push_back({f, at, b.size()});
  }

  // `inner` is the related offset stored with the placement: the earlier record for a duplicate,
  // the inner marker for kMarkerInside, and 0 otherwise. The lambdas capture `id` and `alt` by
  // reference, so a duplicate must overwrite both before calling Clean.
  void EmitRecord(Kind kind) {
    auto id = NextId();
    bool alt = NextAlternate();
    std::size_t inner = 0;
    std::size_t innerAt = 0;
    Bytes b;
    switch (kind) {
      case Kind::kNormal:
        b = Clean([&] { return RandomSpec(rng_, id, alt); });
        break;
      case Kind::kUnknownCodes:
        b = Clean([&] {
          RecordSpec s = RandomSpec(rng_, id, alt);
          MakeCodesUnknown(rng_, s);
          return s;
        });
        break;
      // One byte more than kBorderline49: 29 + 1 + 2 + 18 = 50, the smallest size that is
      // accepted.
      case Kind::kBorderline50:
        b = Clean([&] {
          RecordSpec s = RandomSpec(rng_, id, alt);
          s.surname = OneLetter(rng_);
          s.fullName = OneLetter(rng_);
          s.fullName.push_back(0x00);  // "a"
          s.middle.clear();
          return s;
        });
        break;
      case Kind::kPaddedName:
        b = Clean([&] {
          RecordSpec s = RandomSpec(rng_, id, alt);
          s.surname = Pad(rng_, s.surname);
          if (rng_.Percent(50)) s.fullName = Pad(rng_, s.fullName);
          return s;
        });
        break;
      case Kind::kOverlapping:
        b = Clean([&] { return OverlappingSpec(id, alt); });
        break;
      case Kind::kDuplicateId: {
        // With no plain record to copy from, this one is made plain itself. Changing `kind`
        // matters: the record then enters records_ and gets no placement.
        if (records_.empty()) {
          b = Clean([&] { return RandomSpec(rng_, id, alt); });
          kind = Kind::kNormal;
          break;
        }
        const Emitted& earlier = records_[rng_.Between(0, records_.size() - 1)];
        id = earlier.id;
        // The marker is copied too, so both records end up in the same one of the two lists that
        // ExpectedPlayers builds.
        alt = earlier.alternate;
        inner = earlier.offset;
        b = Clean([&] { return RandomSpec(rng_, id, alt); });
        break;
      }
      case Kind::kMarkerInside:
        b = MarkerInside(id, alt, innerAt);
        break;
    }
    // Both markers have to be noted, or the final comparison in Run would find the inner one
    // unannounced.
    const std::size_t at = kind == Kind::kMarkerInside ? Append(b, {0, innerAt}) : Append(b, {0});
    // Duplicates and other awkward records are not remembered, so a repeated Id always points back
    // to a plain record.
    if (kind == Kind::kNormal) records_.push_back({at, alt, id});
    if (kind == Kind::kMarkerInside) inner = at + innerAt;
    if (kind != Kind::kNormal) db_.placements.push_back({FeatureOf(kind), at, b.size(), inner});
  }

  // 50..60 bytes with names long enough that the first part runs into the end part; every
  // other one so long that some first-part fields lie past the record's end.
  RecordSpec OverlappingSpec(std::array<std::uint8_t, 2> id, bool alt) {
    RecordSpec s = RandomSpec(rng_, id, alt);
    const std::size_t length = rng_.Between(kMinRecordSize, 60);
    // A set length makes BuildRecord ignore the middle part and drop first-part bytes that do not
    // fit.
    s.length = length;
    std::string full(Pick(rng_, kFirstNames));
    full += ' ';
    full += Pick(rng_, kFirstNames);
    full += ' ';
    full += MakeSurname(rng_);
    Bytes fullName = Encode(full);
    // The full-name length byte sits at 8+n and must stay inside the record.
    if (s.surname.size() > 12) s.surname.resize(12);
    if (rng_.Percent(50)) {
      // The first part ends 1..17 bytes into the end part.
      const std::size_t total = length - 47 + rng_.Between(1, 17);
      s.surname.resize(std::min(s.surname.size(), total / 2));
      // The surname gets at most half of `total`, which is at least 4, so the full name cannot
      // shrink to nothing and cause the record to be skipped.
      const std::size_t a = total - s.surname.size();
      fullName.resize(a, 0x00);  // cut, or filled up with "a"
    }
    s.fullName = std::move(fullName);
    return s;
  }

  // A record whose middle part holds a second record's first part; the reader splits it in
  // two at that marker. Every other inner candidate is kept (50+ bytes), the rest is 49.
  Bytes MarkerInside(std::array<std::uint8_t, 2> id, bool alt, std::size_t& innerAt) {
    // Counts calls, not attempts, so retries do not disturb the alternation; the first call keeps
    // its inner candidate.
    const bool keepInner = markerInsideCount_++ % 2 == 0;
    const auto innerId = NextId();
    const bool innerAlt = rng_.Percent(50);
    for (int attempt = 0; attempt < 10000; ++attempt) {
      RecordSpec innerSpec = RandomSpec(rng_, innerId, innerAlt);
      if (keepInner) {
        innerSpec.middle.resize(std::min<std::size_t>(innerSpec.middle.size(), 20));
      } else {
        // Leaves the inner candidate at 49 bytes, so that the reader finds its marker but yields
        // no player for it.
        innerSpec.surname = OneLetter(rng_);
        innerSpec.fullName = OneLetter(rng_);
        innerSpec.middle.clear();
      }
      const Bytes innerBytes = BuildRecord(innerSpec);
      RecordSpec outer = RandomSpec(rng_, id, alt);
      const std::size_t firstPart = kFirstPartFixed + outer.surname.size() + outer.fullName.size();
      // The outer candidate ends at the inner marker, so `prefix` must bring it to the minimum
      // size and hold the 18 bytes that will be read as its end part. A first part of 45 bytes
      // needs max(18, 5) = 18, which puts the inner marker at 63..83. The comparison keeps the
      // unsigned subtraction from wrapping.
      const std::size_t prefix =
          std::max<std::size_t>(kEndPartSize,
                                kMinRecordSize > firstPart ? kMinRecordSize - firstPart : 0) +
          rng_.Between(0, 20);
      outer.middle = FreeBytes(rng_, prefix);
      // The inner record goes in without its end part; the outer record's own end part follows
      // directly and serves as the inner one's. The inner candidate thus keeps the size of
      // innerBytes.
      outer.middle.insert(outer.middle.end(), innerBytes.begin(),
                          innerBytes.end() - static_cast<std::ptrdiff_t>(kEndPartSize));
      Bytes b = BuildRecord(outer);
      innerAt = firstPart + prefix;
      if (SameMarkers(FindMarkers(b), {0, innerAt})) return b;
    }
    throw std::logic_error("generator could not avoid a marker");
  }

  // Held by reference, so the options must outlive the Builder. Generate's temporary is gone
  // before its argument.
  const Options& opt_;
  Rng rng_;
  Database db_;
  std::vector<Emitted> records_;
  std::uint64_t idBase_ = 0;
  std::uint64_t idStep_ = 1;
  std::uint64_t idCounter_ = 0;
  std::uint64_t markerInsideCount_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

std::uint64_t Rng::Next() {
  // The SplitMix64 generator. It uses nothing but unsigned 64-bit arithmetic, which wraps by
  // definition, so a seed gives the same sequence on every platform.
  state_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Both ends are included and one Next() is spent even if lo == hi. `lo` must not exceed `hi`, and
// the full 64-bit range is not allowed, because hi - lo + 1 would wrap to 0 as the divisor.
std::uint64_t Rng::Between(std::uint64_t lo, std::uint64_t hi) {
  return lo + Next() % (hi - lo + 1);
}

// Lays out the first part from the front and the end part from the back, with the middle between
// them. Name lengths are stored in one byte each, so names must stay within 255 bytes for the
// record to read back.
Bytes BuildRecord(const RecordSpec& s) {
  const std::size_t n = s.surname.size();
  const std::size_t a = s.fullName.size();
  const std::size_t b = n + a;
  const std::size_t natural = kFirstPartFixed + b + s.middle.size() + kEndPartSize;
  const std::size_t length = s.length.value_or(natural);
  Bytes r(length, 0);
  // Drops writes beyond the record, which lets a forced length cut the first part short without
  // checks at the calls.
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
  // The year is stored low byte first: 1975 is 0x07B7 and becomes B7 07.
  put(24 + b, U8(s.year & 0xFF));
  put(25 + b, U8(s.year >> 8));
  put(26 + b, s.height);
  put(27 + b, s.weight);
  put(28 + b, s.nationOfBirth);
  // Only the natural length reserves room for the middle; with a forced length this copy could run
  // past the end.
  if (!s.length) {
    std::copy(s.middle.begin(), s.middle.end(), r.begin() + static_cast<std::ptrdiff_t>(29 + b));
  }
  // The end part is placed from the record's end and, in a short record, over the first part.
  if (length > 30) {
    // Ten skills, the foot, five set pieces and two tail bytes fill these 18 bytes. Written last,
    // they win wherever the two parts overlap.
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

// All or nothing: invalid UTF-8 or one character without a byte gives no result. The output has
// one byte per character, so "Niccolò" takes 8 bytes in UTF-8 and 7 here.
std::optional<Bytes> EncodeName(std::string_view utf8) {
  const auto cps = Utf8ToCodePoints(utf8);
  if (!cps) return std::nullopt;
  Bytes out;
  out.reserve(cps->size());
  for (char32_t cp : *cps) {
    const auto b = ByteForCodePoint(cp);
    if (!b) return std::nullopt;
    out.push_back(*b);
  }
  return out;
}

// Reads one candidate, from its marker to the end of the span. A field that does not fit keeps the
// value a fresh Player has, and damaged or overlapping lengths are followed as they stand.
models::Player ReadRecord(std::span<const std::uint8_t> r) {
  models::Player p;
  const std::size_t length = r.size();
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
  // The stated length is kept even if the name itself does not fit and stays unset.
  p.SurNameDigits = static_cast<std::int64_t>(n);
  if (fits(8, n)) p.SurName = DecodeName(r.subspan(8, n));
  std::size_t a = 0;
  // If a large surname length pushes this byte past the end, `a` stays 0 and ExpectedPlayers skips
  // the record.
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
  if (length > 30) {
    // Counted from the end whatever the names say, so in a short record the same bytes may be read
    // both here and as first-part fields.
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
  // Written as i + 3 <= size because size - 3 would wrap for inputs under three bytes.
  for (std::size_t i = 0; i + 3 <= data.size(); ++i) {
    if (data[i] == 0xBC && data[i + 1] == 0x02 && data[i + 2] <= 0x01) out.push_back(i);
  }
  return out;
}

// Turns on the awkward features but leaves alternateMarkers and computeExpected at their defaults.
Options Options::Awkward(std::uint64_t seed, std::size_t players) {
  Options o;
  o.seed = seed;
  o.players = players;
  o.unknownCodes = o.zeroFullNameLength = o.borderlineSizes = o.paddedNames =
      o.overlappingShortRecords = o.duplicateIds = o.markerInsideRecord = true;
  return o;
}

// Throws std::logic_error if marker-free bytes cannot be produced or the final scan disagrees.
Database Generate(const Options& options) {
  return Builder(options).Run();
}

// The offsets must be ascending and lie within `file`, since a candidate runs to the next marker,
// or to the end of the file for the last one.
std::vector<models::Player> ExpectedPlayers(std::span<const std::uint8_t> file,
                                            std::span<const std::size_t> markerOffsets) {
  std::vector<models::Player> starts;
  std::vector<models::Player> alternates;
  for (std::size_t k = 0; k < markerOffsets.size(); ++k) {
    const std::size_t at = markerOffsets[k];
    const std::size_t end = k + 1 < markerOffsets.size() ? markerOffsets[k + 1] : file.size();
    // A skipped candidate still marks where its predecessor ends; its bytes are not joined to the
    // record before it.
    if (end - at < kMinRecordSize) continue;
    const auto record = file.subspan(at, end - at);
    models::Player p = ReadRecord(record);
    if (p.FullNameDigits == 0) continue;
    p.Offset = static_cast<std::int64_t>(at);
    p.RawData = models::RawBytes(record);
    (record[2] == 0x00 ? starts : alternates).push_back(std::move(p));
  }
  // The result is not in file order: records whose third marker byte is 00 come first, then the
  // others, each group in file order.
  starts.insert(starts.end(), std::make_move_iterator(alternates.begin()),
                std::make_move_iterator(alternates.end()));
  return starts;
}

// Writes a temporary file beside the target and renames it over the target only after a complete
// write, so a failed write leaves an existing file as it was. `error` may be null.
bool WriteDatabase(const std::string& path, std::span<const std::uint8_t> bytes,
                   std::string* error) {
  auto fail = [&](const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
    return false;
  };
  const std::string temp = path + ".gen-tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return fail("cannot write " + path, errno);
  const std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
  // errno is saved after each step because the next call may change it; the message below uses the
  // value from the first step that failed.
  const int writeErr = errno;
  const bool flushed = std::fflush(f) == 0;
  const int flushErr = errno;
  // Runs even after a failed write or flush, so that the handle is released before the temporary
  // file is removed.
  const bool closed = std::fclose(f) == 0;
  const int closeErr = errno;
  if (written != bytes.size() || !flushed || !closed) {
    std::remove(temp.c_str());
    return fail("cannot write " + path, written != bytes.size() ? writeErr
                                        : !flushed              ? flushErr
                                                                : closeErr);
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    if (error) *error = "cannot replace " + path + ": " + ec.message();
    return false;
  }
  return true;
}

// Returns one line per differing field, such as "Height: want 180, got 181"; an empty list means
// that no difference was found.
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
// #f turns the member name into the label, so the text cannot drift from the field compared. A
// member added to Player needs a line of its own below to be checked.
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
  // An empty RawData in `want` means that it is not to be compared. The message shows both sizes
  // but at most the first 8 bytes of each side.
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
