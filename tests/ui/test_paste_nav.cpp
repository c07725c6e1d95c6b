// Copying a player's values and pasting them onto other rows, on real widgets: each group of
// values is one write and one step that undo takes back byte for byte; what a save refuses is
// refused, naming the first player, with nothing written; unsaved edits are asked about first.
// Previous and next player walk the table in its order, sorted and filtered, stop at its ends
// and keep everything when the question about unsaved edits is cancelled.

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QStatusBar>
#include <QTest>

#include <functional>

#include "document/paste_values.h"
#include "form_fixture.h"
#include "ui/dialogs/paste_dialog.h"
#include "ui/table/player_table_model.h"
#include "ui/window/editor_tab.h"

namespace uitest {
namespace {

using functions::PasteGroup;

// The player whose values are copied: every pasted field differs from PlainRecord's.
testgen::RecordSpec Source() {
  testgen::RecordSpec spec = PlainRecord(1, "Rossi", "Mario Rossi");
  spec.skills = {90, 91, 92, 93, 94, 95, 96, 97, 98, 99};
  spec.setPieces = {11, 12, 13, 14, 15};
  spec.height = 195;
  spec.weight = 88;
  spec.foot = 2;
  spec.skin = 2;
  spec.hair = 5;
  spec.roles = {5, 6, 7, 0, 0, 0};
  spec.playerType = 1;
  spec.nationality = 10;
  spec.nationOfBirth = 12;
  spec.day = 15;
  spec.month = 6;
  spec.year = 1985;
  return spec;
}

// Born on 31 April, a date the calendar lacks.
testgen::RecordSpec April() {
  testgen::RecordSpec spec = PlainRecord(4, "Aprile", "Ada Aprile");
  spec.day = 31;
  spec.month = 4;
  return spec;
}

// Names so long that the shortest record ends with them: nothing of the first part after the
// names has a place in it.
testgen::RecordSpec NoRoom() {
  testgen::RecordSpec spec = PlainRecord(5, "Lunghissimonomecorto", "Lino Lunghissimonome");
  spec.length = 50;
  return spec;
}

class PasteTest : public FormTest {
 public:
  void SetUp() override {
    FormTest::SetUp();
    Open({Source(), PlainRecord(2, "Bianchi", "Luca Bianchi"),
          PlainRecord(3, "Verdi", "Gino Verdi"), April(), NoRoom()});
  }

  void Trigger(const char* action) {
    Get<QAction>(action)->trigger();
    Flush();
  }
  QString Status() const { return window_->statusBar()->currentMessage(); }
  // Selects the rows `rows` of the table (without opening any).
  void Select(std::initializer_list<int> rows) {
    auto* table = Get<QTableView>("playerList");
    table->selectionModel()->clearSelection();
    for (const int row : rows) {
      table->selectionModel()->select(table->model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  // Opens the paste dialog with only `groups` ticked.
  QDialog* OpenPaste(std::initializer_list<PasteGroup> groups) {
    Trigger("pasteValuesAction");
    auto* dialog = Get<QDialog>("pasteValuesDialog");
    const functions::PasteGroups chosen = functions::GroupsOf(groups);
    for (const auto& [group, name] : kBoxes) {
      Box(dialog, name)->setChecked(functions::Holds(chosen, group));
    }
    return dialog;
  }
  static QCheckBox* Box(QDialog* dialog, const char* name) {
    return dialog->findChild<QCheckBox*>(QString::fromLatin1(name));
  }
  static QString Preview(QDialog* dialog) {
    return dialog->findChild<QLabel*>(QStringLiteral("pastePreview"))->text();
  }
  static QPushButton* ApplyButton(QDialog* dialog) {
    return dialog->findChild<QPushButton*>(QStringLiteral("pasteApply"));
  }
  // Every field of `after` holds `source`'s value when it goes with one of `groups`, else
  // `before`'s.
  static void ExpectPasted(const models::Player& before, const models::Player& after,
                           const models::Player& source, const functions::PasteGroups& groups) {
    for (const functions::PlayerField& field : functions::AllPlayerFields()) {
      const auto group = functions::PasteGroupOf(field);
      const bool pasted = group && functions::Holds(groups, *group);
      EXPECT_EQ(functions::FieldValue(after, field),
                functions::FieldValue(pasted ? source : before, field))
          << field.column << (pasted ? " pasted" : " kept");
    }
  }

  static constexpr std::pair<PasteGroup, const char*> kBoxes[] = {
      {PasteGroup::kRatings, "pasteRatings"},     {PasteGroup::kPhysical, "pastePhysical"},
      {PasteGroup::kRoles, "pasteRoles"},         {PasteGroup::kNations, "pasteNations"},
      {PasteGroup::kBirthDate, "pasteBirthDate"},
  };
};

TEST_F(PasteTest, EachGroupIsOneWriteAndOneStepThatUndoTakesBack) {
  struct Case {
    std::initializer_list<PasteGroup> groups;
    const char* status;
    const char* undo;
  };
  const Case cases[] = {
      {{PasteGroup::kRatings},
       "Incollati i valori di Mario Rossi (abilità) su 2 giocatori",
       "Annulla Incolla da Rossi (abilità), 2 giocatori"},
      {{PasteGroup::kPhysical},
       "Incollati i valori di Mario Rossi (fisico) su 2 giocatori",
       "Annulla Incolla da Rossi (fisico), 2 giocatori"},
      {{PasteGroup::kRoles},
       "Incollati i valori di Mario Rossi (ruoli) su 2 giocatori",
       "Annulla Incolla da Rossi (ruoli), 2 giocatori"},
      {{PasteGroup::kNations},
       "Incollati i valori di Mario Rossi (nazionalità) su 2 giocatori",
       "Annulla Incolla da Rossi (nazionalità), 2 giocatori"},
      {{PasteGroup::kBirthDate},
       "Incollati i valori di Mario Rossi (data di nascita) su 2 giocatori",
       "Annulla Incolla da Rossi (data di nascita), 2 giocatori"},
      {{PasteGroup::kRatings, PasteGroup::kPhysical, PasteGroup::kRoles, PasteGroup::kNations,
        PasteGroup::kBirthDate},
       "Incollati i valori di Mario Rossi (abilità, fisico, ruoli, nazionalità, data di nascita) "
       "su 2 giocatori",
       "Annulla Incolla da Rossi (abilità, fisico, ruoli, nazionalità, data di nascita), 2 "
       "giocatori"},
  };
  EXPECT_FALSE(Get<QAction>("pasteValuesAction")->isEnabled()) << "nothing copied yet";
  // Ctrl+Shift+C in a text entry of the form is the command, not the entry's own copy.
  In<QLineEdit>("surNameEntry")->setFocus();
  QTest::keyClick(In<QLineEdit>("surNameEntry"), Qt::Key_C,
                  Qt::ControlModifier | Qt::ShiftModifier);
  Flush();
  EXPECT_EQ(Status().toStdString(),
            "Copiati i valori di Mario Rossi: Incolla valori (Ctrl+Maiusc+V) li mette su altri "
            "giocatori");
  ASSERT_TRUE(Get<QAction>("pasteValuesAction")->isEnabled());
  const models::Bytes file = FileBytes(WorkingCopy());
  const std::vector<models::Player> before = LoadedPlayers();
  for (const Case& c : cases) {
    const functions::PasteGroups groups = functions::GroupsOf(c.groups);
    SCOPED_TRACE(groups.to_string());
    Select({1, 2});
    QDialog* dialog = OpenPaste(c.groups);
    EXPECT_EQ(Preview(dialog), QStringLiteral("2 di 2 giocatori cambieranno"));
    const std::uint64_t revision = Session().players()->Revision();
    Click(ApplyButton(dialog));
    Flush();
    EXPECT_EQ(Session().players()->Revision(), revision + 1) << "more than one write";
    EXPECT_EQ(Status().toStdString(), c.status);
    const std::vector<models::Player> after = LoadedPlayers();
    ExpectPasted(before[0], after[0], before[0], {});
    for (const std::size_t target : {1u, 2u})
      ExpectPasted(before[target], after[target], before[0], groups);
    ExpectPasted(before[3], after[3], before[0], {});
    EXPECT_EQ(Get<QAction>("undoAction")->text().toStdString(), c.undo);
    ASSERT_EQ(Session().history().ToUndo().positions, (std::vector<std::size_t>{1, 2}));

    Trigger("undoAction");
    EXPECT_EQ(FileBytes(WorkingCopy()), file);
  }
}

TEST_F(PasteTest, TheTextsInEnglishAndOnePlayerInTheSingular) {
  ChooseLanguage("EN");
  ClickRow(0);
  Trigger("copyValuesAction");
  EXPECT_EQ(Status().toStdString(),
            "Copied the values of Mario Rossi: Paste values (Ctrl+Shift+V) puts them on other "
            "players");
  EXPECT_EQ(Get<QAction>("pasteValuesAction")->text().toStdString(), "Paste values…");
  EXPECT_TRUE(Get<QAction>("pasteValuesAction")
                  ->toolTip()
                  .startsWith(QStringLiteral(
                      "Paste values copied from Mario Rossi onto the selected players")));
  // The copy outlives a language switch.
  ChooseLanguage("IT");
  ChooseLanguage("EN");
  ASSERT_TRUE(Get<QAction>("pasteValuesAction")->isEnabled());
  Select({2});
  QDialog* dialog = OpenPaste({PasteGroup::kRatings, PasteGroup::kBirthDate});
  EXPECT_EQ(Box(dialog, "pastePhysical")->text().toStdString(),
            "Physical: height, weight, preferred foot, skin and hair");
  EXPECT_EQ(Preview(dialog).toStdString(), "1 of 1 player will change");
  Click(ApplyButton(dialog));
  Flush();
  EXPECT_EQ(Status().toStdString(),
            "Pasted the values of Mario Rossi (ratings, birth date) onto 1 player");
  EXPECT_EQ(Get<QAction>("undoAction")->text().toStdString(),
            "Undo Paste from Rossi (ratings, birth date), Verdi");
}

TEST_F(PasteTest, WithOnlyTheCopiedPlayerSelectedItGoesOntoEveryListedRow) {
  // Rows 0 to 3: the row without room is left out by the search.
  Get<QLineEdit>("searchEntry")->setText(QStringLiteral("a"));
  Flush();
  ASSERT_EQ(ListedNames().size(), 4u) << ListedNames().back();
  ClickRow(0);
  Trigger("copyValuesAction");
  QDialog* dialog = OpenPaste({PasteGroup::kRatings});
  EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("pasteScope"))->currentIndex(), 1);
  // Mario Rossi keeps his, the three others change.
  EXPECT_EQ(Preview(dialog), QStringLiteral("3 di 4 giocatori cambieranno"));
  dialog->reject();
  Flush();
  // Another player opened on its own: that row is what is meant.
  ClickRow(1);
  dialog = OpenPaste({PasteGroup::kRatings});
  EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("pasteScope"))->currentIndex(), 0);
  EXPECT_EQ(Preview(dialog), QStringLiteral("1 di 1 giocatore cambierà"));
}

TEST_F(PasteTest, WhatASaveRefusesIsRefusedNamingTheFirstPlayerAndNothingIsWritten) {
  struct Case {
    const char* what;
    int from;
    std::initializer_list<int> onto;
    std::initializer_list<PasteGroup> groups;
    const char* preview;
  };
  const Case cases[] = {
      {"a birth date the calendar lacks",
       3,
       {0, 1, 2},
       {PasteGroup::kBirthDate},
       "Rifiutato: #0 1001 Mario Rossi: giocatore con inizio=BC0200 e ID=1001: data di nascita "
       "31/4/1975 non valida: Questa data non esiste"},
      {"a value the record has no room for",
       0,
       {1, 4},
       {PasteGroup::kNations},
       "Rifiutato: #4 1005 "},
      {"no values chosen", 0, {1, 2}, {}, "Scegli i valori da incollare."},
  };
  const models::Bytes file = FileBytes(WorkingCopy());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClickRow(c.from);
    Trigger("copyValuesAction");
    Select(c.onto);
    QDialog* dialog = OpenPaste(c.groups);
    EXPECT_TRUE(Preview(dialog).startsWith(QString::fromUtf8(c.preview)))
        << Preview(dialog).toStdString();
    EXPECT_FALSE(ApplyButton(dialog)->isEnabled());
    EXPECT_FALSE(qobject_cast<ui::PasteValuesDialog*>(dialog)->Apply());
    dialog->reject();
    Flush();
  }
  EXPECT_EQ(FileBytes(WorkingCopy()), file);
  EXPECT_TRUE(Session().history().Steps().empty());
  EXPECT_TRUE(TakeDialogs().empty());

  // Copied from the record without room, the groups it lacks cannot be ticked.
  ClickRow(4);
  Trigger("copyValuesAction");
  Trigger("pasteValuesAction");
  auto* dialog = Get<QDialog>("pasteValuesDialog");
  EXPECT_TRUE(Box(dialog, "pasteRatings")->isEnabled());
  for (const char* lacking : {"pastePhysical", "pasteRoles", "pasteNations", "pasteBirthDate"}) {
    EXPECT_FALSE(Box(dialog, lacking)->isEnabled()) << lacking;
    EXPECT_EQ(Box(dialog, lacking)->toolTip().toStdString(),
              "Il record del giocatore copiato non ha spazio per questi valori");
  }
}

TEST_F(PasteTest, UnsavedEditsAreAskedAboutBeforeCopyingAndBeforePastingOntoThem) {
  ClickRow(0);
  Type("heightEntry", "199");
  // Cancel: nothing copied, the edit stays.
  dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kCancel);
  Trigger("copyValuesAction");
  EXPECT_EQ(dialogs_->unsavedAsked, 1);
  EXPECT_FALSE(Get<QAction>("pasteValuesAction")->isEnabled());
  EXPECT_EQ(Text("heightEntry"), "199");
  // Discard: the stored values are copied, and the form shows them again.
  dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kDiscard);
  Trigger("copyValuesAction");
  EXPECT_EQ(dialogs_->unsavedAsked, 2);
  EXPECT_EQ(Text("heightEntry"), "195");
  EXPECT_FALSE(window_->isWindowModified());
  Select({1});
  Click(ApplyButton(OpenPaste({PasteGroup::kPhysical})));
  Flush();
  EXPECT_EQ(LoadedPlayers()[1].Height, 195);
  // Save: the edit is written, then copied.
  ClickRow(0);
  Type("heightEntry", "201");
  dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kSave);
  Trigger("copyValuesAction");
  EXPECT_EQ(dialogs_->unsavedAsked, 3);
  EXPECT_EQ(LoadedPlayers()[0].Height, 201);
  TakeDialogs();

  // Pasting onto the open player, whose form holds an edit: asked first; a cancel writes
  // nothing and keeps the dialog open.
  ClickRow(2);
  Type("numberEntry", "42");
  Select({1, 2});
  const models::Bytes file = FileBytes(WorkingCopy());
  QDialog* dialog = OpenPaste({PasteGroup::kPhysical});
  dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kCancel);
  Click(ApplyButton(dialog));
  Flush();
  EXPECT_EQ(dialogs_->unsavedAsked, 4);
  EXPECT_EQ(FileBytes(WorkingCopy()), file);
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_EQ(Text("numberEntry"), "42");
  // Discard: written, and the form shows the pasted values.
  dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kDiscard);
  Click(ApplyButton(dialog));
  Flush();
  EXPECT_EQ(dialogs_->unsavedAsked, 5);
  EXPECT_EQ(LoadedPlayers()[2].Height, 201);
  EXPECT_EQ(Text("heightEntry"), "201");
  EXPECT_EQ(Text("numberEntry"), "7");
  // A paste that leaves the open player alone does not ask.
  Type("numberEntry", "43");
  Select({1});
  Click(ApplyButton(OpenPaste({PasteGroup::kPhysical})));
  Flush();
  EXPECT_EQ(dialogs_->unsavedAsked, 5);
  EXPECT_EQ(LoadedPlayers()[1].Height, 201);
  EXPECT_EQ(Text("numberEntry"), "43");
}

// A large list: not counted in the dialog, planned and written on another thread.
class LargePasteTest : public PasteTest {
 public:
  void SetUp() override {
    PasteTest::SetUp();
    from_ = std::exchange(ui::LongWork::OffThreadFrom(), 0);
    countUpTo_ = std::exchange(ui::PasteValuesDialog::CountUpTo(), 0);
  }
  void TearDown() override {
    Session().work().WaitIdle();
    ui::LongWork::OffThreadFrom() = from_;
    ui::PasteValuesDialog::CountUpTo() = countUpTo_;
    PasteTest::TearDown();
  }
  std::size_t from_ = 0;
  std::size_t countUpTo_ = 0;
};

TEST_F(LargePasteTest, ARefusalIsShownWhenItIsWrittenAndNothingIsWritten) {
  ClickRow(3);
  Trigger("copyValuesAction");
  Select({1, 2});
  QDialog* dialog = OpenPaste({PasteGroup::kBirthDate});
  EXPECT_EQ(Preview(dialog).toStdString(),
            "2 giocatori: controllati mentre i valori vengono scritti.");
  const models::Bytes file = FileBytes(WorkingCopy());
  Click(ApplyButton(dialog));
  Session().work().WaitIdle();
  Flush();
  EXPECT_EQ(FileBytes(WorkingCopy()), file);
  EXPECT_TRUE(Session().history().Steps().empty());
  const std::vector<FakeDialogs::Shown> shown = TakeDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kError);
  EXPECT_TRUE(shown[0].message.startsWith(
      QStringLiteral("I valori non sono stati incollati: #1 1002 Luca Bianchi: ")))
      << shown[0].message.toStdString();
}

TEST_F(LargePasteTest, TheCommandsThatWriteAreDisabledMeanwhile) {
  ClickRow(0);
  Trigger("copyValuesAction");
  Select({1, 2, 3});
  QDialog* dialog = OpenPaste({PasteGroup::kRatings});
  EXPECT_TRUE(ApplyButton(dialog)->isEnabled());
  const std::uint64_t revision = Session().players()->Revision();
  Click(ApplyButton(dialog));
  EXPECT_TRUE(Session().work().Busy());
  for (const char* writing : {"pasteValuesAction", "copyValuesAction", "bulkEditAction"}) {
    EXPECT_FALSE(Get<QAction>(writing)->isEnabled()) << writing;
  }
  Session().work().WaitIdle();
  Flush();
  EXPECT_EQ(Session().players()->Revision(), revision + 1);
  EXPECT_EQ(LoadedPlayers()[3].Speed, 90);
  EXPECT_EQ(Status().toStdString(), "Incollati i valori di Mario Rossi (abilità) su 3 giocatori");
  EXPECT_TRUE(Get<QAction>("pasteValuesAction")->isEnabled());
}

// Six players in the file's order; their names sort them otherwise and one nationality hides
// two of them.
class NavigationTest : public FormTest {
 public:
  void SetUp() override {
    FormTest::SetUp();
    const char* names[] = {"Carli", "Aldi", "Fonti", "Baldi", "Elli", "Dani"};
    std::vector<testgen::RecordSpec> specs;
    for (int i = 0; i < 6; ++i) {
      specs.push_back(
          PlainRecord(static_cast<std::uint8_t>(i + 1), names[i], std::string("Ugo ") + names[i]));
      specs.back().nationality = i == 1 || i == 4 ? 31 : 36;
    }
    path_ = WriteDatabase("players.fdi", Database(specs));
    OpenThroughDialog(path_);
    Flush();
  }
  QTableView* Table() const { return Get<QTableView>("playerList"); }
  ui::EditorTab* Tab() const { return Get<ui::EditorTab>("playerEditorContent"); }
  // Ctrl+Page Down (or Up) typed in the form's number entry.
  void Step(bool next) {
    QWidget* entry = In<QLineEdit>("numberEntry");
    entry->setFocus();
    QTest::keyClick(entry, next ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::ControlModifier);
    Flush();
  }
  std::string OpenName() const {
    return Session().players()->FullNameAt(static_cast<std::size_t>(View().openPosition));
  }
  void ExpectHighlightOnOpen() const {
    EXPECT_EQ(Tab()->SelectedPositions(),
              std::vector<std::size_t>{static_cast<std::size_t>(View().openPosition)});
    EXPECT_EQ(Text("surNameEntry"), OpenName().substr(4));
  }
  QString Status() const { return window_->statusBar()->currentMessage(); }
};

TEST_F(NavigationTest, CtrlPageDownAndUpWalkTheSortedAndFilteredTableToItsEnds) {
  // With nobody open, Ctrl+Page Down opens the first row.
  Get<QAction>("nextPlayerAction")->trigger();
  Flush();
  EXPECT_EQ(OpenName(), "Ugo Carli");
  Table()->sortByColumn(0, Qt::DescendingOrder);
  auto* nationality = Get<QComboBox>("nationalityFilter");
  nationality->setCurrentIndex(nationality->findData(36));
  Flush();
  const std::vector<std::string> order = {"Ugo Fonti", "Ugo Dani", "Ugo Carli", "Ugo Baldi"};
  ASSERT_EQ(ListedNames(), order);
  // Down from Carli to the end, then a step past it changes nothing.
  Step(true);
  EXPECT_EQ(OpenName(), "Ugo Baldi");
  ExpectHighlightOnOpen();
  Step(true);
  EXPECT_EQ(OpenName(), "Ugo Baldi");
  ExpectHighlightOnOpen();
  EXPECT_EQ(Status().toStdString(), "Questo è l'ultimo giocatore dell'elenco");
  // Up to the first, and one step more.
  for (const char* name : {"Ugo Carli", "Ugo Dani", "Ugo Fonti"}) {
    Step(false);
    EXPECT_EQ(OpenName(), name);
    ExpectHighlightOnOpen();
  }
  Step(false);
  EXPECT_EQ(OpenName(), "Ugo Fonti");
  EXPECT_EQ(Status().toStdString(), "Questo è il primo giocatore dell'elenco");
  EXPECT_EQ(dialogs_->unsavedAsked, 0);

  // The open player filtered out: the next is the first row, the previous the last.
  ClickRow(1);
  nationality->setCurrentIndex(nationality->findData(31));
  Flush();
  ASSERT_EQ(ListedNames(), (std::vector<std::string>{"Ugo Elli", "Ugo Aldi"}));
  Step(false);
  EXPECT_EQ(OpenName(), "Ugo Aldi");
  ExpectHighlightOnOpen();
}

TEST_F(NavigationTest, TheQuestionAboutUnsavedEditsComesFirstAndCancelKeepsEverything) {
  ClickRow(2);
  ASSERT_EQ(OpenName(), "Ugo Fonti");
  Type("numberEntry", "55");
  dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kCancel);
  Step(true);
  EXPECT_EQ(dialogs_->unsavedAsked, 1);
  EXPECT_EQ(OpenName(), "Ugo Fonti");
  EXPECT_EQ(Text("numberEntry"), "55");
  ExpectHighlightOnOpen();
  dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kCancel);
  Step(false);
  EXPECT_EQ(OpenName(), "Ugo Fonti");
  ExpectHighlightOnOpen();
  // Save: written, then the next row opens.
  dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kSave);
  Step(true);
  EXPECT_EQ(dialogs_->unsavedAsked, 3);
  EXPECT_EQ(LoadedPlayers()[2].Number, 55);
  EXPECT_EQ(OpenName(), "Ugo Baldi");
  ExpectHighlightOnOpen();
}

}  // namespace
}  // namespace uitest
