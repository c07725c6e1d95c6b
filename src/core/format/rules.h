#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "format/messages.h"
#include "format/namespace.h"
#include "sys/error.h"

namespace golvara::format {

inline constexpr std::string_view kReferenceDate = "1999-07-01";
inline constexpr double kSecondsPerAgeYear = 31207680.0;  // 361.2 days

// Whole years from `birthString` (YYYY-MM-DD) to 1999-07-01, truncated toward zero. A text
// that is not a valid date counts as 0001-01-01, which gives 295.
std::int64_t CalculateAge(std::string_view birthString);

// Whether day/month/year is a date of the (proleptic Gregorian) calendar: month 1 to 12, day
// 1 to the month's length, 29 February only in a leap year.
bool DateExists(std::int64_t year, std::int64_t month, std::int64_t day);
inline constexpr std::string_view kDateMessage = msg::DateNotExist.text;

// The birth text the form builds: year in decimal, month and day with a "0" in front when
// below 10 (so 7 gives 07, 0 gives 00 and -3 gives 0-3).
std::string BirthDateText(std::int64_t year, std::int64_t month, std::int64_t day);

// The average of the four core ratings: their sum times 0.25, truncated toward zero.
std::int64_t AverageRating(double speed, double stamina, double aggression, double quality);

// avg plus 3 per year below 24 (age 24 or less), else avg. Writes its trace to `trace`.
std::int64_t CalcMaxAvg(std::int64_t age, std::int64_t avg, std::ostream& trace);
// The same, tracing to standard output.
std::int64_t CalcMaxAvg(std::int64_t age, std::int64_t avg);

// The whole numbers an entry rule accepts, for checks made elsewhere (a spreadsheet's own).
struct WholeRange {
  std::int64_t min;
  std::int64_t max;
};
inline constexpr WholeRange kDayRange{1, 31};
inline constexpr WholeRange kMonthRange{1, 12};
inline constexpr WholeRange kYearRange{1900, 9999};
inline constexpr WholeRange kHeightRange{100, 250};
inline constexpr WholeRange kWeightRange{50, 150};
inline constexpr WholeRange kNumberRange{0, 255};
inline constexpr WholeRange kRatingRange{0, 99};

// The entry rules: empty text passes; otherwise an optional sign and digits, at most the
// maximum characters (sign included), value in range.
bool validateDay(std::string_view text);     // 2 chars, 1..31
bool validateMonth(std::string_view text);   // 2 chars, 1..12
bool validateYear(std::string_view text);    // 4 chars, 1900..9999
bool validateHeight(std::string_view text);  // 3 chars, 100..250
bool validateWeight(std::string_view text);  // 3 chars, 50..150
bool validateNumber(std::string_view text);  // 3 chars, 0..255 (the shirt number)

inline constexpr std::string_view kDayMessage = msg::DayRule.text;
inline constexpr std::string_view kMonthMessage = msg::MonthRule.text;
inline constexpr std::string_view kYearMessage = msg::YearRule.text;
inline constexpr std::string_view kHeightMessage = msg::HeightRule.text;
inline constexpr std::string_view kWeightMessage = msg::WeightRule.text;
inline constexpr std::string_view kNumberMessage = msg::NumberRule.text;

// Entry validators: no error when the text passes, else the rule's message.
Status ValidateDayEntry(std::string_view text);
Status ValidateMonthEntry(std::string_view text);
Status ValidateYearEntry(std::string_view text);
Status ValidateHeightEntry(std::string_view text);
Status ValidateWeightEntry(std::string_view text);
Status ValidateNumberEntry(std::string_view text);

// A base-10 whole number (optional sign, digits only) within the signed 64-bit range.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text);

}  // namespace golvara::format
