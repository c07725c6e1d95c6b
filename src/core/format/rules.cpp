#include "format/rules.h"

#include "format/messages.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace golvara::format {

namespace {

struct Date {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

bool IsLeap(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the array, so callers must check that it is 1 to 12 first.
unsigned DaysInMonth(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly YYYY-MM-DD with a real calendar date.
std::optional<Date> ParseDate(std::string_view text) {
  // The exact length keeps every fixed index below within the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto digits = [&](std::size_t from, std::size_t count) -> std::optional<unsigned> {
    unsigned value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
  };
  const auto y = digits(0, 4);
  const auto m = digits(5, 2);
  const auto d = digits(8, 2);
  // The order matters: the month is checked before DaysInMonth uses it. Year 0000 is accepted and
  // counts as a leap year.
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > DaysInMonth(*y, *m)) {
    return std::nullopt;
  }
  return Date{*y, *m, *d};
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(Date date) {
  std::int64_t y = date.year;
  const auto m = static_cast<std::int64_t>(date.month);
  const auto d = static_cast<std::int64_t>(date.day);
  // Years are counted from March, which puts the leap day at the end. For 1970-01-01 this gives y
  // = 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted by 399 to round down instead.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string TwoDigits(std::int64_t value) {
  return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

bool ValidateRange(std::string_view text, std::size_t maxChars, std::int64_t min,
                   std::int64_t max) {
  // Empty text passes, so a caller that needs a value must test for that itself.
  if (text.empty()) return true;
  // A sign and leading zeros count as characters: "+12" is too long for a day, though its value is
  // in range.
  if (text.size() > maxChars) return false;
  const auto value = ParseWholeNumber(text);
  return value && *value >= min && *value <= max;
}

Status EntryError(bool ok, const MessageFormat& message) {
  if (ok) return std::nullopt;
  return Errorf(message);
}

constexpr const MessageFormat* kFormatMessages[] = {
#define GOLVARA_MESSAGE(name, text) &msg::name,
#include "format/messages.def"
#undef GOLVARA_MESSAGE
};

}  // namespace

std::span<const MessageFormat* const> FormatMessages() {
  return kFormatMessages;
}

std::int64_t CalculateAge(std::string_view birthString) {
  constexpr Date kEarliest{1, 1, 1};
  // Text that is not a real date counts as 0001-01-01 rather than failing; the span then saturates
  // below, at about 292 years.
  const Date birth = ParseDate(birthString).value_or(kEarliest);
  const Date reference = *ParseDate(kReferenceDate);
  const std::int64_t seconds = (DaysFromCivil(reference) - DaysFromCivil(birth)) * 86400;
  // The span is held in nanoseconds and saturates at the signed 64-bit bounds.
  constexpr std::int64_t kNanos = 1'000'000'000;
  // Rounded down to 9223372036, so multiplying any span within this limit by kNanos cannot
  // overflow.
  constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / kNanos;
  std::int64_t nanos = 0;
  if (seconds > kMaxSeconds) {
    nanos = std::numeric_limits<std::int64_t>::max();
  } else if (seconds < -kMaxSeconds) {
    nanos = std::numeric_limits<std::int64_t>::min();
  } else {
    nanos = seconds * kNanos;
  }
  // Whole seconds and the remainder are converted separately, because a double cannot hold every
  // 64-bit nanosecond count exactly.
  const double spanSeconds =
      static_cast<double>(nanos / kNanos) + static_cast<double>(nanos % kNanos) / 1e9;
  // The cast drops the fraction, so a year counts only once completed, and a birth less than a
  // year after the reference date gives 0.
  return static_cast<std::int64_t>(spanSeconds / kSecondsPerAgeYear);
}

// The month is checked before the cast and the table lookup. 29 February exists in 2000 but not in
// 1900.
bool DateExists(std::int64_t year, std::int64_t month, std::int64_t day) {
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= DaysInMonth(year, static_cast<unsigned>(month));
}

// The year is not padded, so only years 1000 to 9999 give the ten characters ParseDate asks for.
std::string BirthDateText(std::int64_t year, std::int64_t month, std::int64_t day) {
  return std::to_string(year) + "-" + TwoDigits(month) + "-" + TwoDigits(day);
}

std::int64_t AverageRating(double speed, double stamina, double aggression, double quality) {
  const double sum = speed + stamina + aggression + quality;
  // The fraction is dropped, not rounded: 70, 71, 72 and 74 add up to 287, and 71.75 becomes 71.
  return static_cast<std::int64_t>(sum * 0.25);
}

std::int64_t CalcMaxAvg(std::int64_t age, std::int64_t avg, std::ostream& trace) {
  trace << "age: " << age << " - "
        << "avg: " << avg << " - "
        << "avgRet: " << avg << " - ";
  std::int64_t result = avg;
  // Each year below 24 adds 3 points: age 20 with average 60 gives 60 + 3 * 4 = 72. At 24 the
  // bonus is 0, and the result has no upper limit here.
  if (age <= 24) {
    const std::int64_t multi = 24 - age;
    const std::int64_t calc = 3 * multi;
    trace << "multi: " << multi << " - "
          << "calc: " << calc << " - ";
    result = avg + calc;
  }
  trace << "avgRet: " << result << " - ";
  return result;
}

std::int64_t CalcMaxAvg(std::int64_t age, std::int64_t avg) {
  return CalcMaxAvg(age, avg, std::cout);
}

bool validateDay(std::string_view text) {
  return ValidateRange(text, 2, kDayRange.min, kDayRange.max);
}
bool validateMonth(std::string_view text) {
  return ValidateRange(text, 2, kMonthRange.min, kMonthRange.max);
}
bool validateYear(std::string_view text) {
  return ValidateRange(text, 4, kYearRange.min, kYearRange.max);
}
bool validateHeight(std::string_view text) {
  return ValidateRange(text, 3, kHeightRange.min, kHeightRange.max);
}
bool validateWeight(std::string_view text) {
  return ValidateRange(text, 3, kWeightRange.min, kWeightRange.max);
}
bool validateNumber(std::string_view text) {
  return ValidateRange(text, 3, kNumberRange.min, kNumberRange.max);
}

// Empty text gives no error here either, as in the other Entry forms.
Status ValidateDayEntry(std::string_view text) {
  return EntryError(validateDay(text), msg::DayRule);
}
Status ValidateMonthEntry(std::string_view text) {
  return EntryError(validateMonth(text), msg::MonthRule);
}
Status ValidateYearEntry(std::string_view text) {
  return EntryError(validateYear(text), msg::YearRule);
}
Status ValidateHeightEntry(std::string_view text) {
  return EntryError(validateHeight(text), msg::HeightRule);
}
Status ValidateWeightEntry(std::string_view text) {
  return EntryError(validateWeight(text), msg::WeightRule);
}
Status ValidateNumberEntry(std::string_view text) {
  return EntryError(validateNumber(text), msg::NumberRule);
}

std::optional<std::int64_t> ParseWholeNumber(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  // Rejects empty text and a sign with nothing after it.
  if (i == text.size()) return std::nullopt;
  // Accumulate toward the negative side, which holds one more value.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tests for overflow before it can happen. At -922337203685477580 a further 8 just reaches the
    // minimum and is accepted, while a 9 is refused.
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign is
    // refused.
    if (value == kMin) return std::nullopt;
    value = -value;
  }
  return value;
}

}  // namespace golvara::format
