// The edit check every door shares, on a record's bytes: the birth date against the calendar
// when an edit changes it, the record's length and no marker inside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/edit_check.h"
#include "gen/generator.h"

namespace {

using models::Bytes;

struct Date {
  std::uint8_t day;
  std::uint8_t month;
  std::uint16_t year;
};

// Everything but the date is fixed, so two records built here differ only by date until a test
// changes something else. The id bytes 0x12 and 0x34 are what a refusal message shows as Id=1234.
testgen::RecordSpec Spec(Date date) {
  testgen::RecordSpec spec;
  spec.id = {0x12, 0x34};
  spec.surname = {'R', 'o', 's', 's', 'i'};
  spec.fullName = {'M', 'a', 'r', 'i', 'o', ' ', 'R', 'o', 's', 's', 'i'};
  spec.day = date.day;
  spec.month = date.month;
  spec.year = date.year;
  return spec;
}

TEST(EditCheck, AChangedBirthDateMustExistAStoredOneIsKept) {
  struct Case {
    Date stored;
    Date updated;
    bool refused;
  };
  // The February rows walk the leap year rule: 1988 divides by 4 and has a 29th, 1900 is a century
  // that 400 does not divide and has none, 2000 divides by 400 and has one. Day 0 of month 0
  // passes only as a stored date left alone; month 0 entered as a change is refused.
  const Case cases[] = {
      {{5, 7, 1985}, {31, 2, 1985}, true},   {{5, 7, 1985}, {30, 2, 1985}, true},
      {{5, 7, 1985}, {29, 2, 1985}, true},   {{5, 7, 1985}, {29, 2, 1988}, false},
      {{5, 7, 1985}, {29, 2, 2000}, false},  {{5, 7, 1985}, {29, 2, 1900}, true},
      {{5, 7, 1985}, {31, 4, 1985}, true},   {{5, 7, 1985}, {30, 4, 1985}, false},
      {{5, 7, 1985}, {31, 11, 1985}, true},  {{5, 7, 1985}, {5, 0, 1985}, true},
      {{31, 2, 1985}, {31, 2, 1985}, false},  // untouched: kept as it is
      {{31, 2, 1985}, {31, 2, 1986}, true},   // touched, and still no such day
      {{31, 2, 1985}, {28, 2, 1985}, false}, {{0, 0, 0}, {0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.updated.day) + "/" + std::to_string(c.updated.month) + "/" +
                 std::to_string(c.updated.year));
    const Bytes stored = testgen::BuildRecord(Spec(c.stored));
    testgen::RecordSpec edited = Spec(c.updated);
    // Keeps the rows with equal dates meaningful: an impossible stored date must not block an edit
    // made elsewhere in the record.
    edited.skills[0] = 77;  // another field changes too
    const Bytes updated = testgen::BuildRecord(edited);
    const functions::Status refused = functions::CheckRecordEdit(stored, updated);
    // A Status holds a value when the edit is refused, so the message is read only then.
    EXPECT_EQ(refused.has_value(), c.refused) << (refused ? refused->message : "");
    if (refused) {
      EXPECT_NE(refused->message.find("This date does not exist"), std::string::npos);
      EXPECT_NE(refused->message.find("Begin=BC0200 and Id=1234"), std::string::npos)
          << refused->message;
    }
  }
}

TEST(EditCheck, NewBytesKeepTheLengthAndHoldNoMarker) {
  const Bytes stored = testgen::BuildRecord(Spec({5, 7, 1985}));
  // The stored bytes all stay the same and one zero follows them, which leaves the length as the
  // only ground for refusal.
  Bytes longer = stored;
  longer.push_back(0);
  const functions::Status length = functions::CheckRecordEdit(stored, longer);
  ASSERT_TRUE(length);
  EXPECT_NE(length->message.find("differs from original"), std::string::npos) << length->message;

  // Overwriting in place keeps the length equal, so the refusal has to come from the marker. The
  // message gives the zero-based offset of its first byte, here 20.
  Bytes marked = stored;
  marked[20] = 0xBC;
  marked[21] = 0x02;
  marked[22] = 0x01;
  const functions::Status marker = functions::CheckRecordEdit(stored, marked);
  ASSERT_TRUE(marker);
  EXPECT_NE(marker->message.find("record marker at byte 20"), std::string::npos) << marker->message;
}

}  // namespace
