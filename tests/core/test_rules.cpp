// Age on the reference date, averages, the maximum average and the entry rules.
#include <gtest/gtest.h>

#include <sstream>

#include "format/rules.h"

using namespace functions;

namespace {

// Pins the rules for ages, averages and typed entries to exact values, mostly through tables of
// input and expected result. Birth fields become a text that CalculateAge reads, and CalcMaxAvg
// works from an age and an average, so the odd ages given for bad dates matter there too. The
// entry checks come in two forms, a yes or no and a message. Whole numbers and calendar dates are
// tested on their own, with attention to the values just outside each range.
TEST(Age, OnTheReferenceDate) {
  // A text that is not a real date in the form of four, two and two digits gives 295, and so does
  // the far past; the far future gives -295. A caller therefore cannot tell a bad date from a very
  // old one.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"1999-07-01", 0},    {"1999-07-02", 0},   {"2000-07-01", -1},  {"1970-09-01", 29},
      {"1974-07-01", 25},   {"1975-02-30", 295}, {"1975-13-01", 295}, {"975-01-01", 295},
      {"1975-1-01", 295},   {"1975-01-1", 295},  {"", 295},           {" 1975-01-01", 295},
      {"1975-01-01x", 295}, {"1980-00-05", 295}, {"2000-02-29", 0},   {"1999-02-29", 295},
      {"9999-12-31", -295}, {"0001-01-01", 295},
  };
  for (const auto& [text, age] : cases) EXPECT_EQ(CalculateAge(text), age) << text;
}

TEST(Age, BirthTextFromRecordFields) {
  EXPECT_EQ(BirthDateText(1980, 7, 5), "1980-07-05");
  EXPECT_EQ(BirthDateText(1980, 12, 31), "1980-12-31");
  EXPECT_EQ(BirthDateText(1980, 0, 5), "1980-00-05");
  // A zero goes in front of any month or day below 10, including a negative one, so -3 becomes
  // 0-3. The year is not padded, which leaves 980 with three digits, a form CalculateAge does not
  // accept.
  EXPECT_EQ(BirthDateText(1980, -3, 5), "1980-0-3-05");
  EXPECT_EQ(BirthDateText(980, 1, 1), "980-01-01");
  EXPECT_EQ(CalculateAge(BirthDateText(980, 1, 1)), 295);
}

TEST(Averages, TruncatedQuarterOfTheSum) {
  // The sum is 246 and a quarter of it 61.5, cut to 61. Likewise 395 gives 98.75 and then 98, so
  // nothing is rounded up.
  EXPECT_EQ(AverageRating(60, 61, 62, 63), 61);
  EXPECT_EQ(AverageRating(99, 99, 99, 98), 98);
  EXPECT_EQ(AverageRating(0, 0, 0, 3), 0);
}

TEST(Averages, MaxAverageAndItsTrace) {
  struct Case {
    std::int64_t age, avg, result;
    const char* trace;
  };
  // Below 25 the gain is three points for each year under 24: age 20 gives 4 times 3, so 60
  // becomes 72. At 24 the steps are traced but add 0; from 25 on they are missing from the trace.
  // The result is not capped at 99, as 122 shows.
  const Case cases[] = {
      {20, 60, 72, "age: 20 - avg: 60 - avgRet: 60 - multi: 4 - calc: 12 - avgRet: 72 - "},
      {24, 60, 60, "age: 24 - avg: 60 - avgRet: 60 - multi: 0 - calc: 0 - avgRet: 60 - "},
      {25, 60, 60, "age: 25 - avg: 60 - avgRet: 60 - avgRet: 60 - "},
      {0, 50, 122, "age: 0 - avg: 50 - avgRet: 50 - multi: 24 - calc: 72 - avgRet: 122 - "},
      {295, 40, 40, "age: 295 - avg: 40 - avgRet: 40 - avgRet: 40 - "},
      {-1, 10, 85, "age: -1 - avg: 10 - avgRet: 10 - multi: 25 - calc: 75 - avgRet: 85 - "},
  };
  for (const Case& c : cases) {
    std::ostringstream trace;
    EXPECT_EQ(CalcMaxAvg(c.age, c.avg, trace), c.result);
    EXPECT_EQ(trace.str(), c.trace);
  }
  // Without a stream argument the trace goes to standard output. Capturing has to begin before the
  // calls, and the two traces follow each other with no line break.
  testing::internal::CaptureStdout();
  CalcMaxAvg(20, 60);
  CalcMaxAvg(25, 60);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "age: 20 - avg: 60 - avgRet: 60 - multi: 4 - calc: 12 - avgRet: 72 - "
            "age: 25 - avg: 60 - avgRet: 60 - avgRet: 60 - ");
}

TEST(Validators, AcceptAndReject) {
  using Validator = bool (*)(std::string_view);
  struct Case {
    Validator validate;
    const char* text;
    bool ok;
  };
  // Length and value are both checked. The day 005 is refused for its three characters although it
  // is worth 5, while the weight +50 fits in three with its sign. The height +250 is in range but
  // one character too long. An empty day is accepted.
  const Case cases[] = {
      {validateDay, "", true},        {validateDay, "5", true},
      {validateDay, "05", true},      {validateDay, "+5", true},
      {validateDay, "31", true},      {validateDay, "005", false},
      {validateDay, "0", false},      {validateDay, "32", false},
      {validateDay, " 5", false},     {validateDay, "5 ", false},
      {validateDay, "+", false},      {validateDay, "5.", false},
      {validateMonth, "12", true},    {validateMonth, "13", false},
      {validateMonth, "-1", false},   {validateYear, "1900", true},
      {validateYear, "9999", true},   {validateYear, "1899", false},
      {validateYear, "01985", false}, {validateYear, "+999", false},
      {validateYear, "1,985", false}, {validateHeight, "100", true},
      {validateHeight, "250", true},  {validateHeight, "099", false},
      {validateHeight, "251", false}, {validateHeight, "+250", false},
      {validateWeight, "50", true},   {validateWeight, "050", true},
      {validateWeight, "+50", true},  {validateWeight, "150", true},
      {validateWeight, "49", false},  {validateWeight, "151", false},
      {validateNumber, "0", true},    {validateNumber, "255", true},
      {validateNumber, "256", false}, {validateNumber, "-1", false},
      {validateNumber, "12a", false}, {validateNumber, "0012", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.validate(c.text), c.ok) << "'" << c.text << "'";
}

TEST(Validators, EntryMessages) {
  EXPECT_FALSE(ValidateDayEntry("5").has_value());
  // The message is read straight from the optional, so each of these inputs has to be one that is
  // refused.
  EXPECT_EQ(ValidateDayEntry("32")->message, "Day must be between 1-31 (max 2 digits)");
  EXPECT_EQ(ValidateMonthEntry("0")->message, "Month must be between 1-12 (max 2 digits)");
  EXPECT_EQ(ValidateYearEntry("1")->message, "Year must be between 1900-9999 (4 digits)");
  EXPECT_EQ(ValidateHeightEntry("1")->message, "Height must be between 100-250 (3 digits)");
  EXPECT_EQ(ValidateWeightEntry("1")->message, "Weight must be between 50-150 (max 3 digits)");
  EXPECT_EQ(ValidateNumberEntry("300")->message, "Number must be between 0-255 (max 3 digits)");
}

TEST(WholeNumbers, SignDigitsAndRange) {
  EXPECT_EQ(ParseWholeNumber("12"), 12);
  EXPECT_EQ(ParseWholeNumber("-7"), -7);
  EXPECT_EQ(ParseWholeNumber("+007"), 7);
  // Both ends of the 64-bit range are accepted, and the list below holds the number just past each
  // end, which must give no value instead of wrapping round.
  EXPECT_EQ(ParseWholeNumber("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(ParseWholeNumber("-9223372036854775808"), INT64_MIN);
  for (const char* bad :
       {"", "-", "+", "9223372036854775808", "-9223372036854775809", "1 ", "0x10", "1e3", "--1"}) {
    EXPECT_EQ(ParseWholeNumber(bad), std::nullopt) << bad;
  }
}

}  // namespace

TEST(DateExists, FollowsTheCalendar) {
  struct Case {
    std::int64_t year, month, day;
    bool exists;
  };
  // The century years tell the full leap rule from a simple division by 4: 2000 has a 29 February,
  // 1900 and 2100 do not. Month 0, month 13 and day 0 must simply come back as not existing.
  const Case cases[] = {
      {1990, 1, 31, true},  {1990, 2, 28, true},   {1990, 2, 29, false}, {1988, 2, 29, true},
      {2000, 2, 29, true},  {1900, 2, 29, false},  {2100, 2, 29, false}, {1990, 2, 30, false},
      {1990, 2, 31, false}, {1990, 4, 30, true},   {1990, 4, 31, false}, {1990, 6, 31, false},
      {1990, 9, 31, false}, {1990, 11, 31, false}, {1990, 12, 31, true}, {1990, 0, 1, false},
      {1990, 13, 1, false}, {1990, 5, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(functions::DateExists(c.year, c.month, c.day), c.exists)
        << c.day << "/" << c.month << "/" << c.year;
  }
}
