// The details form's own checks and number boxes: the birth date against the calendar, the
// rating boxes beside the sliders, stored values and codes the form cannot show as choices.

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "document/load.h"
#include "form_fixture.h"
#include "format/reader.h"
#include "ui/form/details_form.h"
#include "ui/form/ratings_chart.h"

namespace uitest {
namespace {

// The one player's record as the working copy now holds it.
models::Player SavedPlayer(const std::string& workingCopy) {
  const models::Bytes bytes = FileBytes(workingCopy);
  const std::vector<models::Player> players = functions::ExtractPlayers(bytes);
  if (players.empty()) throw std::runtime_error("the working copy holds no player");
  return players.front();
}

TEST_F(FormTest, AnEditedBirthDateMustExistInTheCalendar) {
  Open({Plain()});  // stored 5/7/1975: age 24
  struct Case {
    const char* day;
    const char* month;
    const char* year;
    bool exists;
    const char* age;  // the typed date's, shown when it exists
  };
  const Case cases[] = {
      {"31", "4", "1980", false, nullptr},  {"30", "4", "1980", true, "Età: 19"},
      {"29", "2", "1980", true, "Età: 19"},  // leap year
      {"29", "2", "1981", false, nullptr},   // common year
      {"29", "2", "1900", false, nullptr},   // a century is not leap
      {"29", "2", "2000", true, "Età: 0"},   // unless it divides by 400
      {"31", "2", "", false, nullptr},       // an empty year stands for the stored 2000
  };
  // The age of the date last saved, which a date that does not exist leaves shown.
  std::string storedAge = "Età: 24";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.day) + "/" + c.month + "/" + c.year);
    Type("dayOfBirthEntry", c.day);
    Type("monthOfBirthEntry", c.month);
    Type("year1OfBirthEntry", c.year);
    auto* day = In<QLineEdit>("dayOfBirthEntry");
    EXPECT_EQ(day->property("invalid").toBool(), !c.exists);
    // A date that exists leaves the tooltip to the original value, if any.
    EXPECT_EQ(day->toolTip() == QStringLiteral("Questa data non esiste"), !c.exists);
    EXPECT_EQ(Text("currentAgeLabel"), c.exists ? c.age : storedAge);
    if (c.exists) storedAge = c.age;
    const models::Bytes before = FileBytes(WorkingCopy());
    Save();
    const auto shown = TakeDialogs();
    ASSERT_EQ(shown.size(), 1u);
    if (c.exists) {
      EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kInformation);
      continue;
    }
    EXPECT_EQ(shown[0].message,
              QStringLiteral("Correggi questo campo prima di salvare: Giorno di nascita"));
    EXPECT_EQ(QApplication::focusWidget(), day);
    EXPECT_EQ(FileBytes(WorkingCopy()), before);
  }
}

TEST_F(FormTest, AnUntouchedImpossibleStoredDateIsSavedAsItIs) {
  testgen::RecordSpec odd = Plain();
  odd.day = 31;
  odd.month = 2;
  odd.year = 1979;
  Open({odd});
  for (const char* part : {"dayOfBirthEntry", "monthOfBirthEntry", "year1OfBirthEntry"}) {
    EXPECT_FALSE(In<QLineEdit>(part)->property("invalid").toBool()) << part;
  }
  Type("numberEntry", "9");
  Save();
  ASSERT_EQ(TakeDialogs().at(0).kind, FakeDialogs::Kind::kInformation);
  const models::Player saved = SavedPlayer(WorkingCopy());
  EXPECT_EQ(saved.Number, 9);
  EXPECT_EQ(saved.DayOfBirth, 31);
  EXPECT_EQ(saved.MonthOfBirth, 2);
  EXPECT_EQ(saved.Year1OfBirth, 1979);
  // Touching it makes it checked: the same day in a month that has it passes.
  Type("monthOfBirthEntry", "3");
  EXPECT_FALSE(In<QLineEdit>("dayOfBirthEntry")->property("invalid").toBool());
  Type("monthOfBirthEntry", "4");
  EXPECT_TRUE(In<QLineEdit>("dayOfBirthEntry")->property("invalid").toBool());
}

TEST_F(FormTest, NumberBoxesAndSlidersMoveTogether) {
  Open({Plain()});  // speed 60, stamina 61, aggression 62, quality 63: average 61
  auto* chart = Form()->findChild<ui::RatingsChart*>();
  ASSERT_NE(chart, nullptr);
  struct Case {
    const char* name;  // the slider is NAMESlider, the box NAMEBox
    std::size_t index;
    bool fromBox;  // set through the box, else the slider
    int value;
    const char* average;
  };
  const Case cases[] = {
      {"speed", 0, false, 80, "Media: 66"},         {"speed", 0, true, 20, "Media: 51"},
      {"quality", 3, true, 99, "Media: 60"},        {"finishing", 4, true, 0, "Media: 60"},
      {"rightFreeKick", 14, false, 7, "Media: 60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.fromBox ? " box " : " slider ") +
                 std::to_string(c.value));
    auto* slider = In<QSlider>((std::string(c.name) + "Slider").c_str());
    auto* box = In<QSpinBox>((std::string(c.name) + "Box").c_str());
    (c.fromBox ? static_cast<void>(box->setValue(c.value)) : slider->setValue(c.value));
    EXPECT_EQ(slider->value(), c.value);
    EXPECT_EQ(box->value(), c.value);
    EXPECT_EQ(chart->player()[c.index], c.value);
    EXPECT_EQ(Text("averageRating"), c.average);
  }
  // Typed and stepped in the box, never past 99.
  auto* box = In<QSpinBox>("staminaBox");
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, QStringLiteral("150"));
  EXPECT_EQ(box->value(), 15);
  QTest::keyClick(box, Qt::Key_Up);
  EXPECT_EQ(In<QSlider>("staminaSlider")->value(), 16);
  Save();
  TakeDialogs();
  const models::Player saved = SavedPlayer(WorkingCopy());
  EXPECT_EQ(saved.Speed, 20);
  EXPECT_EQ(saved.Stamina, 16);
  EXPECT_EQ(saved.RightFreeKick, 7);
}

TEST_F(FormTest, AStoredRatingAbove99IsShownAndKeptUntilChanged) {
  testgen::RecordSpec high = Plain();
  high.skills[0] = 224;     // speed
  high.setPieces[4] = 150;  // right free kick
  Open({high});
  auto* box = In<QSpinBox>("speedBox");
  EXPECT_EQ(box->text(), QStringLiteral("224"));
  EXPECT_EQ(In<QSlider>("speedSlider")->value(), 99);
  EXPECT_EQ(Text("averageRating"), "Media: 102");  // (224 + 61 + 62 + 63) / 4
  Type("numberEntry", "9");
  Save();
  TakeDialogs();
  EXPECT_EQ(SavedPlayer(WorkingCopy()).Speed, 224);
  // Focus leaving the box does not count as a change.
  box->setFocus();
  In<QLineEdit>("numberEntry")->setFocus();
  EXPECT_EQ(box->text(), QStringLiteral("224"));

  box->setValue(98);
  EXPECT_EQ(box->text(), QStringLiteral("98"));
  In<QSlider>("rightFreeKickSlider")->setValue(40);
  EXPECT_EQ(In<QSpinBox>("rightFreeKickBox")->text(), QStringLiteral("40"));
  Save();
  TakeDialogs();
  const models::Player saved = SavedPlayer(WorkingCopy());
  EXPECT_EQ(saved.Speed, 98);
  EXPECT_EQ(saved.RightFreeKick, 40);
}

TEST_F(FormTest, UnknownCodesShowTheirByteAndAreKept) {
  testgen::RecordSpec odd = Plain();
  odd.nationality = 0;     // XXX, never offered
  odd.nationOfBirth = 98;  // no entry
  odd.roles[2] = 0x5C;
  odd.foot = 3;
  Open({odd});
  ASSERT_EQ(models::Nations.Lookup(98), nullptr);
  ASSERT_EQ(models::PlayerTypes.Lookup(0x5C), nullptr);
  EXPECT_EQ(Choice("nationalitySelect"), "<none>");
  EXPECT_EQ(Choice("nationOfBirthSelect"), "0x62 (sconosciuto)");
  EXPECT_EQ(Choice("role3Entry"), "0x5C (sconosciuto)");
  EXPECT_EQ(Choice("footSelect"), "0x03 (sconosciuto)");
  EXPECT_EQ(Choice("role1Entry"), "Centravanti");
  ChooseLanguage("EN");
  EXPECT_EQ(Choice("role3Entry"), "0x5C (unknown)");

  Type("numberEntry", "9");
  Save();
  ASSERT_EQ(TakeDialogs().at(0).kind, FakeDialogs::Kind::kInformation);
  const functions::RecordIndexEntry& entry = Session().players()->Entry(0);
  EXPECT_EQ(entry.Byte(functions::IndexedField::NationOfBirth), 98);
  EXPECT_EQ(entry.Byte(functions::IndexedField::Role3), 0x5C);
  EXPECT_EQ(entry.Byte(functions::IndexedField::PreferredFoot), 3);
  EXPECT_EQ(entry.Byte(functions::IndexedField::Number), 9);
  // Choosing a known code replaces it.
  In<QComboBox>("role3Entry")->setCurrentIndex(0);
  Save();
  TakeDialogs();
  EXPECT_NE(Session().players()->Entry(0).Byte(functions::IndexedField::Role3), 0x5C);
}

}  // namespace
}  // namespace uitest
