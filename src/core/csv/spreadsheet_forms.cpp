#include "csv/spreadsheet_forms.h"

#include <array>
#include <cstddef>

#include "csv/csv_reader.h"
#include "format/char_map.h"
#include "format/hex.h"
#include "format/utf8.h"

namespace golvara::csv {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The Id that the four characters `text` spell, or -1.
std::int32_t IdOf(std::string_view text) {
  if (text.size() != 4) return -1;
  std::int32_t value = 0;
  for (const char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// A whole number a spreadsheet wrote: `digits` times ten to `exponent`, with no zeros at
// either end of `digits`; empty digits for zero.
struct Number {
  std::string digits;
  int exponent = 0;
};

// Longest run of digits a spreadsheet writes for a number in full (7E99 has 100).
constexpr std::size_t kMostDigits = 128;
// The significant digits a double keeps for certain.
constexpr std::size_t kSignificantDigits = 15;

// `cell` as a number a spreadsheet writes: digits, a decimal separator (`.` or `,`) with more
// digits, an exponent with or without a sign. A number is written without leading zeros, so
// `0829` is not one (it is a text an Id column kept).
std::optional<Number> ReadNumber(std::string_view cell) {
  std::size_t i = 0;
  std::string digits;
  while (i < cell.size() && IsDigit(cell[i])) digits += cell[i++];
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  int exponent = 0;
  if (i < cell.size() && (cell[i] == '.' || cell[i] == ',')) {
    ++i;
    const std::size_t start = i;
    while (i < cell.size() && IsDigit(cell[i])) digits += cell[i++];
    if (i == start) return std::nullopt;
    exponent -= static_cast<int>(i - start);
  }
  if (i < cell.size() && (cell[i] == 'E' || cell[i] == 'e')) {
    ++i;
    bool negative = false;
    if (i < cell.size() && (cell[i] == '+' || cell[i] == '-')) negative = cell[i++] == '-';
    const std::size_t start = i;
    int written = 0;
    while (i < cell.size() && IsDigit(cell[i]) && i - start < 4) {
      written = written * 10 + (cell[i++] - '0');
    }
    if (i == start) return std::nullopt;
    exponent += negative ? -written : written;
  }
  if (i != cell.size() || digits.size() > kMostDigits) return std::nullopt;
  Number number;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return number;
  digits.erase(0, first);
  // Spreadsheets hold numbers as doubles and may write one with all its noise
  // (`6.9999999999999999999E+53` for 7E53): a double keeps 15 significant digits.
  if (digits.size() > kSignificantDigits) {
    const bool up = digits[kSignificantDigits] >= '5';
    exponent += static_cast<int>(digits.size() - kSignificantDigits);
    digits.resize(kSignificantDigits);
    for (std::size_t k = digits.size(); up && k-- > 0;) {
      if (digits[k] != '9') {
        ++digits[k];
        break;
      }
      digits[k] = '0';
      if (k == 0) digits.insert(digits.begin(), '1');
    }
  }
  const std::size_t last = digits.find_last_not_of('0');
  exponent += static_cast<int>(digits.size() - 1 - last);
  number.digits = digits.substr(0, last + 1);
  number.exponent = exponent;
  return number;
}

void Add(std::vector<std::int32_t>& ids, const std::string& text) {
  const std::int32_t id = IdOf(text);
  if (id < 0) return;
  for (const std::int32_t known : ids) {
    if (known == id) return;
  }
  ids.push_back(id);
}

// Ids of digits and of E-notation (`0829`, `42E2`, `7E20`, `05E1`) whose number is `number`.
void IdsOfNumber(const Number& number, std::vector<std::int32_t>& ids) {
  const auto digit = [](int n) { return std::string(1, static_cast<char>('0' + n)); };
  if (number.digits.empty()) {
    Add(ids, "0000");
    for (int e = 0; e < 100; ++e) Add(ids, "0E" + digit(e / 10) + digit(e % 10));
    for (int e = 0; e < 10; ++e) Add(ids, "00E" + digit(e));
    return;
  }
  const std::string& d = number.digits;
  const int x = number.exponent;
  if (x < 0) return;
  if (d.size() + static_cast<std::size_t>(x) <= 4) {
    Add(ids, std::string(4 - d.size() - static_cast<std::size_t>(x), '0') + d +
                 std::string(static_cast<std::size_t>(x), '0'));
  }
  if (d.size() == 1) {
    if (x <= 99) Add(ids, d + "E" + digit(x / 10) + digit(x % 10));
    if (x <= 9) Add(ids, "0" + d + "E" + digit(x));
    if (x >= 1 && x <= 10) Add(ids, d + "0E" + digit(x - 1));
  } else if (d.size() == 2 && x <= 9) {
    Add(ids, d + "E" + digit(x));
  }
}

// Ids of a day and a month name (`4DEC`, `1FEB`) that `cell` writes as a date: three groups of
// digits joined by one of `/`, `-`, `.`, as year, month, day or month, day, year or day, month,
// year, the year of two or four digits.
void IdsOfDate(std::string_view cell, std::vector<std::int32_t>& ids) {
  char separator = 0;
  std::array<std::string_view, 3> groups;
  std::size_t count = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= cell.size(); ++i) {
    if (i < cell.size() && IsDigit(cell[i])) continue;
    if (i < cell.size()) {
      if (separator == 0) separator = cell[i];
      if (cell[i] != separator || (separator != '/' && separator != '-' && separator != '.')) {
        return;
      }
    }
    if (i == start || i - start > 4 || count == groups.size()) return;
    groups[count++] = cell.substr(start, i - start);
    start = i + 1;
  }
  if (count != 3) return;
  const auto value = [](std::string_view group) {
    int n = 0;
    for (const char c : group) n = n * 10 + (c - '0');
    return n;
  };
  const auto dayMonth = [&](std::string_view year, std::string_view month, std::string_view day) {
    if (year.size() != 2 && year.size() != 4) return;
    if (month.size() > 2 || day.size() > 2) return;
    const int d = value(day);
    if (d < 1 || d > 9) return;
    const char digit = static_cast<char>('0' + d);
    if (value(month) == 12) Add(ids, std::string(1, digit) + "DEC");
    if (value(month) == 2) Add(ids, std::string(1, digit) + "FEB");
  };
  dayMonth(groups[0], groups[1], groups[2]);
  dayMonth(groups[2], groups[0], groups[1]);
  dayMonth(groups[2], groups[1], groups[0]);
}

// The Windows-1252 byte of `cp`, or -1 when it has none.
int Windows1252Byte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  static const std::array<char32_t, 32> high = [] {
    std::array<char32_t, 32> chars{};
    for (std::size_t b = 0; b < chars.size(); ++b) {
      chars[b] = models::Windows1252Char(static_cast<std::uint8_t>(0x80 + b));
    }
    return chars;
  }();
  for (std::size_t b = 0; b < high.size(); ++b) {
    if (high[b] == cp) return static_cast<int>(0x80 + b);
  }
  return -1;
}

}  // namespace

bool MayBeSpreadsheetForm(std::string_view cell) {
  if (cell.empty() || !IsDigit(cell[0])) return false;
  for (const char c : cell) {
    if (!IsDigit(c) && c != '.' && c != ',' && c != 'E' && c != 'e' && c != '+' && c != '-' &&
        c != '/') {
      return false;
    }
  }
  return true;
}

std::vector<std::int32_t> IdsSpreadsheetMayHaveWritten(std::string_view cell) {
  std::vector<std::int32_t> ids;
  if (!MayBeSpreadsheetForm(cell)) return ids;
  // Spreadsheets write E-notation with a separator or a sign (`4.20E+03`, `7E+020`), so four
  // hex digits with an E are an Id they left alone.
  if (IdOf(cell) >= 0 && cell.find_first_not_of("0123456789") != std::string_view::npos) {
    return ids;
  }
  if (const std::optional<Number> number = ReadNumber(cell)) {
    IdsOfNumber(*number, ids);
  } else {
    IdsOfDate(cell, ids);
  }
  return ids;
}

std::optional<MisreadPiece> FindUtf8ReadAsWindows1252(std::string_view text) {
  std::u32string points = format::DecodeUtf8(text);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const int lead = Windows1252Byte(points[i]);
    std::size_t more = 0;
    if (lead >= 0xC2 && lead <= 0xDF) more = 1;
    if (lead >= 0xE0 && lead <= 0xEF) more = 2;
    if (lead >= 0xF0 && lead <= 0xF4) more = 3;
    if (more == 0 || i + more >= points.size()) continue;
    std::string bytes(1, static_cast<char>(lead));
    for (std::size_t k = 1; k <= more; ++k) {
      const int b = Windows1252Byte(points[i + k]);
      if (b < 0x80 || b > 0xBF) break;
      bytes += static_cast<char>(b);
    }
    if (bytes.size() != more + 1 || !IsValidUtf8(bytes)) continue;
    MisreadPiece piece;
    piece.seen = format::EncodeUtf8(std::u32string_view(points).substr(i, more + 1));
    piece.meant = std::move(bytes);
    return piece;
  }
  return std::nullopt;
}

}  // namespace golvara::csv
