// Invented names and their encoding into name bytes. The encoding follows its own rule (the
// Windows-1252 byte XOR 0x61) and checks the result against CharMap, so it does not lean on
// the core's name encoder.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "format/char_map.h"
#include "format/utf8.h"
#include "gen/generator.h"
#include "gen/generator_detail.h"

namespace testgen {

namespace {

using models::Bytes;

// Windows-1252 bytes 0x80..0x9F; the five undefined ones stand for themselves.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Windows-1252 byte of `cp`, if it has one.
std::optional<std::uint8_t> Cp1252Byte(char32_t cp) {
  // Code points below 0x80 and from 0xA0 to 0xFF have the same number as their Windows-1252 byte,
  // so the cast loses nothing. The gap between them is left to the table.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<std::uint8_t>(cp);
  for (std::size_t k = 0; k < 32; ++k) {
    // The index gives the low bits of the byte: U+20AC stands at k = 0 and yields 0x80, U+0178 at
    // k = 31 yields 0x9F.
    if (kCp1252High[k] == cp) return static_cast<std::uint8_t>(0x80 + k);
  }
  return std::nullopt;
}

// Computes the byte by the XOR rule and accepts it only when CharMap maps that byte back to `cp`.
// For 'A' (0x41) the rule proposes 0x20.
std::optional<std::uint8_t> ByteForCodePoint(char32_t cp) {
  if (const auto x = Cp1252Byte(cp)) {
    const auto ruled = static_cast<std::uint8_t>(*x ^ 0x61);
    if (models::CharMap[ruled] == cp) return ruled;
  }
  // Reached when `cp` has no Windows-1252 byte or CharMap disagrees with the rule. The scan runs
  // upwards, so the lowest matching byte wins and the result stays the same from run to run.
  for (std::size_t b = 0; b < 256; ++b) {
    if (models::CharMap[b] == cp) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

// The syllables and first names the invented names are made of.

constexpr std::string_view kFirstNames[] = {
    "Marco",     "Luca",   "Giovanni", "Andrea",  "Paolo",    "Stefano", "Roberto",  "Alessio",
    "Francesco", "Davide", "Matteo",   "Simone",  "Fabio",    "Niccolò", "Gianluca", "Salvatore",
    "Antonio",   "Mario",  "Giuseppe", "Daniele", "Federico", "Lorenzo", "Riccardo", "Emanuele",
    "Mattia",    "Ettore", "Corrado",  "Gino",    "Ugo",      "Nicola",  "John",     "James",
    "David",     "Steven", "Peter",    "Mark",    "Paul",     "Gary",    "Ian",      "Tony",
    "Kevin",     "Jürgen", "José",     "André",   "Raúl",     "Noël",    "Björn",    "Joël"};

// Adding, removing or reordering entries in these lists changes the names that a seed produces,
// because Pick turns a random number into an index. Each character used here also needs a byte in
// CharMap, or Encode throws.
constexpr std::string_view kItalianStarts[] = {
    "Ros", "Bel", "Fer", "Mar", "Col", "Gal",  "Ric", "Bar", "Con", "Mor", "Lom", "Ser",
    "Pel", "Vit", "Car", "Mon", "Fab", "Gior", "Lu",  "Bru", "Cas", "Fon", "Man", "Tor",
    "San", "Val", "Pa",  "Ba",  "Ga",  "Sca",  "Bor", "Tad", "Zan", "Cic", "Do",  "Me"};
// Four of the 14 entries are empty, so 4 draws in 14 join start and end directly, as in "Ros" +
// "si".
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

// N comes from the array itself, so the index range follows the list when it grows. Each call
// takes one number from `rng`.
template <std::size_t N>
std::string_view Pick(Rng& rng, const std::string_view (&list)[N]) {
  return list[rng.Between(0, N - 1)];
}

}  // namespace

namespace detail {

std::string_view RandomFirstName(Rng& rng) {
  return Pick(rng, kFirstNames);
}

std::string_view SheetBaitName(std::size_t k) {
  // Numbers, dates, times, percentages, currencies, truth values in English and Italian,
  // formulas, names a spreadsheet's quote handling may change, and separators.
  static constexpr std::string_view kBaits[] = {"0012",
                                                "1E05",
                                                "1,5",
                                                "3/4",
                                                "12:30",
                                                "50%",
                                                "TRUE",
                                                "'Rossi",
                                                "12-05",
                                                "1.000",
                                                "Vero",
                                                "falso",
                                                "=1+2",
                                                "+39",
                                                "-5",
                                                "@Somma",
                                                "€5",
                                                "5 €",
                                                "$3",
                                                "4DEC",
                                                "0829",
                                                "1e3",
                                                "3-4-2026",
                                                "12.05.2026",
                                                "=A1*2",
                                                "1/2",
                                                "-Rossi",
                                                "''Bassi",
                                                "Rossi; Bianchi",
                                                "Rossi,Bianchi",
                                                "1 000",
                                                "12:30:15"};
  return kBaits[k % std::size(kBaits)];
}

std::string MakeSurname(Rng& rng) {
  std::string s;
  // One draw from 0..99 selects the style: 0..69 Italian, 70..91 English, 92..99 German, which is
  // 70, 22 and 8 in 100.
  const auto style = rng.Between(0, 99);
  if (style < 70) {
    if (rng.Percent(6)) s += "D'";
    // Each part is appended in its own statement, which fixes the order of the draws. Inside one
    // larger expression the compiler could choose the order, and a seed would no longer give the
    // same name everywhere.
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

Bytes Encode(std::string_view text) {
  auto bytes = EncodeName(text);
  if (!bytes) throw std::logic_error("generator name outside CharMap: " + std::string(text));
  return *std::move(bytes);
}

std::string DecodeName(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) functions::AppendUtf8(out, models::CharMap[b]);
  // Trimming happens after decoding, so any byte that CharMap turns into a space is stripped,
  // whatever its value. Spaces inside the name stay.
  const auto first = out.find_first_not_of(' ');
  // Empty input and names made only of spaces both end here as an empty string.
  if (first == std::string::npos) return {};
  const auto last = out.find_last_not_of(' ');
  // For " Rossi " first is 1 and last is 5, which gives a length of 5.
  return out.substr(first, last - first + 1);
}

}  // namespace detail

std::optional<Bytes> EncodeName(std::string_view utf8) {
  Bytes out;
  // The UTF-8 size is an upper bound, since each code point takes at least one byte there and
  // gives one here: "Müller" has 7 bytes and encodes to 6.
  out.reserve(utf8.size());
  const char* in = utf8.data();
  const char* const end = in + utf8.size();
  while (in < end) {
    const functions::Utf8Step step = functions::DecodeUtf8Step(in, end);
    // A U+FFFD of one byte stands for a broken sequence; a written-out U+FFFD takes three
    // bytes and simply has no byte of its own below.
    if (step.codePoint == U'\uFFFD' && step.length == 1) return std::nullopt;
    const auto b = ByteForCodePoint(step.codePoint);
    // One character without a byte rejects the whole text; the bytes gathered so far are dropped.
    if (!b) return std::nullopt;
    out.push_back(*b);
    in += step.length;
  }
  // Empty text comes back as an empty name, which is distinct from the nullopt of a failure.
  return out;
}

}  // namespace testgen
