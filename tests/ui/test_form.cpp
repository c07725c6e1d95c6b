// The details form on display: initial values and option lists, sliders and the live
// figures, the age that follows a typed date, and the validated entries.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "form_fixture.h"
#include "ui/form/details_form.h"

namespace uitest {
namespace {

// Each test opens a single record and finds the form's widgets by object name, then compares their
// text, choices and properties with fixed values. Nothing is saved here: the edits stay in the
// form, and the live figures must follow them at once. Within a test the form is not reset between
// table rows, so a later row can start from what an earlier one left.
TEST_F(FormTest, ShowsTheRecordAsStored) {
  Open({Plain()});
  const std::pair<const char*, const char*> texts[] = {
      {"beginLabel", "BC0200"},
      {"idLabel", "1001"},
      {"numberEntry", "7"},
      {"positionLabel", "3"},
      {"surNameDigitsLabel", "5"},
      {"fullNameDigitsLabel", "11"},
      {"surNameEntry", "Rossi"},
      {"fullNameEntry", "Mario Rossi"},
      {"dayOfBirthEntry", "5"},
      {"monthOfBirthEntry", "7"},
      {"year1OfBirthEntry", "1975"},
      {"heightEntry", "182"},
      {"weightEntry", "77"},
      {"detailsHeader", "Dettagli giocatori"},
      {"roleHeader", "Ruoli"},
      {"physicalHeader", "Attributi fisici"},
      {"skillsHeader", "Abilità giocatore"},
      {"speedLabel", "Velocità"},
      {"qualityLabel", "Qualità"},
      {"rightFreeKickLabel", "Punizione DX"},
      {"currentAgeLabel", "Età: 24"},
      {"averageRating", "Media: 61"},
      {"maxAverage", "Media massima: 61"},
  };
  // The averages come from speed, stamina, aggression and quality: (60 + 61 + 62 + 63) / 4 = 61.5,
  // shown as 61 with the fraction dropped.
  for (const auto& [name, want] : texts) EXPECT_EQ(Text(name), want) << name;
  const std::pair<const char*, const char*> choices[] = {
      {"nationalitySelect", "ITALIA"},   {"nationOfBirthSelect", "IRLANDA"},
      {"role1Entry", "Centravanti"},     {"role2Entry", "Nessuno"},
      {"playerTypeEntry", "Attaccante"}, {"footSelect", "Sinistro"},
      {"skinColorEntry", "Bianco"},      {"hairColorEntry", "Bruno"},
  };
  for (const auto& [name, want] : choices) EXPECT_EQ(Choice(name), want) << name;
  EXPECT_TRUE(In<QLineEdit>("surNameEntry")->isEnabled());
  EXPECT_TRUE(In<QLineEdit>("fullNameEntry")->isEnabled());
  EXPECT_TRUE(In<QPushButton>("saveButton")->isEnabled());
  EXPECT_EQ(In<QPushButton>("saveButton")->text(), QStringLiteral("Salva"));
  auto* speed = In<QSlider>("speedSlider");
  EXPECT_EQ(speed->minimum(), 0);
  EXPECT_EQ(speed->maximum(), 99);
  EXPECT_EQ(speed->singleStep(), 1);
  EXPECT_EQ(speed->value(), 60);
  EXPECT_EQ(In<QSlider>("rightFreeKickSlider")->value(), 84);
}

TEST_F(FormTest, SelectsOfferTheirOptionsInOrder) {
  Open({Plain()});
  const std::vector<std::string> nations = Options("nationalitySelect");
  EXPECT_EQ(nations.size(), 102u);
  // The order is by plain string comparison of the Italian names, the language in which the form
  // opens here.
  EXPECT_TRUE(std::is_sorted(nations.begin(), nations.end()));
  EXPECT_EQ(std::count(nations.begin(), nations.end(), "XXX"), 0);
  const auto irlanda = std::find(nations.begin(), nations.end(), "IRLANDA");
  // Requires two more entries after IRLANDA before the lines below index them.
  ASSERT_LT(irlanda + 2, nations.end());
  // The longer name follows its own prefix, and both come before ISLANDA because R sorts before S.
  EXPECT_EQ(irlanda[1], "IRLANDA DEL NORD");
  EXPECT_EQ(irlanda[2], "ISLANDA");
  EXPECT_EQ(Options("nationOfBirthSelect"), nations);

  const std::vector<std::string> roles = Options("role1Entry");
  ASSERT_EQ(roles.size(), 19u);
  EXPECT_EQ(roles.front(), "Nessuno");
  // Order matters for roles: the list must match RoleOptions entry by entry, and the other five
  // role selects must repeat it.
  EXPECT_EQ(roles, models::RoleOptions);
  for (const char* role : {"role2Entry", "role3Entry", "role4Entry", "role5Entry", "role6Entry"}) {
    EXPECT_EQ(Options(role), roles) << role;
  }
  EXPECT_EQ(Options("footSelect"), (std::vector<std::string>{"Destro", "Sinistro", "Ambidestro"}));
  // Takes a copy and sorts it, so the three lists below are checked for their contents only,
  // whatever order the form offers them in.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(Options("playerTypeEntry")),
            (std::vector<std::string>{"Attaccante", "Difensore", "Mediano", "Portiere"}));
  EXPECT_EQ(sorted(Options("skinColorEntry")),
            (std::vector<std::string>{"Bianco", "Mulatto", "Nero", "Orientale"}));
  EXPECT_EQ(sorted(Options("hairColorEntry")),
            (std::vector<std::string>{"Biondo", "Bruno", "Calvo", "Canuto", "Castano", "Fulvo"}));
  for (const char* name : {"nationalitySelect", "nationOfBirthSelect", "role1Entry",
                           "playerTypeEntry", "footSelect", "skinColorEntry", "hairColorEntry"}) {
    // QComboBox shows its placeholder when no entry is current.
    EXPECT_EQ(In<QComboBox>(name)->placeholderText(), QStringLiteral("(Seleziona)")) << name;
  }
}

TEST_F(FormTest, SlidersUpdateTheirBoxAndOnlyTheCoreOnesTheAverages) {
  Open({Plain()});  // age 24: the maximum average equals the average
  struct Case {
    const char* slider;
    int value;
    const char* box;
    const char* average;
    const char* maxAverage;
  };
  // The rows build on each other. Speed 80 gives 266 / 4 = 66.5, shown as 66; stamina 0 then gives
  // 205 / 4, shown as 51; quality 99 gives 241 / 4, shown as 60. Finishing and free kick move only
  // their own box, so 60 stays.
  const Case cases[] = {
      {"speedSlider", 80, "speedBox", "Media: 66", "Media massima: 66"},
      {"staminaSlider", 0, "staminaBox", "Media: 51", "Media massima: 51"},
      {"qualitySlider", 99, "qualityBox", "Media: 60", "Media massima: 60"},
      {"finishingSlider", 10, "finishingBox", "Media: 60", "Media massima: 60"},
      {"leftFreeKickSlider", 99, "leftFreeKickBox", "Media: 60", "Media massima: 60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slider);
    In<QSlider>(c.slider)->setValue(c.value);
    EXPECT_EQ(In<QSpinBox>(c.box)->text(), QString::number(c.value));
    EXPECT_EQ(Text("averageRating"), c.average);
    EXPECT_EQ(Text("maxAverage"), c.maxAverage);
  }
  // The keyboard moves a slider one step at a time.
  auto* aggression = In<QSlider>("aggressionSlider");
  aggression->setFocus();
  QTest::keyClick(aggression, Qt::Key_Right);
  // Aggression starts at 62 and the slider's single step is 1, so one press of the right arrow
  // gives 63.
  EXPECT_EQ(In<QSpinBox>("aggressionBox")->value(), 63);
}

TEST_F(FormTest, AgeFollowsTheTypedDateOnlyWhileAllThreePartsAreValid) {
  Open({Plain()});  // stored 1975-07-05: 24
  struct Case {
    const char* day;
    const char* month;
    const char* year;
    const char* age;
    const char* maxAverage;
  };
  // The expected ages equal 1999 minus the year, so they do not depend on today's date: 1980 gives
  // 19, 1990 gives 9. Each year below 24 adds 3 to the maximum average: 61 + 5 * 3 = 76 and 61 +
  // 15 * 3 = 106. At 24 or above, as with 29, it equals the average.
  const Case cases[] = {
      {"1", "1", "1980", "Età: 19", "Media massima: 76"},
      {"3", "2", "1990", "Età: 9", "Media massima: 106"},
      {"1", "1", "", "Età: 24", "Media massima: 61"},       // empty year
      {"32", "1", "1980", "Età: 24", "Media massima: 61"},  // day out of range
      {"1", "13", "1980", "Età: 24", "Media massima: 61"},  // month out of range
      {"1", "1", "1899", "Età: 24", "Media massima: 61"},   // year out of range
      {"1", "9", "1970", "Età: 29", "Media massima: 61"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.day) + "/" + c.month + "/" + c.year);
    Type("dayOfBirthEntry", c.day);
    Type("monthOfBirthEntry", c.month);
    Type("year1OfBirthEntry", c.year);
    // A row with an invalid part falls back to the stored date's age, 24, not to the last valid
    // typed one: the empty year comes right after a row showing 9.
    EXPECT_EQ(Text("currentAgeLabel"), c.age);
    EXPECT_EQ(Text("maxAverage"), c.maxAverage);
  }
}

TEST_F(FormTest, ValidatedEntriesAreMarkedAndExplainWhileTheTextFails) {
  Open({Plain()});
  for (const BadEntry& bad : kBadEntries) {
    SCOPED_TRACE(std::string(bad.entry) + " '" + bad.text + "'");
    auto* entry = In<QLineEdit>(bad.entry);
    // Kept so the entry can be put back after the bad text; several rows may then use the same
    // entry and each starts from a valid value.
    const QString good = entry->text();
    EXPECT_FALSE(entry->property("invalid").toBool());
    // A QValidator filters key presses but not setText, so the bad text reaches the entry and its
    // mark can be checked.
    entry->setText(QString::fromUtf8(bad.text));
    EXPECT_TRUE(entry->property("invalid").toBool());
    EXPECT_EQ(entry->toolTip().toStdString(), bad.messageIt);
    entry->setText(good);
    EXPECT_FALSE(entry->property("invalid").toBool());
    // The explanation must go together with the mark; a tooltip left behind would describe an
    // error that is no longer there.
    EXPECT_TRUE(entry->toolTip().isEmpty());
  }
}

}  // namespace
}  // namespace uitest
