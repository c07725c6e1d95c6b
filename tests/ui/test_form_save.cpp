// Saving from the details form: the save gate, what a save writes, a failed write, and a
// form that outlived its file.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "form_fixture.h"
#include "ui/dialogs/dialogs.h"
#include "ui/form/details_form.h"
#include "ui/text/labels.h"
#include "ui/text/translations.h"
#include "ui/window/editor_session.h"
#include "ui/window/long_work.h"

namespace uitest {
namespace {

// Sends all long work off the event thread, as with a million players, while it lives.
class EverythingOffThread final {
 public:
  EverythingOffThread() : from_(std::exchange(ui::LongWork::OffThreadFrom(), 0)) {}
  ~EverythingOffThread() { ui::LongWork::OffThreadFrom() = from_; }
  EverythingOffThread(const EverythingOffThread&) = delete;
  EverythingOffThread& operator=(const EverythingOffThread&) = delete;

 private:
  std::size_t from_;
};

// Each round breaks one entry, saves, and puts the entry back, so the error has one possible
// culprit and must name it. The bad texts run once per language because both the sentence and the
// field name change with it.
TEST_F(FormTest, TheGateStopsASaveWhileAnyEntryFailsInEitherLanguage) {
  for (const char* language : {"IT", "EN"}) {
    ChooseLanguage(language);
    Open({Plain()});
    const models::Bytes before = FileBytes(WorkingCopy());
    const models::Player stored = Session().players()->PlayerAt(0);
    for (const BadEntry& bad : kBadEntries) {
      SCOPED_TRACE(std::string(language) + " " + bad.entry + " '" + bad.text + "'");
      auto* entry = In<QLineEdit>(bad.entry);
      // Kept to restore the entry at the end of the round. Left bad, it would fail again in the
      // next one, and the message could name this field instead of the one under test.
      const QString good = entry->text();
      entry->setText(QString::fromUtf8(bad.text));
      // A valid edit beside the bad one: a save that skipped just the failing field would still
      // write 90, and the byte comparison below would catch it.
      In<QSlider>("speedSlider")->setValue(90);
      Save();
      const auto shown = TakeDialogs();
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kError);
      const bool italian = std::string(language) == "IT";
      EXPECT_EQ(shown[0].message.toStdString(),
                (italian ? std::string("Correggi questo campo prima di salvare: ") + bad.fieldIt
                         : std::string("Please fix this field before saving: ") + bad.fieldEn));
      EXPECT_EQ(QApplication::focusWidget(), entry);
      EXPECT_EQ(FileBytes(WorkingCopy()), before);
      EXPECT_TRUE(testgen::DiffPlayers(stored, Session().players()->PlayerAt(0)).empty());
      EXPECT_EQ(entry->text().toStdString(), bad.text);  // the input stays for fixing
      entry->setText(good);
    }
    // The slider stays moved; the language switch may drop that edit.
    dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kDiscard);
  }
}

TEST_F(FormTest, TheTitleNamesTheFileAndMarksUnsavedEdits) {
  EXPECT_EQ(window_->windowTitle().toStdString(), "Golvara Player Editor");
  Open({Plain()});
  // windowTitle() gives back the raw text with Qt's [*] placeholder, edited or not. Whether the
  // mark is drawn depends on isWindowModified(), so the two are checked separately.
  EXPECT_EQ(window_->windowTitle().toStdString(), "players.fdi[*] \u2014 Golvara Player Editor");
  EXPECT_EQ(window_->windowFilePath().toStdString(), path_);
  EXPECT_FALSE(window_->isWindowModified());
  Type("numberEntry", "12");
  EXPECT_TRUE(window_->isWindowModified());
  // The mark must follow the values, not the fact that something was typed. The 12 was not saved,
  // so PlayerAt still gives the old number to type back.
  Type("numberEntry", std::to_string(Session().players()->PlayerAt(0).Number).c_str());
  EXPECT_FALSE(window_->isWindowModified());  // back to the saved value
  Type("numberEntry", "12");
  Save();
  TakeDialogs();
  EXPECT_FALSE(window_->isWindowModified());
}

// The expected file is built by hand, as a copy of the original with three bytes replaced.
// Comparing whole files catches a wrong value as well as a stray write elsewhere in the record or
// in its neighbours.
TEST_F(FormTest, ASaveChangesExactlyTheEditedBytes) {
  const testgen::Database db = testgen::Generate({.seed = 21, .players = 20});
  path_ = WriteDatabase("players.fdi", db.bytes);
  OpenThroughDialog(path_);
  const int row = 7;
  ClickRow(row);
  // Looked up through openPosition, not through row: a list row and a database position are
  // separate numbers, which can part once the list is filtered or sorted.
  const models::Player before =
      Session().players()->PlayerAt(static_cast<std::size_t>(View().openPosition));
  const models::Bytes original = FileBytes(WorkingCopy());

  // The new values are picked to differ from the generated ones: a player already numbered 12 gets
  // 13. With an equal value the test would pass even if the field were not written.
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
  EXPECT_EQ(shown[0].title, QStringLiteral("Operazione riuscita"));
  EXPECT_EQ(shown[0].message, QStringLiteral("Giocatore modificato correttamente!"));

  // Byte positions of the three fields, from the record layout.
  const auto at = static_cast<std::size_t>(before.Offset);
  // The names vary in length, so a field behind them has no fixed distance from the start. The
  // nation shifts with both: names of 5 and 11 bytes put it at 28 + 5 + 11 = 44 from the record's
  // start. Speed is counted back from the record's end instead.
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
      Session().players()->PlayerAt(static_cast<std::size_t>(View().openPosition));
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

// The records hold values that could be lost if the save rebuilt them from what the form shows.
// Fields the user left alone have to keep their stored bytes, so the file must come back
// identical.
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
         // Role 19, skin 0, foot 3 and nation 98 decode to the same "Sconosciuto", so encoding
         // that word again could not bring back the code. Hair and playerType are not looked at by
         // check; the byte comparison covers them.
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
         // The extra byte counts as part of the name, hence the length of 6 expected below.
         // Trimming it on save would shorten the record and move the fields behind it.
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
    EXPECT_EQ(shown[0].title, QStringLiteral("Operazione riuscita"));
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

// An empty entry or a select with nothing chosen means that the stored value stays; neither may
// turn into a 0 or an empty text in the file.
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

TEST_F(FormTest, TheConfirmationCanBeTurnedOffAndTheStatusBarSaysItThen) {
  Open({Plain()});
  dialogs_->dontShowAgain = true;
  Type("numberEntry", "12");
  Save();
  ASSERT_EQ(TakeDialogs().size(), 1u);  // the box, its check box ticked
  // A default-constructed QSettings opens the store of the running application, so this looks for
  // the choice where it outlives the form.
  EXPECT_TRUE(QSettings().value(QString::fromLatin1(ui::kQuietSavesKey)).toBool());
  // Another number than before: with no dialog to look at, the stored 13 is the proof that the
  // quiet save took place.
  Type("numberEntry", "13");
  Save();
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(Session().players()->PlayerAt(0).Number, 13);
  EXPECT_EQ(window_->statusBar()->currentMessage(),
            QStringLiteral("Giocatore modificato correttamente!"));
}

TEST(SaveConfirmation, TheBoxOffersToStayQuietInTheLanguage) {
  functions::SetLanguage("EN");
  std::unique_ptr<QMessageBox> box(
      ui::BuildInformationOfferBox(nullptr, QStringLiteral("t"), QStringLiteral("m")));
  ASSERT_NE(box->checkBox(), nullptr);
  EXPECT_EQ(box->checkBox()->objectName(), QStringLiteral("dontShowAgain"));
  EXPECT_EQ(box->checkBox()->text(), QStringLiteral("Do not show this again"));
  EXPECT_FALSE(box->checkBox()->isChecked());
  // The language is shared by the whole process, and many tests here compare Italian texts without
  // choosing a language first.
  functions::SetLanguage("IT");
}

TEST_F(FormTest, AFailedWriteChangesNeitherTheLoadedPlayerNorTheFormsEdits) {
  Open({Plain()});
  const models::Bytes stored = FileBytes(WorkingCopy());
  // Removing the working copy after loading makes the save fail when it reads the file, while the
  // players already in memory stay available. The bytes in stored let the test put the file back
  // later.
  std::remove(WorkingCopy().c_str());
  Type("numberEntry", "12");
  In<QSlider>("speedSlider")->setValue(90);
  Save();
  const auto shown = TakeDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kError);
  EXPECT_TRUE(
      shown[0].message.startsWith(QStringLiteral("Errore nella lettura del file originale: ")))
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
  // Read from disk again, because the session's list alone would not show whether the file was
  // written too.
  auto written = functions::PlayerDatabase::Read(WorkingCopy());
  ASSERT_TRUE(written);
  EXPECT_EQ((*written)->PlayerAt(0).Number, 12);
  EXPECT_EQ((*written)->PlayerAt(0).Speed, 90);
}

// With a large database the form's save is written on another thread: until it ends nothing
// that writes can start and the form still holds its edits as unsaved; then the form, the
// title and the history end as an immediate save leaves them, edits typed meanwhile stay
// unsaved, and a failed write loses nothing.
TEST_F(FormTest, ASaveOffTheEventThreadEndsAsAnImmediateOne) {
  struct Case {
    const char* name;
    bool fails;
  };
  for (const Case& c : {Case{"the write succeeds", false}, Case{"the write fails", true}}) {
    SCOPED_TRACE(c.name);
    std::remove(WorkingCopy().c_str());  // each case from a fresh working copy
    Open({Plain(), PlainRecord(2, "Bianchi", "Luca Bianchi")});
    std::optional<EverythingOffThread> offThread(std::in_place);
    const std::size_t steps = Session().history().Steps().size();
    if (c.fails) std::remove(WorkingCopy().c_str());
    Type("numberEntry", "12");
    In<QSlider>("speedSlider")->setValue(90);
    auto* save = Get<QAction>("saveAction");
    ASSERT_TRUE(save->isEnabled()) << save->toolTip().toStdString();
    Save();
    auto* form = qobject_cast<ui::PlayerDetailsForm*>(Form());
    ASSERT_TRUE(Session().work().Busy());
    EXPECT_TRUE(form->Saving());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(In<QPushButton>("saveButton")->isEnabled());
    EXPECT_TRUE(window_->isWindowModified());
    EXPECT_EQ(Session().players()->PlayerAt(0).Number, 7);
    // Typed while the save is written: not part of it.
    Type("heightEntry", "190");
    Session().work().WaitIdle();
    offThread.reset();

    EXPECT_FALSE(form->Saving());
    const auto shown = TakeDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(Text("numberEntry"), "12");
    EXPECT_EQ(In<QSlider>("speedSlider")->value(), 90);
    EXPECT_EQ(Text("heightEntry"), "190");
    EXPECT_TRUE(window_->isWindowModified());
    EXPECT_TRUE(In<QPushButton>("saveButton")->isEnabled());
    EXPECT_TRUE(save->isEnabled()) << save->toolTip().toStdString();
    if (c.fails) {
      EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kError);
      EXPECT_TRUE(
          shown[0].message.startsWith(QStringLiteral("Errore nella lettura del file originale: ")))
          << shown[0].message.toStdString();
      EXPECT_EQ(Session().players()->PlayerAt(0).Number, 7);
      EXPECT_EQ(Session().history().Steps().size(), steps);
      EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(WorkingCopy())));
      continue;
    }
    EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kInformation);
    EXPECT_EQ(shown[0].message, QStringLiteral("Giocatore modificato correttamente!"));
    const models::Player saved = Session().players()->PlayerAt(0);
    EXPECT_EQ(saved.Number, 12);
    EXPECT_EQ(saved.Speed, 90);
    EXPECT_NE(saved.Height, 190);
    ASSERT_EQ(Session().history().Steps().size(), steps + 1);
    EXPECT_EQ(Session().history().Steps().back().name.action, "step_save");
    EXPECT_EQ(Session().history().Steps().back().positions, std::vector<std::size_t>{0});
    auto written = functions::PlayerDatabase::Read(WorkingCopy());
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)->PlayerAt(0).Number, 12);
    // Only the height typed meanwhile is left to save.
    Type("heightEntry", std::to_string(saved.Height).c_str());
    EXPECT_FALSE(window_->isWindowModified());
    EXPECT_FALSE(save->isEnabled());
  }
}

// A form taken away while its save is written (another player opened, the edits discarded)
// is gone when the save ends; the save still becomes a step of the history.
TEST_F(FormTest, AFormGoneBeforeItsSaveEndsLeavesTheStep) {
  Open({Plain(), PlainRecord(2, "Bianchi", "Luca Bianchi")});
  std::optional<EverythingOffThread> offThread(std::in_place);
  Type("numberEntry", "12");
  Save();
  const QPointer<QWidget> form = Form();
  dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kDiscard);
  ClickRow(1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(Session().work().Busy());
  ASSERT_TRUE(form.isNull());
  Session().work().WaitIdle();
  offThread.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(Session().players()->PlayerAt(0).Number, 12);
  ASSERT_FALSE(Session().history().Steps().empty());
  EXPECT_EQ(Session().history().Steps().back().name.action, "step_save");
  EXPECT_EQ(Text("surNameEntry"), "Bianchi");
  for (const auto& shown : TakeDialogs()) EXPECT_NE(shown.kind, FakeDialogs::Kind::kError);
}

// A form must not carry its edits into a database loaded after it, nor back into the file it came
// from. After the second load the test tries the save shortcut, then compares the players and both
// working copies.
TEST_F(FormTest, AFormFromAnEarlierFileNeverSaves) {
  struct Case {
    const char* name;
    std::function<void(FormTest&)> nextLoad;
    const char* message;
    // A load that succeeded takes the form away; the prompt shows instead.
    bool formCleared;
  };
  const Case cases[] = {
      {"another database loaded",
       [](FormTest& t) {
         t.OpenThroughDialog(
             t.WriteDatabase("other.fdi", Database({PlainRecord(5, "Neri", "Ada Neri"),
                                                    PlainRecord(6, "Gialli", "Bo Gialli")})));
       },
       models::LangIT.at("stale_form").c_str(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open({Plain(), PlainRecord(2, "Bianchi", "Luca Bianchi")});
    // A QPointer turns null when its widget is deleted, so the test can ask later whether the old
    // form still exists without touching freed memory.
    const QPointer<QWidget> form = Form();
    Type("numberEntry", "99");
    // The edit is thrown away on purpose, so that the old form outlives the next choice.
    dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kDiscard);
    c.nextLoad(*this);
    TakeDialogs();
    const std::vector<models::Player> players = LoadedPlayers();
    const models::Bytes workingBefore = FileBytes(Session().toModifyFilename());

    auto* pane = Get<QStackedWidget>("rightContent");
    // Once the form is deleted, data() is null and the widget now in the pane is not, so the
    // comparison comes out true in that case as well.
    EXPECT_EQ(pane->widget(0) != form.data(), c.formCleared);
    // The old form refuses as long as it exists.
    if (form) {
      auto* save = form->findChild<QPushButton*>(QStringLiteral("saveButton"));
      EXPECT_FALSE(save->isEnabled());
      EXPECT_EQ(save->toolTip().toStdString(), c.message);
    }
    // The shortcut reaches the save even with the button off; it refuses with the reason.
    // With the form gone there is nothing to save.
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
    const auto shown = TakeDialogs();
    if (c.formCleared) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kError);
      EXPECT_EQ(shown[0].message.toStdString(), c.message);
    }
    ASSERT_EQ(Session().PlayerCount(), players.size());
    for (std::size_t i = 0; i < players.size(); ++i) {
      EXPECT_TRUE(testgen::DiffPlayers(players[i], Session().players()->PlayerAt(i)).empty());
    }
    EXPECT_EQ(FileBytes(Session().toModifyFilename()), workingBefore);
    // WorkingCopy() still names the first file's copy here, while toModifyFilename() names that of
    // the file loaded since. The freshly built image shows that the discarded 99 did not reach the
    // first one.
    EXPECT_EQ(FileBytes(WorkingCopy()),
              Database({Plain(), PlainRecord(2, "Bianchi", "Luca Bianchi")}));
  }
}

TEST_F(FormTest, AFailedLoadKeepsThePreviousFileSavable) {
  Open({Plain()});
  const models::Bytes before = FileBytes(Session().toModifyFilename());
  // The chosen file fails its header: the players listed are still those of the open file.
  const std::string bad = WriteDatabase("bad.fdi", {'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', 1});
  // A load replaces the session's players only if it succeeds, so after the one error message row
  // 0 still opens a player of the first file.
  OpenThroughDialog(bad);
  ASSERT_EQ(TakeDialogs().size(), 1u);
  ClickRow(0);
  EXPECT_TRUE(In<QPushButton>("saveButton")->isEnabled());
  Type("numberEntry", "99");
  QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
  for (const auto& shown : TakeDialogs()) EXPECT_NE(shown.kind, FakeDialogs::Kind::kError);
  EXPECT_NE(FileBytes(Session().toModifyFilename()), before);
  EXPECT_EQ(Session().players()->PlayerAt(0).Number, 99);
  // A working copy carries _updated in its name; the rejected file must leave none behind.
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("bad_updated.fdi"))));
}

}  // namespace
}  // namespace uitest
