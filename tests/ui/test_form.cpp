// The details form: initial values and option lists, sliders and the live figures, the age
// that follows a typed date, the validated entries, the save gate, what a save writes, and a
// form that outlived its file.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "ui/details_form.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

class FormTest : public EditorTest {
 public:
  // Loads `records`, opens row `row` and returns the database path.
  std::string Open(const std::vector<testgen::RecordSpec>& records, int row = 0) {
    path_ = WriteDatabase("players.fdi", Database(records));
    OpenThroughDialog(path_);
    ClickRow(row);
    return path_;
  }
  QWidget* Form() const { return Get<QStackedWidget>("rightContent")->widget(0); }
  template <typename T>
  T* In(const char* name) const {
    T* widget = Form()->findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr) throw std::runtime_error(std::string("form has no ") + name);
    return widget;
  }
  std::string Text(const char* name) const {
    if (auto* label = Form()->findChild<QLabel*>(QString::fromLatin1(name))) {
      return label->text().toStdString();
    }
    return In<QLineEdit>(name)->text().toStdString();
  }
  std::string Choice(const char* name) const {
    auto* select = In<QComboBox>(name);
    return select->currentIndex() < 0 ? std::string("<none>") : select->currentText().toStdString();
  }
  std::vector<std::string> Options(const char* name) const {
    auto* select = In<QComboBox>(name);
    std::vector<std::string> items;
    for (int i = 0; i < select->count(); ++i) items.push_back(select->itemText(i).toStdString());
    return items;
  }
  void Type(const char* entry, const char* text) {
    In<QLineEdit>(entry)->setText(QString::fromUtf8(text));
  }
  void Save() { Click(In<QPushButton>("saveButton")); }
  std::string WorkingCopy() const { return Path("players_updated.fdi"); }

  std::string path_;
};

testgen::RecordSpec Plain() {
  return PlainRecord(1, "Rossi", "Mario Rossi");
}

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
      {"speedLabel", "Velocità: 60"},
      {"qualityLabel", "Qualità: 63"},
      {"rightFreeKickLabel", "Punizione DX: 84"},
      {"currentAgeLabel", "Età: 24"},
      {"averageRating", "Media: 61"},
      {"maxAverage", "Media massima: 61"},
  };
  for (const auto& [name, want] : texts) EXPECT_EQ(Text(name), want) << name;
  const std::pair<const char*, const char*> choices[] = {
      {"nationalitySelect", "ITALIA"},   {"nationOfBirthSelect", "IRLANDA"},
      {"role1Entry", "Centravanti"},     {"role2Entry", "Nessuno"},
      {"playerTypeEntry", "Attaccante"}, {"footSelect", "Sinistro"},
      {"skinColorEntry", "Bianco"},      {"hairColorEntry", "Bruno"},
  };
  for (const auto& [name, want] : choices) EXPECT_EQ(Choice(name), want) << name;
  EXPECT_FALSE(In<QLineEdit>("surNameEntry")->isEnabled());
  EXPECT_FALSE(In<QLineEdit>("fullNameEntry")->isEnabled());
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
  EXPECT_TRUE(std::is_sorted(nations.begin(), nations.end()));
  EXPECT_EQ(std::count(nations.begin(), nations.end(), "XXX"), 0);
  const auto irlanda = std::find(nations.begin(), nations.end(), "IRLANDA");
  ASSERT_LT(irlanda + 2, nations.end());
  EXPECT_EQ(irlanda[1], "IRLANDA DEL NORD");
  EXPECT_EQ(irlanda[2], "ISLANDA");
  EXPECT_EQ(Options("nationOfBirthSelect"), nations);

  const std::vector<std::string> roles = Options("role1Entry");
  ASSERT_EQ(roles.size(), 19u);
  EXPECT_EQ(roles.front(), "Nessuno");
  EXPECT_EQ(roles, models::RoleOptions);
  for (const char* role : {"role2Entry", "role3Entry", "role4Entry", "role5Entry", "role6Entry"}) {
    EXPECT_EQ(Options(role), roles) << role;
  }
  EXPECT_EQ(Options("footSelect"), (std::vector<std::string>{"Destro", "Sinistro", "Ambidestro"}));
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
    EXPECT_EQ(In<QComboBox>(name)->placeholderText(), QStringLiteral("(Select one)")) << name;
  }
}

TEST_F(FormTest, UnknownCodesShowThePlaceholder) {
  testgen::RecordSpec odd = Plain();
  odd.nationality = 0;     // XXX
  odd.nationOfBirth = 98;  // no entry
  odd.roles[2] = 19;
  odd.skin = 0;
  odd.hair = 0;
  odd.foot = 3;
  Open({odd});
  for (const char* name : {"nationalitySelect", "nationOfBirthSelect", "role3Entry",
                           "skinColorEntry", "hairColorEntry", "footSelect"}) {
    EXPECT_EQ(Choice(name), "<none>") << name;
  }
  EXPECT_EQ(Choice("role1Entry"), "Centravanti");
}

TEST_F(FormTest, SlidersUpdateTheirLabelAndOnlyTheCoreOnesTheAverages) {
  Open({Plain()});  // age 24: the maximum average equals the average
  struct Case {
    const char* slider;
    int value;
    const char* label;
    const char* labelText;
    const char* average;
    const char* maxAverage;
  };
  const Case cases[] = {
      {"speedSlider", 80, "speedLabel", "Velocità: 80", "Media: 66", "Media massima: 66"},
      {"staminaSlider", 0, "staminaLabel", "Resistenza: 0", "Media: 51", "Media massima: 51"},
      {"qualitySlider", 99, "qualityLabel", "Qualità: 99", "Media: 60", "Media massima: 60"},
      {"finishingSlider", 10, "finishingLabel", "Finalizzazione: 10", "Media: 60",
       "Media massima: 60"},
      {"leftFreeKickSlider", 99, "leftFreeKickLabel", "Punizione SX: 99", "Media: 60",
       "Media massima: 60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slider);
    In<QSlider>(c.slider)->setValue(c.value);
    EXPECT_EQ(Text(c.label), c.labelText);
    EXPECT_EQ(Text("averageRating"), c.average);
    EXPECT_EQ(Text("maxAverage"), c.maxAverage);
  }
  // The keyboard moves a slider one step at a time.
  auto* aggression = In<QSlider>("aggressionSlider");
  aggression->setFocus();
  QTest::keyClick(aggression, Qt::Key_Right);
  EXPECT_EQ(Text("aggressionLabel"), "Aggressività: 63");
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
    EXPECT_EQ(Text("currentAgeLabel"), c.age);
    EXPECT_EQ(Text("maxAverage"), c.maxAverage);
  }
}

struct BadEntry {
  const char* entry;
  const char* text;
  const char* message;
};
const BadEntry kBadEntries[] = {
    {"numberEntry", "256", "Number must be between 0-255 (max 3 digits)"},
    {"numberEntry", "7a", "Number must be between 0-255 (max 3 digits)"},
    {"dayOfBirthEntry", "32", "Day must be between 1-31 (max 2 digits)"},
    {"dayOfBirthEntry", "005", "Day must be between 1-31 (max 2 digits)"},
    {"monthOfBirthEntry", "13", "Month must be between 1-12 (max 2 digits)"},
    {"year1OfBirthEntry", "1899", "Year must be between 1900-9999 (4 digits)"},
    {"heightEntry", "099", "Height must be between 100-250 (3 digits)"},
    {"weightEntry", "151", "Weight must be between 50-150 (max 3 digits)"},
    {"weightEntry", " 60", "Weight must be between 50-150 (max 3 digits)"},
};

TEST_F(FormTest, ValidatedEntriesAreMarkedAndExplainWhileTheTextFails) {
  Open({Plain()});
  for (const BadEntry& bad : kBadEntries) {
    SCOPED_TRACE(std::string(bad.entry) + " '" + bad.text + "'");
    auto* entry = In<QLineEdit>(bad.entry);
    const QString good = entry->text();
    EXPECT_FALSE(entry->property("invalid").toBool());
    entry->setText(QString::fromUtf8(bad.text));
    EXPECT_TRUE(entry->property("invalid").toBool());
    EXPECT_EQ(entry->toolTip().toStdString(), bad.message);
    entry->setText(good);
    EXPECT_FALSE(entry->property("invalid").toBool());
    EXPECT_TRUE(entry->toolTip().isEmpty());
  }
}

TEST_F(FormTest, TheGateStopsASaveWhileAnyEntryFailsInEitherLanguage) {
  for (const char* language : {"IT", "EN"}) {
    ChooseLanguage(language);
    Open({Plain()});
    const models::Bytes before = FileBytes(WorkingCopy());
    const models::Player stored = Session().players()->PlayerAt(0);
    for (const BadEntry& bad : kBadEntries) {
      SCOPED_TRACE(std::string(language) + " " + bad.entry + " '" + bad.text + "'");
      auto* entry = In<QLineEdit>(bad.entry);
      const QString good = entry->text();
      entry->setText(QString::fromUtf8(bad.text));
      In<QSlider>("speedSlider")->setValue(90);
      Save();
      const auto shown = TakeDialogs();
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kError);
      EXPECT_EQ(shown[0].message, QStringLiteral("Please fix validation errors before saving"));
      EXPECT_EQ(FileBytes(WorkingCopy()), before);
      EXPECT_TRUE(testgen::DiffPlayers(stored, Session().players()->PlayerAt(0)).empty());
      EXPECT_EQ(entry->text().toStdString(), bad.text);  // the input stays for fixing
      entry->setText(good);
    }
  }
}

TEST_F(FormTest, ASaveChangesExactlyTheEditedBytes) {
  const testgen::Database db = testgen::Generate({.seed = 21, .players = 20});
  path_ = WriteDatabase("players.fdi", db.bytes);
  OpenThroughDialog(path_);
  const int row = 7;
  ClickRow(row);
  const models::Player before =
      Session().players()->PlayerAt(static_cast<std::size_t>(Session().selectedPlayerID()));
  const models::Bytes original = FileBytes(WorkingCopy());

  const std::int64_t number = before.Number == 12 ? 13 : 12;
  const char* nation = before.NationOfBirth == "ITALIA" ? "GERMANIA" : "ITALIA";
  const int speed = before.Speed == 5 ? 6 : 5;
  Type("numberEntry", std::to_string(number).c_str());
  In<QComboBox>("nationOfBirthSelect")->setCurrentText(QString::fromLatin1(nation));
  In<QSlider>("speedSlider")->setValue(speed);
  Save();

  const auto shown = TakeDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kInformation);
  EXPECT_EQ(shown[0].title, QStringLiteral("Success"));
  EXPECT_EQ(shown[0].message, QStringLiteral("Giocatore modificato correttamente!"));

  // Byte positions of the three fields, from the record layout.
  const auto at = static_cast<std::size_t>(before.Offset);
  const auto n = static_cast<std::size_t>(before.SurNameDigits);
  const auto a = static_cast<std::size_t>(before.FullNameDigits);
  const std::size_t length = before.RawData.size();
  const std::uint8_t nationCode = *models::Nations.Search(nation);
  models::Bytes expected = original;
  expected[at + 5] = static_cast<std::uint8_t>(number);
  expected[at + 28 + n + a] = nationCode;
  expected[at + length - 18] = static_cast<std::uint8_t>(speed);
  EXPECT_EQ(FileBytes(WorkingCopy()), expected);
  EXPECT_EQ(FileBytes(path_), db.bytes);  // the chosen file is never written

  // The loaded list carries the edit, and a form built later shows it.
  const models::Player after =
      Session().players()->PlayerAt(static_cast<std::size_t>(Session().selectedPlayerID()));
  EXPECT_EQ(after.Number, number);
  EXPECT_EQ(after.NationOfBirth, nation);
  EXPECT_EQ(after.Speed, speed);
  ClickRow(row);
  EXPECT_EQ(Text("numberEntry"), std::to_string(number));
  EXPECT_EQ(Choice("nationOfBirthSelect"), nation);
  EXPECT_EQ(In<QSlider>("speedSlider")->value(), speed);

  // Saving again from the same form leaves the file as the first save did.
  Save();
  EXPECT_EQ(TakeDialogs().size(), 1u);
  EXPECT_EQ(FileBytes(WorkingCopy()), expected);
}

TEST_F(FormTest, ASaveWithoutEditsChangesNoByte) {
  struct Case {
    const char* name;
    std::function<void(testgen::RecordSpec&)> shape;
    std::function<void(const models::Player&)> check;
  };
  const Case cases[] = {
      {"ratings above 99",
       [](testgen::RecordSpec& s) {
         s.skills[0] = 120;
         s.setPieces[4] = 200;
       },
       [](const models::Player& p) {
         EXPECT_EQ(p.Speed, 120);
         EXPECT_EQ(p.RightFreeKick, 200);
       }},
      {"nationality XXX", [](testgen::RecordSpec& s) { s.nationality = 0; },
       [](const models::Player& p) { EXPECT_EQ(p.Nationality, "XXX"); }},
      {"unknown codes",
       [](testgen::RecordSpec& s) {
         s.roles[5] = 19;
         s.skin = 0;
         s.hair = 9;
         s.foot = 3;
         s.playerType = 7;
         s.nationOfBirth = 98;
       },
       [](const models::Player& p) {
         EXPECT_EQ(p.Role6, "Sconosciuto");
         EXPECT_EQ(p.SkinColor, "Sconosciuto");
         EXPECT_EQ(p.PreferredFoot, "Sconosciuto");
         EXPECT_EQ(p.NationOfBirth, "Sconosciuto");
       }},
      {"names padded with spaces",
       [](testgen::RecordSpec& s) {
         s.surname.push_back(0x41);
         s.fullName.insert(s.fullName.begin(), 0x1E);
       },
       [](const models::Player& p) { EXPECT_EQ(p.SurNameDigits, 6); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testgen::RecordSpec spec = Plain();
    c.shape(spec);
    Open({PlainRecord(2, "Bianchi", "Luca Bianchi"), spec}, 1);
    const models::Bytes before = FileBytes(WorkingCopy());
    Save();
    const auto shown = TakeDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, QStringLiteral("Success"));
    EXPECT_EQ(FileBytes(WorkingCopy()), before);
    c.check(Session().players()->PlayerAt(1));
    // What the save kept also reaches the CSV.
    Click(Get<QPushButton>("downloadButton"));
    EXPECT_TRUE(TakeDialogs().empty());
    const models::Bytes csv = FileBytes(path_ + ".csv");
    const models::Player p = Session().players()->PlayerAt(1);
    const std::string row = std::string(csv.begin(), csv.end());
    EXPECT_NE(row.find("," + p.Nationality + "," + p.SkinColor + ","), std::string::npos);
    // Start the next case from a fresh working copy.
    std::remove(WorkingCopy().c_str());
  }
}

TEST_F(FormTest, EmptyEntriesAndUnchosenSelectsKeepTheirFields) {
  Open({Plain()});
  for (const char* entry : {"numberEntry", "dayOfBirthEntry", "monthOfBirthEntry",
                            "year1OfBirthEntry", "heightEntry", "weightEntry"}) {
    Type(entry, "");
  }
  In<QComboBox>("nationalitySelect")->setCurrentIndex(-1);
  In<QComboBox>("footSelect")->setCurrentIndex(-1);
  const models::Bytes before = FileBytes(WorkingCopy());
  const models::Player stored = Session().players()->PlayerAt(0);
  Save();
  ASSERT_EQ(TakeDialogs().size(), 1u);
  EXPECT_EQ(FileBytes(WorkingCopy()), before);
  EXPECT_TRUE(testgen::DiffPlayers(stored, Session().players()->PlayerAt(0)).empty());
}

TEST_F(FormTest, CtrlSSavesAndTheConfirmationFollowsTheLanguage) {
  ChooseLanguage("EN");
  Open({Plain()});
  Type("numberEntry", "12");
  QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
  const auto shown = TakeDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, QStringLiteral("Success"));
  EXPECT_EQ(shown[0].message, QStringLiteral("Player data updated successfully!"));
  EXPECT_EQ(Session().players()->PlayerAt(0).Number, 12);
}

TEST_F(FormTest, AFailedWriteChangesNeitherTheLoadedPlayerNorTheFormsEdits) {
  Open({Plain()});
  const models::Bytes stored = FileBytes(WorkingCopy());
  std::remove(WorkingCopy().c_str());
  Type("numberEntry", "12");
  In<QSlider>("speedSlider")->setValue(90);
  Save();
  const auto shown = TakeDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kError);
  EXPECT_TRUE(shown[0].message.startsWith(QStringLiteral("error reading original file: ")))
      << shown[0].message.toStdString();
  // The loaded player is still the stored one; the form still holds what was typed.
  EXPECT_EQ(Session().players()->PlayerAt(0).Number, 7);
  EXPECT_EQ(Session().players()->PlayerAt(0).Speed, 60);
  EXPECT_EQ(Text("numberEntry"), "12");
  EXPECT_EQ(In<QSlider>("speedSlider")->value(), 90);
  EXPECT_TRUE(In<QPushButton>("saveButton")->isEnabled());

  // Once the file is back the same edits save.
  WriteFile(WorkingCopy(), stored);
  Save();
  ASSERT_EQ(TakeDialogs().size(), 1u);
  EXPECT_EQ(Session().players()->PlayerAt(0).Number, 12);
  EXPECT_EQ(Session().players()->PlayerAt(0).Speed, 90);
  auto written = functions::PlayerDatabase::Read(WorkingCopy());
  ASSERT_TRUE(written);
  EXPECT_EQ((*written)->PlayerAt(0).Number, 12);
  EXPECT_EQ((*written)->PlayerAt(0).Speed, 90);
}

TEST_F(FormTest, AFormFromAnEarlierFileNeverSaves) {
  struct Case {
    const char* name;
    std::function<void(FormTest&)> nextLoad;
    const char* message;
  };
  const Case cases[] = {
      {"another database loaded",
       [](FormTest& t) {
         t.OpenThroughDialog(
             t.WriteDatabase("other.fdi", Database({PlainRecord(5, "Neri", "Ada Neri"),
                                                    PlainRecord(6, "Gialli", "Bo Gialli")})));
       },
       ui::kStaleFormMessage.data()},
      {"a load that failed", [](FormTest& t) { t.OpenThroughDialog(t.Path("missing.fdi")); },
       ui::kStaleFormMessage.data()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open({Plain(), PlainRecord(2, "Bianchi", "Luca Bianchi")});
    QWidget* form = Form();
    Type("numberEntry", "99");
    c.nextLoad(*this);
    TakeDialogs();
    const std::vector<models::Player> players = LoadedPlayers();
    const models::Bytes workingBefore = FileBytes(Session().toModifyFilename());

    auto* save = form->findChild<QPushButton*>(QStringLiteral("saveButton"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->toolTip().toStdString(), c.message);
    // The shortcut reaches the save even with the button off; it refuses with the reason.
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
    const auto shown = TakeDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kError);
    EXPECT_EQ(shown[0].message.toStdString(), c.message);
    ASSERT_EQ(Session().PlayerCount(), players.size());
    for (std::size_t i = 0; i < players.size(); ++i) {
      EXPECT_TRUE(testgen::DiffPlayers(players[i], Session().players()->PlayerAt(i)).empty());
    }
    EXPECT_EQ(FileBytes(Session().toModifyFilename()), workingBefore);
    EXPECT_EQ(FileBytes(WorkingCopy()),
              Database({Plain(), PlainRecord(2, "Bianchi", "Luca Bianchi")}));
  }
}

TEST_F(FormTest, AFormOpenedAfterAFailedLoadCannotSaveIntoTheNewPath) {
  Open({Plain()});
  // The chosen file fails its header; the old players stay listed but no longer match it.
  const std::string bad = WriteDatabase("bad.fdi", {'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 1});
  OpenThroughDialog(bad);
  TakeDialogs();
  ClickRow(0);
  EXPECT_FALSE(In<QPushButton>("saveButton")->isEnabled());
  QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
  const auto shown = TakeDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message.toStdString(), ui::kListNotCurrentMessage);
  EXPECT_EQ(FileBytes(Path("bad_updated.fdi")), FileBytes(bad));
}

}  // namespace
}  // namespace uitest
