// Changed players against the original file: the table's marks, the "changed only" filter and
// the count; the form's marked fields and their original values; revert from the form and
// from the table; a record differing only where no field shows it; an original that cannot
// be used. Then undo and redo of every write, checked against the working copy's bytes.

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <cstdio>

#include "form_fixture.h"
#include "ui/table/player_table_model.h"

namespace uitest {
namespace {

// These tests drive the main window through its real widgets and compare the working copy's bytes
// with snapshots taken earlier. ChangesTest reads the table's marks and count line and makes speed
// edits through the form; UndoTest builds on it with the history list and shortcut keys. Each test
// opens or writes its own database first, since the helpers act on whichever player the form shows
// at that moment. Saves, reverts and bulk edits become history steps, so the expected step counts
// depend on the order of the calls before them.
class ChangesTest : public FormTest {
 public:
  // Three players with different surnames, so marks, filtered names and history lines can be told
  // apart. The first, Rossi, starts with speed 60 and number 7, the values the tests expect to get
  // back.
  static std::vector<testgen::RecordSpec> Records() {
    return {Plain(), PlainRecord(2, "Bianchi", "Luca Bianchi"),
            PlainRecord(3, "Verdi", "Gino Verdi")};
  }
  QAbstractItemModel* Model() const { return Get<QTableView>("playerList")->model(); }
  // The surnames of the rows marked as changed, top to bottom.
  std::vector<bool> Marks() const {
    // One flag per row the view's model reports, in row order, read through ChangedRole on column
    // 0. With three players and only the first changed, the result is {true, false, false}.
    std::vector<bool> marks;
    for (int row = 0; row < Model()->rowCount(); ++row) {
      marks.push_back(Model()->index(row, 0).data(ui::PlayerTableModel::ChangedRole).toBool());
    }
    return marks;
  }
  std::string CountLine() const { return Get<QLabel>("playerCount")->text().toStdString(); }
  void Trigger(const char* action) {
    Get<QAction>(action)->trigger();
    Flush();
  }
  // Edits the player the form shows, so call ClickRow first to change another one. TakeDialogs
  // discards what the save reported; a later check on dialogs then speaks only of what followed.
  void SaveSpeed(int speed) {
    In<QSlider>("speedSlider")->setValue(speed);
    Save();
    TakeDialogs();
    Flush();
  }
  void SetChangedOnly(bool on) {
    Get<QCheckBox>("changedOnlyFilter")->setChecked(on);
    Flush();
  }
};

TEST_F(ChangesTest, MarksFilterAndCountFollowSavesRevertsUndoAndRedo) {
  Open(Records());
  // The baseline is taken before the first write; both the revert and the full undo must return to
  // exactly these bytes.
  const models::Bytes original = FileBytes(WorkingCopy());
  EXPECT_EQ(Marks(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(CountLine(), "3 di 3 giocatori");
  EXPECT_FALSE(In<QPushButton>("revertButton")->isEnabled());

  SaveSpeed(90);
  const models::Bytes saved = FileBytes(WorkingCopy());
  EXPECT_EQ(Marks(), (std::vector<bool>{true, false, false}));
  // The mark is also visible as a cell background, present on the changed row and absent on its
  // neighbour.
  EXPECT_TRUE(Model()->index(0, 2).data(Qt::BackgroundRole).isValid());
  EXPECT_FALSE(Model()->index(1, 2).data(Qt::BackgroundRole).isValid());
  EXPECT_EQ(CountLine(), "3 di 3 giocatori, 1 modificato");
  // The form marks the changed field, with the original value, and nothing else.
  EXPECT_TRUE(In<QLabel>("speedLabel")->property("changed").toBool());
  // The tooltip holds the value before the save, 60, while the form itself now shows 90.
  EXPECT_EQ(In<QLabel>("speedLabel")->toolTip(), QStringLiteral("Originale: 60"));
  EXPECT_FALSE(In<QLabel>("staminaLabel")->property("changed").toBool());
  EXPECT_FALSE(In<QLineEdit>("numberEntry")->property("changed").toBool());
  EXPECT_TRUE(In<QPushButton>("revertButton")->isEnabled());

  SetChangedOnly(true);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Mario Rossi"}));
  // The first number counts the listed rows, the second all players. The suffix about changed
  // players appears only when there are some: it is gone again after the revert below.
  EXPECT_EQ(CountLine(), "1 di 3 giocatori, 1 modificato");

  // Reverting with the filter on makes the row leave the list, because its record no longer
  // differs. The form keeps showing the player, now with speed 60 again.
  Click(In<QPushButton>("revertButton"));
  Flush();
  EXPECT_EQ(FileBytes(WorkingCopy()), original);
  EXPECT_TRUE(ListedNames().empty());
  EXPECT_EQ(CountLine(), "0 di 3 giocatori");
  EXPECT_EQ(In<QSpinBox>("speedBox")->value(), 60);
  EXPECT_FALSE(In<QLabel>("speedLabel")->property("changed").toBool());

  // Undo and Redo name their steps, and say what they did.
  EXPECT_EQ(Get<QAction>("undoAction")->text().toStdString(),
            "Annulla Ripristino originale, Rossi");
  // The revert is a history step like any save, so undoing it brings back the bytes with speed 90
  // and the row returns to the filtered list.
  Trigger("undoAction");
  EXPECT_EQ(window_->statusBar()->currentMessage().toStdString(),
            "Annullato: Ripristino originale, Rossi");
  EXPECT_EQ(Get<QAction>("redoAction")->text().toStdString(), "Ripeti Ripristino originale, Rossi");
  EXPECT_EQ(FileBytes(WorkingCopy()), saved);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Mario Rossi"}));
  EXPECT_EQ(In<QSpinBox>("speedBox")->value(), 90);
  // With the revert undone, the next step to undo is the save before it.
  EXPECT_EQ(Get<QAction>("undoAction")->text().toStdString(), "Annulla Velocità 60 → 90, Rossi");
  Trigger("undoAction");
  EXPECT_EQ(FileBytes(WorkingCopy()), original);
  EXPECT_TRUE(ListedNames().empty());
  // Redo replays one step only: the save of 90 is applied again, the revert that followed it is
  // not.
  Trigger("redoAction");
  EXPECT_EQ(window_->statusBar()->currentMessage().toStdString(),
            "Ripetuto: Velocità 60 → 90, Rossi");
  EXPECT_EQ(FileBytes(WorkingCopy()), saved);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Mario Rossi"}));

  SetChangedOnly(false);
  EXPECT_EQ(Marks(), (std::vector<bool>{true, false, false}));
  // Revert, undo and redo raised no dialog here; undo and redo report in the status bar.
  EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(ChangesTest, RevertOnATableSelectionWritesTheOriginalsInOneStep) {
  Open(Records());
  const models::Bytes original = FileBytes(WorkingCopy());
  SaveSpeed(90);
  ClickRow(2);
  SaveSpeed(30);
  auto* table = Get<QTableView>("playerList");
  table->selectAll();
  const std::uint64_t revision = Session().players()->Revision();
  Trigger("revertSelectionAction");
  EXPECT_EQ(FileBytes(WorkingCopy()), original);
  EXPECT_EQ(Session().players()->Revision(), revision + 1);
  EXPECT_EQ(Marks(), (std::vector<bool>{false, false, false}));
  ASSERT_EQ(Session().history().Steps().size(), 3u);
  EXPECT_EQ(window_->statusBar()->currentMessage().toStdString(),
            "Ripristinati 2 giocatori all'originale");

  // Nothing selected differs any more: said so, nothing written.
  table->selectAll();
  Trigger("revertSelectionAction");
  const auto shown = TakeDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message,
            QStringLiteral("Nessuno dei giocatori selezionati differisce dall'originale."));
  EXPECT_EQ(Session().history().Steps().size(), 3u);
}

TEST_F(ChangesTest, ARecordDifferingOnlyInUnnamedBytesIsMarkedAndReverted) {
  const std::vector<testgen::RecordSpec> records = Records();
  std::vector<testgen::RecordSpec> edited = records;
  // Changes one byte of the second record that no form field displays, leaving every visible value
  // equal to the original's.
  edited[1].middle[2] = 0x5A;
  path_ = WriteDatabase("players.fdi", Database(records));
  // The working copy is in place before the file is opened. Opening keeps it, so the difference is
  // there from the start without any save in this session.
  WriteFile(WorkingCopy(), Database(edited));
  OpenThroughDialog(path_);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(Marks(), (std::vector<bool>{false, true, false}));
  ClickRow(1);
  EXPECT_TRUE(In<QLabel>("changedBytesNote")->isVisibleTo(Form()));
  // No widget may claim the change, since none shows that byte; only the note above tells the user
  // about it.
  for (QWidget* widget : Form()->findChildren<QWidget*>()) {
    EXPECT_FALSE(widget->property("changed").toBool()) << widget->objectName().toStdString();
  }
  Click(In<QPushButton>("revertButton"));
  Flush();
  // The revert restores the whole record, including bytes without a field. Writing back just the
  // form's values would leave 0x5A in place.
  EXPECT_EQ(FileBytes(WorkingCopy()), Database(records));
  EXPECT_EQ(Marks(), (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(In<QLabel>("changedBytesNote")->isVisibleTo(Form()));
  Trigger("undoAction");
  EXPECT_EQ(FileBytes(WorkingCopy()), Database(edited));
  EXPECT_EQ(Marks(), (std::vector<bool>{false, true, false}));
}

TEST_F(ChangesTest, AnOriginalThatCannotBeUsedIsReportedOnceAndNothingIsMarked) {
  path_ = WriteDatabase("players.fdi", Database(Records()));
  OpenThroughDialog(path_);
  // The chosen file is replaced by one whose players stand elsewhere.
  WriteFile(path_, Database({PlainRecord(9, "Altro", "Uno Altro")}));
  // The second opening finds the working copy with its three players, but the chosen file can no
  // longer serve as their original.
  OpenThroughDialog(path_);
  const auto shown = TakeDialogs();
  // No dialogs were taken since the first opening, so this count covers both: the good one was
  // silent and the bad one spoke once.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].message.startsWith(QStringLiteral("Il file originale non si può leggere")));
  ClickRow(0);
  SaveSpeed(90);
  // Speed did change from 60 to 90, but without a usable original there is nothing to compare
  // with, so no mark, no count and no revert are offered.
  EXPECT_EQ(Marks(), (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(In<QPushButton>("revertButton")->isEnabled());
  EXPECT_EQ(CountLine(), "3 di 3 giocatori");
  // Saves and undo still work.
  Trigger("undoAction");
  EXPECT_EQ(FileBytes(WorkingCopy()), Database(Records()));
  EXPECT_TRUE(TakeDialogs().empty());
}

// Adds to ChangesTest the means to read the history list as text and to send undo and redo by
// keyboard.
class UndoTest : public ChangesTest {
 public:
  std::vector<std::string> History() {
    Trigger("historyAction");
    auto* list = Get<QListWidget>("historyList");
    std::vector<std::string> lines;
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
    return lines;
  }
  // Presses the keys in the main window, or in the history dialog when `inHistory`.
  void Keys(Qt::Key key, Qt::KeyboardModifiers modifiers, bool inHistory = false) {
    // The key event goes to the main window in both cases; what differs is the active window,
    // which Qt consults when it matches shortcuts.
    QWidget* active = inHistory ? Get<QWidget>("historyDialog") : window_.get();
    QApplication::setActiveWindow(active);
    // Focus moves to the table because a focused line edit would take Ctrl+Z for its own typing.
    if (!inHistory) Get<QTableView>("playerList")->setFocus();
    QTest::keyClick(window_.get(), key, modifiers);
    Flush();
  }
};

TEST_F(UndoTest, UndoAndRedoWalkEverySaveAndABulkEditAcrossALanguageSwitch) {
  Open(Records());
  // states[i] holds the bytes after i steps, with states[0] as opened. The undo, redo and history
  // checks below all rely on this numbering.
  std::vector<models::Bytes> states = {FileBytes(WorkingCopy())};
  SaveSpeed(90);
  states.push_back(FileBytes(WorkingCopy()));
  Type("numberEntry", "12");
  Save();
  TakeDialogs();
  states.push_back(FileBytes(WorkingCopy()));
  ClickRow(1);
  SaveSpeed(50);
  states.push_back(FileBytes(WorkingCopy()));
  Trigger("bulkEditAction");
  auto* dialog = Get<QDialog>("bulkEditDialog");
  auto* field = dialog->findChild<QComboBox*>(QStringLiteral("bulkField"));
  // Looks the field up by its data, not its label, so the choice does not depend on the interface
  // language.
  field->setCurrentIndex(field->findData(QStringLiteral("Stamina")));
  dialog->findChild<QComboBox*>(QStringLiteral("bulkMode"))->setCurrentIndex(1);
  dialog->findChild<QLineEdit*>(QStringLiteral("bulkValue"))->setText(QStringLiteral("5"));
  Click(dialog->findChild<QPushButton*>(QStringLiteral("bulkApply")));
  Flush();
  states.push_back(FileBytes(WorkingCopy()));
  // Neighbouring states must differ, or an undo that did nothing could pass the comparisons below.
  for (std::size_t i = 1; i < states.size(); ++i) EXPECT_NE(states[i], states[i - 1]) << i;

  EXPECT_EQ(History(), (std::vector<std::string>{
                           "File come aperto", "Velocità 60 → 90, Rossi", "Numero 7 → 12, Rossi",
                           "Velocità 60 → 50, Bianchi", "Resistenza +5, 3 giocatori"}));
  ChooseLanguage("EN");
  // The same steps now read in English, so their text follows the current language and is not
  // fixed when the step is made.
  EXPECT_EQ(History(), (std::vector<std::string>{"File as opened", "Speed 60 → 90, Rossi",
                                                 "Number 7 → 12, Rossi", "Speed 60 → 50, Bianchi",
                                                 "Stamina +5, 3 players"}));

  // Back to the file as opened, one step at a time, by the menu and by both keys.
  for (std::size_t step = states.size() - 1; step > 0; --step) {
    SCOPED_TRACE(step);
    if (step % 2 == 0) {
      Trigger("undoAction");
    } else {
      Keys(Qt::Key_Z, Qt::ControlModifier, step == 1);
    }
    EXPECT_EQ(FileBytes(WorkingCopy()), states[step - 1]);
  }
  EXPECT_FALSE(Get<QAction>("undoAction")->isEnabled());
  // Redo goes the other way: menu for step 1, Ctrl+Shift+Z for 2 and 4, Ctrl+Y for 3.
  for (std::size_t step = 1; step < states.size(); ++step) {
    SCOPED_TRACE(step);
    if (step == 1) {
      Trigger("redoAction");
    } else if (step % 2 == 0) {
      Keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
      Keys(Qt::Key_Y, Qt::ControlModifier);
    }
    EXPECT_EQ(FileBytes(WorkingCopy()), states[step]);
  }
  EXPECT_FALSE(Get<QAction>("redoAction")->isEnabled());
  EXPECT_TRUE(TakeDialogs().empty());

  // A double click in the history goes back to that line.
  auto* list = Get<QListWidget>("historyList");
  emit list->itemActivated(list->item(2));
  Flush();
  EXPECT_EQ(FileBytes(WorkingCopy()), states[2]);

  // A new step drops the undone ones; another file clears the history.
  ClickRow(2);
  SaveSpeed(10);
  // Two steps were still applied and the new save adds one: 2 + 1 = 3. The two undone steps are
  // gone.
  EXPECT_EQ(Session().history().Steps().size(), 3u);
  OpenThroughDialog(WriteDatabase("other.fdi", Database({PlainRecord(5, "Neri", "Ada Neri")})));
  EXPECT_TRUE(Session().history().Steps().empty());
  EXPECT_FALSE(Get<QAction>("undoAction")->isEnabled());
  // Only the line for the opened file remains, and the list shows it without historyAction being
  // triggered again.
  EXPECT_EQ(Get<QListWidget>("historyList")->count(), 1);
}

TEST_F(UndoTest, CtrlZInAnEntryUndoesTypingAndTheMenuUndoesTheWrite) {
  Open(Records());
  const models::Bytes original = FileBytes(WorkingCopy());
  SaveSpeed(90);
  const models::Bytes saved = FileBytes(WorkingCopy());
  auto* entry = In<QLineEdit>("numberEntry");
  entry->setFocus();
  QTest::keyClicks(entry, QStringLiteral("3"));
  EXPECT_EQ(entry->text(), QStringLiteral("73"));
  // The line edit handles the key itself: 73 goes back to 7 and the file keeps the saved speed.
  QTest::keyClick(entry, Qt::Key_Z, Qt::ControlModifier);
  Flush();
  EXPECT_EQ(entry->text(), QStringLiteral("7"));
  EXPECT_EQ(FileBytes(WorkingCopy()), saved);
  // The menu action undoes the write even though the focus is still in the entry.
  Trigger("undoAction");
  EXPECT_EQ(FileBytes(WorkingCopy()), original);
  // The typing was already undone, so the form held no unsaved edit and had no reason to ask.
  EXPECT_EQ(dialogs_->unsavedAsked, 0);
}

TEST_F(UndoTest, UndoOfAPlayerWithUnsavedEditsAsksFirst) {
  Open(Records());
  const models::Bytes original = FileBytes(WorkingCopy());
  SaveSpeed(90);
  const models::Bytes saved = FileBytes(WorkingCopy());
  Type("numberEntry", "12");
  Trigger("undoAction");  // cancelled: nothing changes
  EXPECT_EQ(dialogs_->unsavedAsked, 1);
  EXPECT_EQ(FileBytes(WorkingCopy()), saved);
  EXPECT_EQ(Text("numberEntry"), "12");
  // The answer must be queued before the action runs; with none queued, the first attempt counted
  // as cancelled.
  dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kDiscard);
  Trigger("undoAction");
  EXPECT_EQ(FileBytes(WorkingCopy()), original);
  // Discarding drops the typed 12 and the form reloads the undone record, number and speed alike.
  EXPECT_EQ(Text("numberEntry"), "7");
  EXPECT_EQ(In<QSpinBox>("speedBox")->value(), 60);
}

TEST_F(UndoTest, UndoRefusesARecordAnotherProgramChangedAndKeepsTheStep) {
  Open(Records());
  SaveSpeed(90);
  // Another program changes the same player's number in the working copy.
  models::Bytes theirs = FileBytes(WorkingCopy());
  const auto at = static_cast<std::size_t>(Session().players()->PlayerAt(0).Offset);
  // The byte five past the record's start is the number; 44 differs from the stored 7, so the
  // record no longer matches what the save left.
  theirs[at + 5] = 44;
  WriteFile(WorkingCopy(), theirs);
  Trigger("undoAction");
  const auto shown = TakeDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].message.startsWith(QStringLiteral("Impossibile annullare: ")))
      << shown[0].message.toStdString();
  // The other program's bytes survive whole: undo must not write over a record it does not
  // recognise.
  EXPECT_EQ(FileBytes(WorkingCopy()), theirs);
  // The refused step still counts as applied, so it stays available to undo.
  EXPECT_EQ(Session().history().Applied(), 1u);
}

}  // namespace
}  // namespace uitest
