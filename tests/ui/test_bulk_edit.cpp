// Bulk edit on real widgets: a rating raised for every row shown, one write and one step for
// ten thousand players, values kept within 0 to 99; what a save refuses is refused; the
// selected rows only; on a large list the count follows typing from worker threads.

#include <QAction>
#include <QDialog>
#include <QLocale>
#include <QTest>

#include <algorithm>

#include "document/load.h"
#include "form_fixture.h"
#include "format/reader.h"
#include "ui/dialogs/bulk_edit_dialog.h"

namespace uitest {
namespace {

// Adds the bulk edit dialog to the form fixture: one helper opens it, one finds its widgets and
// one fills in its three inputs.
class BulkEditTest : public FormTest {
 public:
  ui::BulkEditDialog* OpenDialog() {
    Get<QAction>("bulkEditAction")->trigger();
    Flush();
    // Looked up afresh at each opening; a test that edits twice calls OpenDialog again instead of
    // keeping the old pointer.
    return Get<ui::BulkEditDialog>("bulkEditDialog");
  }
  template <typename T>
  static T* Part(QDialog* dialog, const char* name) {
    return dialog->findChild<T*>(QString::fromLatin1(name));
  }
  static void Describe(QDialog* dialog, const char* field, int mode, const char* value) {
    auto* fields = Part<QComboBox>(dialog, "bulkField");
    // The field is found by the key stored as item data, so the language of the visible names does
    // not matter. An unknown key gives -1, which clears the choice.
    fields->setCurrentIndex(fields->findData(QString::fromLatin1(field)));
    // Mode 0 sets the value and mode 1 adds it to the rating.
    Part<QComboBox>(dialog, "bulkMode")->setCurrentIndex(mode);
    // The value goes in last, when field and mode are already in place.
    Part<QLineEdit>(dialog, "bulkValue")->setText(QString::fromUtf8(value));
  }
};

TEST_F(BulkEditTest, TenThousandPlayersAreOneWriteAndOneStep) {
  const testgen::Database db = testgen::Generate({.seed = 31, .players = 10000});
  path_ = WriteDatabase("players.fdi", db.bytes);
  OpenThroughDialog(path_);
  const std::vector<models::Player> before = LoadedPlayers();
  ASSERT_EQ(before.size(), 10000u);
  // The rule the dialog must follow, worked out separately: 50 becomes 57, while 95 would be 102
  // and is held at 99.
  const auto raised = [](std::int64_t speed) { return std::clamp<std::int64_t>(speed + 7, 0, 99); };
  // A player already at 99 does not change and must not be counted, so the count can be below ten
  // thousand.
  std::size_t changing = 0;
  for (const models::Player& p : before)
    if (raised(p.Speed) != p.Speed) ++changing;
  // Makes sure the generated data gives the edit real work; with few changes the later checks
  // would prove little.
  ASSERT_GT(changing, 5000u);

  ui::BulkEditDialog* dialog = OpenDialog();
  Describe(dialog, "Speed", 1, "7");
  // The count is formatted in the Italian way, with a point between thousands, as in the fixed
  // "10.000".
  EXPECT_EQ(Part<QLabel>(dialog, "bulkPreview")->text(),
            QStringLiteral("%1 di 10.000 giocatori cambieranno")
                .arg(QLocale(QLocale::Italian, QLocale::Italy).toString(changing)));
  // Taken after the dialog is open, so that the difference below comes from Apply alone.
  const std::uint64_t revision = Session().players()->Revision();
  Click(Part<QPushButton>(dialog, "bulkApply"));
  Flush();
  EXPECT_EQ(Session().players()->Revision(), revision + 1) << "more than one write";
  ASSERT_EQ(Session().history().Steps().size(), 1u);
  // The step holds just the players that changed, not all those in scope.
  EXPECT_EQ(Session().history().Steps()[0].positions.size(), changing);

  // Every player read back from the file: the speed raised and kept at 99 at most, nothing
  // else changed.
  const auto file = std::make_shared<const models::Bytes>(FileBytes(WorkingCopy()));
  // Decoded from the working copy on disk, not taken from the session, so the check covers what
  // was really written.
  const std::vector<models::Player> after = functions::ExtractPlayersFromFile(file);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    models::Player expected = before[i];
    expected.Speed = raised(expected.Speed);
    // The raw bytes differ wherever the speed does, so they are taken over from the result and the
    // comparison rests on the decoded fields.
    expected.RawData = after[i].RawData;
    const auto diff = testgen::DiffPlayers(expected, after[i]);
    // The message is built only on failure, so front is not called on an empty list.
    ASSERT_TRUE(diff.empty()) << i << ": " << diff.front();
  }

  Get<QAction>("undoAction")->trigger();
  Flush();
  // Undo must restore the file byte for byte, not just the speeds.
  EXPECT_EQ(FileBytes(WorkingCopy()), db.bytes);
  // Undo is a write of its own: the revision moves on to +2 and does not fall back.
  EXPECT_EQ(Session().players()->Revision(), revision + 2);
}

TEST_F(BulkEditTest, WhatASaveRefusesIsRefusedAndNothingIsWritten) {
  // A two-letter surname, too short a place for the five letters of "Verdi", which do fit over
  // "Rossi".
  testgen::RecordSpec shortName = PlainRecord(2, "Bo", "Al Bo");
  Open({Plain(), shortName});
  const models::Bytes before = FileBytes(WorkingCopy());
  struct Case {
    const char* field;
    int mode;
    const char* value;
    const char* message;
  };
  // The messages are compared as prefixes. Plain refusals need only "Rifiutato: ", the surname row
  // must also name the player at fault, where #1 counts from zero and is the second record, and
  // the last two rows give a full sentence.
  const Case cases[] = {
      {"Number", 0, "300", "Rifiutato: "},
      {"YearOfBirth", 0, "1800", "Rifiutato: "},
      {"Nationality", 0, "ATLANTIDE", "Rifiutato: "},
      // Fits the first player's surname, not the shorter one of the second.
      {"SurName", 0, "Verdi", "Rifiutato: #1 1002 Al Bo: "},
      {"Nationality", 1, "5", "Solo un valore di abilità si può alzare o abbassare di un numero."},
      {"Speed", 1, "cinque", "Inserisci un numero intero da -99 a 99."},
  };
  // One dialog serves all cases, as Describe overwrites all three inputs each time.
  ui::BulkEditDialog* dialog = OpenDialog();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value);
    Describe(dialog, c.field, c.mode, c.value);
    EXPECT_TRUE(
        Part<QLabel>(dialog, "bulkPreview")->text().startsWith(QString::fromUtf8(c.message)))
        << Part<QLabel>(dialog, "bulkPreview")->text().toStdString();
    EXPECT_FALSE(Part<QPushButton>(dialog, "bulkApply")->isEnabled());
    // A disabled button takes no click, so Apply is called directly to show that the dialog itself
    // refuses as well.
    EXPECT_FALSE(dialog->Apply());
  }
  // Compared after all the cases, so a write by any one of them would show here.
  EXPECT_EQ(FileBytes(WorkingCopy()), before);
  EXPECT_TRUE(Session().history().Steps().empty());
}

TEST_F(BulkEditTest, TheSelectedRowsOnlyAndRatingsKeptWithinZeroAndNinetyNine) {
  std::vector<testgen::RecordSpec> records = {Plain(), PlainRecord(2, "Bianchi", "Luca Bianchi"),
                                              PlainRecord(3, "Verdi", "Gino Verdi")};
  // Skill 0 is Speed. The values 3 and 98 lie close to the two limits, so that one edit down and
  // one up reach both.
  records[0].skills[0] = 3;
  records[2].skills[0] = 98;
  Open(records);
  auto* table = Get<QTableView>("playerList");
  table->selectAll();
  // Taking the middle row out of a full selection leaves rows 0 and 2, so a scope treated as one
  // unbroken range would wrongly include row 1.
  table->selectionModel()->select(table->model()->index(1, 0),
                                  QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  ui::BulkEditDialog* dialog = OpenDialog();
  // Scope 0 is the selected rows, and the dialog starts on it here without being told.
  EXPECT_EQ(Part<QComboBox>(dialog, "bulkScope")->currentIndex(), 0);
  Describe(dialog, "Speed", 1, "-5");
  Click(Part<QPushButton>(dialog, "bulkApply"));
  Flush();
  // 3 - 5 is held at 0, the deselected player keeps 60, and 98 - 5 gives 93.
  EXPECT_EQ(LoadedPlayers()[0].Speed, 0);
  EXPECT_EQ(LoadedPlayers()[1].Speed, 60);
  EXPECT_EQ(LoadedPlayers()[2].Speed, 93);

  dialog = OpenDialog();
  Describe(dialog, "Speed", 1, "20");
  Click(Part<QPushButton>(dialog, "bulkApply"));
  Flush();
  // The second edit starts from the stored results: 0 + 20 is 20, with no memory of the earlier 3,
  // and 93 + 20 is 113, held at 99.
  EXPECT_EQ(LoadedPlayers()[0].Speed, 20);
  EXPECT_EQ(LoadedPlayers()[2].Speed, 99);
  EXPECT_EQ(Session().history().Steps().size(), 2u);
}

TEST_F(BulkEditTest, OnALargeListTheCountFollowsTheLatestKeystroke) {
  testgen::Options options{.seed = 32, .players = 120000};
  // Only the bytes are used here, so the expected players are not computed for a list this large.
  options.computeExpected = false;
  path_ = WriteDatabase("players.fdi", testgen::Generate(options).bytes);
  OpenThroughDialog(path_);
  const functions::PlayerDatabase& players = *Session().players();
  // Below this size the count would not go to the workers and the test would miss its subject.
  ASSERT_GE(players.Count(), ui::BulkEditDialog::kCountOnWorkers);
  std::vector<std::size_t> all(players.Count());
  // Every position in order, which makes the scope the whole list.
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const QLocale italian(QLocale::Italian, QLocale::Italy);
  // Counts directly, without the dialog, as the yardstick for the label. It reads the current
  // speeds, so it must be called before the edit is written.
  const auto expected = [&](const char* speed) {
    const functions::BulkCount count = functions::CountBulkEdit(
        players, all,
        {functions::FindEditableField("Speed"), functions::BulkEdit::Mode::kSet, speed, 0});
    return QStringLiteral("%1 di %2 giocatori cambieranno")
        .arg(italian.toString(static_cast<qulonglong>(count.changes)),
             italian.toString(static_cast<qulonglong>(all.size())));
  };

  ui::BulkEditDialog* dialog = OpenDialog();
  Describe(dialog, "Speed", 0, "");
  auto* value = Part<QLineEdit>(dialog, "bulkValue");
  auto* preview = Part<QLabel>(dialog, "bulkPreview");
  auto* apply = Part<QPushButton>(dialog, "bulkApply");
  // Two keystrokes in a row: the count of "5" is dropped, that of "50" shown.
  QTest::keyClicks(value, QStringLiteral("50"));
  // Checked straight after the keys, with no wait in between, while the count is still
  // outstanding.
  EXPECT_FALSE(apply->isEnabled()) << "Apply before the count arrived";
  // Retries while events are handled, which lets the workers' result reach the label.
  QTRY_COMPARE(preview->text(), expected("50"));
  EXPECT_TRUE(apply->isEnabled());
  // Leaves time for a late count of "5" to arrive; if it were not dropped, it would replace the
  // text now.
  QTest::qWait(50);
  EXPECT_EQ(preview->text(), expected("50"));
  // Guards the checks above: with equal counts they could not tell which keystroke the label
  // shows.
  EXPECT_NE(expected("5"), expected("50"));

  // A value the rule refuses is told at once; taking the keystroke back counts again.
  QTest::keyClick(value, Qt::Key_9);
  // The text is now "509", out of range for a rating. There is no retry here, because the refusal
  // has to come without waiting for a worker.
  EXPECT_TRUE(preview->text().startsWith(QStringLiteral("Rifiutato: ")))
      << value->text().toStdString() << ": " << preview->text().toStdString();
  EXPECT_FALSE(apply->isEnabled());
  QTest::keyClick(value, Qt::Key_Backspace);
  // Two steps back, from "509" to "50" and then to "5", so the last count wanted is that of "5".
  QTest::keyClick(value, Qt::Key_Backspace);
  QTRY_COMPARE(preview->text(), expected("5"));

  // Apply right after a keystroke writes what that keystroke's count says.
  QTest::keyClick(value, Qt::Key_0);
  // The text is "50" again, and its count is not awaited before Apply.
  const std::uint64_t revision = players.Revision();
  EXPECT_TRUE(dialog->Apply());
  // A list this large is planned and written on another thread.
  Session().work().WaitIdle();
  // Valid only after WaitIdle: the true from Apply says that the edit was accepted, not that it is
  // already written.
  EXPECT_EQ(Session().players()->Revision(), revision + 1);
  // A sample is enough here: with 120000 players a stride of 997 visits 121 of them, from 0 to
  // 119640.
  for (std::size_t i = 0; i < all.size(); i += 997) {
    ASSERT_EQ(Session().players()->PlayerAt(i).Speed, 50) << i;
  }
}

}  // namespace
}  // namespace uitest
