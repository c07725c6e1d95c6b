// The changes panel (View → Changes): what it lists after saves, undo, redo, an import and a
// bulk edit done off the event thread; the field filter; a double click opening the player,
// with the unsaved-edits question; a language switch. Then the history window's Close button
// and its wrapped steps.

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDialog>
#include <QDockWidget>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "csv_fixture.h"
#include "form_fixture.h"
#include "format/reader.h"
#include "ui/dialogs/patch_dialog.h"
#include "ui/window/changes_model.h"
#include "ui/window/long_work.h"

namespace uitest {
namespace {

// What the panel of `test`'s window lists, one "#POSITION NAME · FIELD: OLD → NEW" a row.
std::vector<std::string> PanelRows(const EditorTest& test) {
  QAbstractItemModel* model = test.Get<QTableView>("changesList")->model();
  std::vector<std::string> rows;
  for (int row = 0; row < model->rowCount(); ++row) {
    const auto cell = [&](int column) { return model->index(row, column).data().toString(); };
    rows.push_back(QStringLiteral("#%1 %2 · %3: %4 → %5")
                       .arg(cell(ui::ChangesModel::kPosition), cell(ui::ChangesModel::kPlayer),
                            cell(ui::ChangesModel::kField), cell(ui::ChangesModel::kOriginal),
                            cell(ui::ChangesModel::kCurrent))
                       .toStdString());
  }
  return rows;
}

std::string Summary(const EditorTest& test) {
  return test.Get<QLabel>("changesSummary")->text().toStdString();
}

void TriggerAction(const EditorTest& test, const char* name) {
  test.Get<QAction>(name)->trigger();
  EditorTest::Flush();
}

// Picks the filter's entry for `caption` ("Velocità"), or every field for the first entry.
void Filter(const EditorTest& test, const QString& caption) {
  auto* filter = test.Get<QComboBox>("changesFieldFilter");
  const int index = filter->findText(caption);
  ASSERT_GE(index, 0) << caption.toStdString();
  filter->setCurrentIndex(index);
  EditorTest::Flush();
}

class ChangesPanelTest : public FormTest {
 public:
  static std::vector<testgen::RecordSpec> Records() {
    return {Plain(), PlainRecord(2, "Bianchi", "Luca Bianchi"),
            PlainRecord(3, "Verdi", "Gino Verdi")};
  }
  void ShowPanel() {
    TriggerAction(*this, "changesAction");
    tester_ = std::make_unique<QAbstractItemModelTester>(
        Get<QTableView>("changesList")->model(),
        QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  void SaveSpeed(int speed) {
    In<QSlider>("speedSlider")->setValue(speed);
    Save();
    TakeDialogs();
    Flush();
  }
  // Double-clicks (or clicks) row `row` of the panel's list.
  void PanelClick(int row, bool twice) {
    auto* list = Get<QTableView>("changesList");
    const QModelIndex index = list->model()->index(row, ui::ChangesModel::kField);
    list->scrollTo(index);
    const QPoint at = list->visualRect(index).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    Flush();
  }
  int PanelCurrentRow() const { return Get<QTableView>("changesList")->currentIndex().row(); }
  int TableCurrentRow() const { return Get<QTableView>("playerList")->currentIndex().row(); }

  std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(ChangesPanelTest, ListsTheSavedFieldsAndFollowsUndoRedoAndALanguageSwitch) {
  Open(Records());
  auto* action = Get<QAction>("changesAction");
  EXPECT_TRUE(action->isCheckable());
  EXPECT_FALSE(action->isChecked());
  EXPECT_EQ(Get<QMenu>("viewMenu")->actions(), QList<QAction*>{action});
  ShowPanel();
  EXPECT_TRUE(action->isChecked());
  EXPECT_FALSE(Get<QDockWidget>("changesPanel")->isHidden());
  EXPECT_TRUE(PanelRows(*this).empty());
  EXPECT_EQ(Summary(*this), "Nessun giocatore differisce dal file originale.");

  // A save of two fields lists both, in the order the tool's diff gives them.
  Type("numberEntry", "12");
  SaveSpeed(90);
  const std::vector<std::string> saved = {"#0 Mario Rossi · Numero: 7 → 12",
                                          "#0 Mario Rossi · Velocità: 60 → 90"};
  EXPECT_EQ(PanelRows(*this), saved);
  EXPECT_EQ(Summary(*this), "2 campi modificati di 1 giocatore");
  const QAbstractItemModel* model = Get<QTableView>("changesList")->model();
  EXPECT_EQ(model->index(0, ui::ChangesModel::kId).data().toString().toStdString(),
            Session().players()->IdAt(0));
  ClickRow(2);
  SaveSpeed(30);
  const std::vector<std::string> both = {saved[0], saved[1], "#2 Gino Verdi · Velocità: 60 → 30"};
  EXPECT_EQ(PanelRows(*this), both);
  EXPECT_EQ(Summary(*this), "3 campi modificati di 2 giocatori");

  TriggerAction(*this, "undoAction");
  EXPECT_EQ(PanelRows(*this), saved);
  TriggerAction(*this, "undoAction");
  EXPECT_TRUE(PanelRows(*this).empty());
  TriggerAction(*this, "redoAction");
  TriggerAction(*this, "redoAction");
  EXPECT_EQ(PanelRows(*this), both);

  // A revert of the selection is followed too.
  ClickRow(2);
  TriggerAction(*this, "revertSelectionAction");
  EXPECT_EQ(PanelRows(*this), saved);

  // Another language: captions, values' fields, headers, summary; still shown and checked.
  PanelClick(1, false);
  ChooseLanguage("EN");
  EXPECT_TRUE(Get<QAction>("changesAction")->isChecked());
  EXPECT_EQ(Get<QAction>("changesAction")->text(), QStringLiteral("Changes"));
  EXPECT_EQ(Get<QMenu>("viewMenu")->title(), QStringLiteral("&View"));
  EXPECT_EQ(Get<QDockWidget>("changesPanel")->windowTitle(), QStringLiteral("Changes"));
  EXPECT_EQ(PanelRows(*this), (std::vector<std::string>{"#0 Mario Rossi · Number: 7 → 12",
                                                        "#0 Mario Rossi · Speed: 60 → 90"}));
  EXPECT_EQ(Summary(*this), "2 changed fields of 1 player");
  EXPECT_EQ(Get<QTableView>("changesList")->model()->headerData(5, Qt::Horizontal).toString(),
            QStringLiteral("Now"));
  // The Id column is captioned as the player table captions it.
  EXPECT_EQ(Get<QTableView>("changesList")->model()->headerData(2, Qt::Horizontal).toString(),
            QStringLiteral("ID"));
  EXPECT_EQ(Get<QLabel>("changesFieldLabel")->text(), QStringLiteral("Field:"));
  EXPECT_EQ(PanelCurrentRow(), 1);

  // Closed by the menu, it lists nothing; shown again, it lists what is there.
  TriggerAction(*this, "changesAction");
  EXPECT_TRUE(Get<QDockWidget>("changesPanel")->isHidden());
  EXPECT_EQ(Get<QTableView>("changesList")->model()->rowCount(), 0);
  ClickRow(1);
  SaveSpeed(70);
  TriggerAction(*this, "changesAction");
  EXPECT_EQ(PanelRows(*this).size(), 3u);
  // Its own close button unchecks the command; the window's menu of docks shows it again.
  Get<QDockWidget>("changesPanel")->close();
  Flush();
  EXPECT_FALSE(Get<QAction>("changesAction")->isChecked());
  Get<QDockWidget>("changesPanel")->toggleViewAction()->trigger();
  Flush();
  EXPECT_TRUE(Get<QAction>("changesAction")->isChecked());
  EXPECT_EQ(PanelRows(*this).size(), 3u);
  EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(ChangesPanelTest, NoTwoCommandsShareAKey) {
  Open(Records());
  Flush();
  // The menus' commands and the keys of the form and the search.
  std::map<QString, QString> owners;
  const auto own = [&owners](const QKeySequence& key, const QString& owner) {
    const QString text = key.toString(QKeySequence::PortableText);
    const auto [at, added] = owners.emplace(text, owner);
    EXPECT_TRUE(added) << text.toStdString() << ": " << at->second.toStdString() << " and "
                       << owner.toStdString();
  };
  for (QAction* action : window_->findChildren<QAction*>()) {
    for (const QKeySequence& key : action->shortcuts()) own(key, action->objectName());
  }
  // The form's own save key stands in for Save only while Save is disabled (it says why the
  // form cannot save), so a key is counted where it can fire.
  for (QShortcut* shortcut : window_->findChildren<QShortcut*>()) {
    if (shortcut->isEnabled()) own(shortcut->key(), shortcut->parent()->objectName());
  }
  EXPECT_EQ(owners.count(QStringLiteral("Ctrl+Shift+D")), 1u);
  EXPECT_EQ(owners.count(QStringLiteral("Ctrl+S")), 1u);
}

TEST_F(ChangesPanelTest, TheFieldFilterShowsOneFieldAndKeepsItAcrossWritesAndLanguages) {
  Open(Records());
  ShowPanel();
  Type("numberEntry", "12");
  SaveSpeed(90);
  ClickRow(1);
  In<QSlider>("staminaSlider")->setValue(10);
  SaveSpeed(20);
  EXPECT_EQ(PanelRows(*this).size(), 4u);

  Filter(*this, QStringLiteral("Velocità"));
  EXPECT_EQ(PanelRows(*this), (std::vector<std::string>{"#0 Mario Rossi · Velocità: 60 → 90",
                                                        "#1 Luca Bianchi · Velocità: 60 → 20"}));
  EXPECT_EQ(Summary(*this), "4 campi modificati di 2 giocatori · 2 mostrati");
  // A field nobody changed lists nothing; bytes no field shows have an entry of their own.
  Filter(*this, QStringLiteral("Altezza"));
  EXPECT_TRUE(PanelRows(*this).empty());
  EXPECT_GE(Get<QComboBox>("changesFieldFilter")->findText(QStringLiteral("Byte senza nome")), 0);

  Filter(*this, QStringLiteral("Resistenza"));
  EXPECT_EQ(PanelRows(*this), (std::vector<std::string>{"#1 Luca Bianchi · Resistenza: 61 → 10"}));
  TriggerAction(*this, "undoAction");
  EXPECT_TRUE(PanelRows(*this).empty());
  TriggerAction(*this, "redoAction");
  ChooseLanguage("EN");
  EXPECT_EQ(Get<QComboBox>("changesFieldFilter")->currentText(), QStringLiteral("Stamina"));
  EXPECT_EQ(PanelRows(*this), (std::vector<std::string>{"#1 Luca Bianchi · Stamina: 61 → 10"}));
  Filter(*this, QStringLiteral("All fields"));
  EXPECT_EQ(PanelRows(*this).size(), 4u);
}

TEST_F(ChangesPanelTest, ADoubleClickOpensThePlayerAndACancelledQuestionChangesNothing) {
  Open(Records());
  ShowPanel();
  SaveSpeed(90);
  ClickRow(2);
  SaveSpeed(30);
  ClickRow(1);
  ASSERT_EQ(PanelRows(*this), (std::vector<std::string>{"#0 Mario Rossi · Velocità: 60 → 90",
                                                        "#2 Gino Verdi · Velocità: 60 → 30"}));

  // Without unsaved edits the player opens and the table's highlight follows.
  PanelClick(1, true);
  EXPECT_EQ(View().openPosition, 2);
  EXPECT_EQ(TableCurrentRow(), 2);
  EXPECT_EQ(In<QSpinBox>("speedBox")->value(), 30);
  EXPECT_EQ(dialogs_->unsavedAsked, 0);

  // With unsaved edits, Cancel keeps the form, its edits and both highlights.
  Type("numberEntry", "12");
  PanelClick(0, true);
  EXPECT_EQ(dialogs_->unsavedAsked, 1);
  EXPECT_EQ(View().openPosition, 2);
  EXPECT_EQ(In<QLineEdit>("numberEntry")->text(), QStringLiteral("12"));
  EXPECT_EQ(TableCurrentRow(), 2);
  EXPECT_EQ(PanelCurrentRow(), 1);

  // Discard opens the player.
  dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kDiscard);
  PanelClick(0, true);
  EXPECT_EQ(View().openPosition, 0);
  EXPECT_EQ(TableCurrentRow(), 0);
  EXPECT_EQ(In<QSpinBox>("speedBox")->value(), 90);
  EXPECT_EQ(PanelCurrentRow(), 0);

  // Save writes the edits first, which the list takes in, then opens the player.
  Type("numberEntry", "13");
  dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kSave);
  PanelClick(1, true);
  TakeDialogs();
  EXPECT_EQ(View().openPosition, 2);
  EXPECT_EQ(PanelRows(*this), (std::vector<std::string>{"#0 Mario Rossi · Numero: 7 → 13",
                                                        "#0 Mario Rossi · Velocità: 60 → 90",
                                                        "#2 Gino Verdi · Velocità: 60 → 30"}));
  PanelClick(0, true);
  EXPECT_EQ(View().openPosition, 0);

  // Enter opens the highlighted row as well.
  Get<QTableView>("changesList")->setFocus();
  QTest::keyClick(Get<QTableView>("changesList"), Qt::Key_Down);
  QTest::keyClick(Get<QTableView>("changesList"), Qt::Key_Down);
  QTest::keyClick(Get<QTableView>("changesList"), Qt::Key_Return);
  Flush();
  EXPECT_EQ(View().openPosition, 2);
  EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(ChangesPanelTest, UnnamedBytesAndUnknownCodesAreListedAsTheFormShowsThem) {
  const std::vector<testgen::RecordSpec> records = Records();
  std::vector<testgen::RecordSpec> edited = records;
  edited[1].middle[2] = 0x5A;
  edited[2].roles[2] = 0x5C;
  path_ = WriteDatabase("players.fdi", Database(records));
  WriteFile(WorkingCopy(), Database(edited));
  OpenThroughDialog(path_);
  ShowPanel();
  ASSERT_EQ(PanelRows(*this).size(), 2u);
  const QAbstractItemModel* model = Get<QTableView>("changesList")->model();
  // A code no table holds reads as in the form's select, in either language.
  ClickRow(2);
  EXPECT_EQ(model->index(1, ui::ChangesModel::kCurrent).data().toString().toStdString(),
            Choice("role3Entry"));
  EXPECT_EQ(Choice("role3Entry"), "0x5C (sconosciuto)");
  EXPECT_EQ(model->index(1, ui::ChangesModel::kField).data().toString().toStdString(), "Ruolo 3");
  EXPECT_EQ(model->index(0, ui::ChangesModel::kField).data().toString(),
            QStringLiteral("Byte senza nome"));
  functions::Result<models::Bytes> original = Session().players()->OriginalRecord(1);
  ASSERT_TRUE(original);
  EXPECT_EQ(model->index(0, ui::ChangesModel::kOriginal).data().toString().toStdString(),
            functions::HexUpper(*original));
  EXPECT_EQ(model->index(0, ui::ChangesModel::kCurrent).data().toString().toStdString(),
            functions::HexUpper(Session().players()->Record(1)));
  // Reverted from the table, it goes; the unknown code reads in English after a switch.
  ClickRow(1);
  TriggerAction(*this, "revertSelectionAction");
  ChooseLanguage("EN");
  ASSERT_EQ(PanelRows(*this).size(), 1u);
  EXPECT_EQ(model->index(0, ui::ChangesModel::kCurrent).data().toString(),
            QStringLiteral("0x5C (unknown)"));
}

TEST_F(ChangesPanelTest, AnOriginalThatCannotBeComparedListsNothingAndSaysWhy) {
  Open(Records());
  SaveSpeed(90);
  // Another program replaces the original: shown now, the panel cannot read it, and the next
  // save can no longer compare with it.
  WriteFile(path_, Database({PlainRecord(9, "Altro", "Uno Altro")}));
  ShowPanel();
  EXPECT_TRUE(PanelRows(*this).empty());
  EXPECT_TRUE(
      QString::fromStdString(Summary(*this))
          .startsWith(QStringLiteral("Impossibile elencare le modifiche: il file originale")))
      << Summary(*this);
  SaveSpeed(91);
  EXPECT_FALSE(Session().players()->ChangesKnown());
  EXPECT_TRUE(PanelRows(*this).empty());
  EXPECT_EQ(Summary(*this),
            "Le modifiche non sono note: il file originale non è stato confrontato.");
  // Opened again, the original's message comes once and the panel still says so.
  OpenThroughDialog(path_);
  TakeDialogs();
  EXPECT_TRUE(PanelRows(*this).empty());
  EXPECT_EQ(Summary(*this),
            "Le modifiche non sono note: il file originale non è stato confrontato.");
}

// The panel on a database whose work goes off the event thread, as at a million players: an
// import and a bulk edit of every player are listed once the work has ended.
class ChangesPanelLargeTest : public CsvTest {
 public:
  void SetUp() override {
    CsvTest::SetUp();
    from_ = std::exchange(ui::LongWork::OffThreadFrom(), 0);
  }
  void TearDown() override {
    Session().work().WaitIdle();
    ui::LongWork::OffThreadFrom() = from_;
    CsvTest::TearDown();
  }
  void Settle() {
    Session().work().WaitIdle();
    Flush();
    Session().work().WaitIdle();
    Flush();
  }
  std::size_t from_ = 0;
};

TEST_F(ChangesPanelLargeTest, FollowsAnImportAndABulkEditAndTheirUndo) {
  OpenGenerated(60);
  TriggerAction(*this, "changesAction");
  QAbstractItemModelTester tester(Get<QTableView>("changesList")->model(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  Settle();
  EXPECT_TRUE(PanelRows(*this).empty());

  // The export with the speed of two players changed, imported.
  std::vector<std::string> lines = ExportedLines();
  const auto setSpeed = [](std::string& line, const std::string& value) {
    // Speed is the sixteenth field from the end; the ratings hold no comma.
    std::size_t end = line.size();
    for (int i = 1; i < 16; ++i) end = line.rfind(',', end - 1);
    const std::size_t start = line.rfind(',', end - 1) + 1;
    const std::string old = line.substr(start, end - start);
    line = line.substr(0, start) + value + line.substr(end);
    return old;
  };
  const std::string old4 = setSpeed(lines[5], "1");
  const std::string old9 = setSpeed(lines[10], "2");
  Import(WriteCsvFile("edited.csv", lines), true);
  Settle();
  const std::vector<std::string> imported = {
      "#4 " + Session().players()->FullNameAt(4) + " · Velocità: " + old4 + " → 1",
      "#9 " + Session().players()->FullNameAt(9) + " · Velocità: " + old9 + " → 2"};
  EXPECT_EQ(PanelRows(*this), imported);

  // A bulk edit of every player: one row a player whose stamina changed, and the import's.
  Get<QTableView>("playerList")->clearSelection();
  TriggerAction(*this, "bulkEditAction");
  auto* dialog = Get<QDialog>("bulkEditDialog");
  auto* field = dialog->findChild<QComboBox*>(QStringLiteral("bulkField"));
  field->setCurrentIndex(field->findData(QStringLiteral("Stamina")));
  dialog->findChild<QComboBox*>(QStringLiteral("bulkMode"))->setCurrentIndex(0);
  dialog->findChild<QLineEdit*>(QStringLiteral("bulkValue"))->setText(QStringLiteral("0"));
  Click(dialog->findChild<QPushButton*>(QStringLiteral("bulkApply")));
  Settle();
  std::size_t stamina = 0;
  for (std::size_t p = 0; p < Session().players()->Count(); ++p) {
    if (Session().players()->PlayerAt(p).Stamina == 0) ++stamina;
  }
  ASSERT_GT(stamina, 50u);
  Filter(*this, QStringLiteral("Resistenza"));
  EXPECT_EQ(PanelRows(*this).size(), stamina);
  Filter(*this, QStringLiteral("Velocità"));
  EXPECT_EQ(PanelRows(*this), imported);

  TriggerAction(*this, "undoAction");
  Settle();
  EXPECT_EQ(PanelRows(*this), imported);
  Filter(*this, QStringLiteral("Resistenza"));
  EXPECT_TRUE(PanelRows(*this).empty());
  TriggerAction(*this, "undoAction");
  Settle();
  Filter(*this, QStringLiteral("Tutti i campi"));
  EXPECT_TRUE(PanelRows(*this).empty());
  EXPECT_EQ(Summary(*this), "Nessun giocatore differisce dal file originale.");
  EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(ChangesPanelLargeTest, CancellingTheListingClosesThePanel) {
  OpenGenerated(60);
  TriggerAction(*this, "bulkEditAction");
  auto* dialog = Get<QDialog>("bulkEditDialog");
  auto* field = dialog->findChild<QComboBox*>(QStringLiteral("bulkField"));
  field->setCurrentIndex(field->findData(QStringLiteral("Stamina")));
  dialog->findChild<QComboBox*>(QStringLiteral("bulkMode"))->setCurrentIndex(0);
  dialog->findChild<QLineEdit*>(QStringLiteral("bulkValue"))->setText(QStringLiteral("0"));
  Click(dialog->findChild<QPushButton*>(QStringLiteral("bulkApply")));
  Settle();
  ASSERT_GT(Session().players()->ChangedCount(), 0u);

  // Cancelled from the work bar as it starts.
  int cancelled = 0;
  ui::LongWork::StartObserver() = [&cancelled](ui::WorkProgress& progress) {
    ++cancelled;
    progress.Cancel();
  };
  TriggerAction(*this, "changesAction");
  Settle();
  ui::LongWork::StartObserver() = nullptr;
  EXPECT_EQ(cancelled, 1);
  EXPECT_TRUE(Get<QDockWidget>("changesPanel")->isHidden());
  EXPECT_FALSE(Get<QAction>("changesAction")->isChecked());
  EXPECT_EQ(Get<QTableView>("changesList")->model()->rowCount(), 0);
  EXPECT_TRUE(Get<QAction>("bulkEditAction")->isEnabled());
  // Shown again, it lists them all.
  TriggerAction(*this, "changesAction");
  Settle();
  EXPECT_GE(PanelRows(*this).size(), Session().players()->ChangedCount());
}

// The model's rows over thousands of changed players, which it keeps in blocks: writes at the
// ends of blocks, into the gaps between them and after the last player, a block grown past
// twice its size and blocks emptied, each written in place or merged, must leave the rows a
// listing of every player gives, with the same counts, filter and look-ups.
class ChangesModelTest : public EditorTest {
 public:
  using Fields = std::vector<std::pair<const functions::PlayerField*, std::string>>;
  // Every player's changed fields, as the model should list them.
  std::map<std::uint32_t, Fields> expected_;

  static ui::ChangeList Listing(const std::map<std::uint32_t, Fields>& players) {
    ui::ChangeList list;
    for (const auto& [position, fields] : players) {
      for (const auto& [field, value] : fields) {
        list.Add(
            {field, list.text.size(), position, 1, static_cast<std::uint32_t>(value.size()), 0});
        list.text += "o" + value;
      }
    }
    return list;
  }
  // Writes `players`: those with fields get them, the others lose theirs.
  void Write(ui::ChangesModel& model, const std::map<std::uint32_t, Fields>& players) {
    std::vector<std::size_t> positions;
    std::map<std::uint32_t, Fields> fresh;
    for (const auto& [position, fields] : players) {
      positions.push_back(position);
      if (fields.empty()) {
        expected_.erase(position);
      } else {
        expected_[position] = fields;
        fresh[position] = fields;
      }
    }
    model.Replace(positions, Listing(fresh));
  }
  void ExpectRows(const ui::ChangesModel& model, const std::string& step) {
    SCOPED_TRACE(step);
    std::size_t rows = 0;
    for (const auto& [position, fields] : expected_) rows += fields.size();
    ASSERT_EQ(model.ChangeCount(), rows);
    ASSERT_EQ(model.rowCount(), static_cast<int>(rows));
    EXPECT_EQ(model.PlayerCount(), expected_.size());
    int row = 0;
    for (const auto& [position, fields] : expected_) {
      for (const auto& [field, value] : fields) {
        ASSERT_EQ(model.RowAt(row).position, position) << row;
        ASSERT_EQ(model.RowAt(row).field, field) << row;
        ASSERT_EQ(model.index(row, ui::ChangesModel::kCurrent).data().toString().toStdString(),
                  value)
            << row;
        ++row;
      }
    }
  }
};

TEST_F(ChangesModelTest, WritesAcrossBlocksLeaveTheRowsOfAFullListing) {
  const std::vector<const functions::PlayerField*>& all = ui::ChangeFields();
  const functions::PlayerField* speed = all[0];
  const functions::PlayerField* stamina = all[1];
  const auto fields = [&](int count, const std::string& value) {
    Fields out;
    for (int k = 0; k < count; ++k)
      out.emplace_back(all[static_cast<std::size_t>(k) % all.size()], value);
    return out;
  };
  // Five thousand players at even positions, one row each: three blocks.
  for (std::uint32_t p = 0; p < 10000; p += 2) expected_[p] = {{speed, "1"}};
  ui::ChangesModel model(Session(), nullptr);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.Reset(Listing(expected_));
  ExpectRows(model, "listed");
  const std::size_t edge = 2 * ui::ChangeList::kBlockRows;  // the second block's first player

  struct Step {
    const char* name;
    std::map<std::uint32_t, Fields> players;
  };
  std::map<std::uint32_t, Fields> grown;
  // Twenty rows for each of the first block's players but one: past twice a block, in place.
  for (std::uint32_t p = 2; p < 2 * 900; p += 2) grown[p] = fields(20, "g");
  std::map<std::uint32_t, Fields> dropped;
  for (const auto& [position, list] : grown) dropped[position] = {};
  // Every player of the last two blocks and some after them: merged.
  std::map<std::uint32_t, Fields> merged;
  for (std::uint32_t p = 6000; p < 10000; p += 2) merged[p] = {};
  for (std::uint32_t p = 10001; p < 10100; p += 2) merged[p] = {{stamina, "n"}};
  const std::vector<Step> steps = {
      {"the first player gets more rows", {{0, fields(3, "a")}}},
      {"the players at the ends of the first two blocks",
       {{static_cast<std::uint32_t>(edge - 2), {}},
        {static_cast<std::uint32_t>(edge), fields(2, "b")}}},
      {"a player between two blocks and one after the last",
       {{static_cast<std::uint32_t>(edge - 1), {{stamina, "c"}}}, {20001, {{speed, "d"}}}}},
      {"the same count of rows, other values", {{0, fields(3, "e")}}},
      {"a block grown past twice its size", grown},
      {"the grown players written again", grown},
      {"the grown players' blocks emptied", dropped},
      {"two blocks emptied and players added after them", merged},
  };
  for (const Step& step : steps) {
    Write(model, step.players);
    ExpectRows(model, step.name);
  }
  // The filter shows one field's rows of them, and the look-ups find rows where they are.
  model.ShowField(false, stamina);
  std::size_t staminaRows = 0;
  for (const auto& [position, list] : expected_) {
    for (const auto& [field, value] : list) staminaRows += field == stamina ? 1 : 0;
  }
  EXPECT_EQ(model.rowCount(), static_cast<int>(staminaRows));
  for (int row = 0; row < model.rowCount(); ++row) ASSERT_EQ(model.RowAt(row).field, stamina);
  const std::optional<int> between = model.RowOf(edge - 1, stamina);
  ASSERT_TRUE(between.has_value());
  EXPECT_EQ(model.RowAt(*between).position, edge - 1);
  EXPECT_FALSE(model.RowOf(edge - 1, speed).has_value());
  model.ShowField(true, nullptr);
  EXPECT_EQ(model.RowOf(20001, speed), model.rowCount() - 1);
  // Everyone written back to the original: nothing is listed.
  std::map<std::uint32_t, Fields> none;
  for (const auto& [position, list] : expected_) none[position] = {};
  Write(model, none);
  ExpectRows(model, "every player written back");
}

// Answers the patch commands' dialogs: the patch files to apply, and Apply at the preview.
class ApplyingPatchDialogs final : public ui::PatchDialogs {
 public:
  explicit ApplyingPatchDialogs(std::string patch) : patch_(std::move(patch)) {}
  ui::OpenFileAnswer AskPatchTarget(QWidget*, const QString&) override { return {}; }
  ui::PatchFilesAnswer AskPatchesToApply(QWidget*, const QString&) override {
    return {{patch_}, std::nullopt};
  }
  ui::OpenFileAnswer AskDatabaseToCompare(QWidget*, const QString&) override { return {}; }
  bool Run(QDialog&) override { return true; }

 private:
  std::string patch_;
};

TEST_F(ChangesPanelTest, FollowsAnAppliedPatchAndItsUndo) {
  std::vector<testgen::RecordSpec> records = Records();
  Open(records);
  ShowPanel();
  records[1].skills[0] = 77;
  const std::string modded = WriteDatabase("modded.fdi", Database(records));
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(cli::RunCli({"diff", path_, modded, "--patch"}, out, err), 0) << err.str();
  const std::string patch = Path("mod.patch");
  const std::string text = out.str();
  WriteFile(patch, models::Bytes(text.begin(), text.end()));
  ui::SetPatchDialogs(std::make_unique<ApplyingPatchDialogs>(patch));
  TriggerAction(*this, "applyPatchAction");
  Session().work().WaitIdle();
  Flush();
  ui::SetPatchDialogs(nullptr);
  EXPECT_EQ(PanelRows(*this), (std::vector<std::string>{"#1 Luca Bianchi · Velocità: 60 → 77"}));
  TriggerAction(*this, "undoAction");
  EXPECT_TRUE(PanelRows(*this).empty());
}

TEST_F(ChangesPanelTest, TheHistoryWrapsLongStepsAndItsCloseButtonClosesIt) {
  Open(Records());
  Type("numberEntry", "12");
  In<QSlider>("staminaSlider")->setValue(10);
  In<QSlider>("aggressionSlider")->setValue(10);
  SaveSpeed(90);
  TriggerAction(*this, "historyAction");
  QPointer<QDialog> dialog = Get<QDialog>("historyDialog");
  auto* list = Get<QListWidget>("historyList");
  dialog->resize(220, 300);
  Flush();
  ASSERT_EQ(list->count(), 2);
  const QString step = list->item(1)->text();
  ASSERT_GT(list->fontMetrics().horizontalAdvance(step), list->viewport()->width());
  // The step is whole on more than one line, with nothing to scroll sideways.
  EXPECT_GE(list->visualItemRect(list->item(1)).height(), 2 * list->fontMetrics().height());
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);

  auto* close = Get<QPushButton>("historyCloseButton");
  EXPECT_EQ(close->text(), QStringLiteral("Chiudi"));
  Click(close);
  Flush();
  // The dialog goes once closed.
  EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
  // Opened again, in English.
  ChooseLanguage("EN");
  TriggerAction(*this, "historyAction");
  EXPECT_EQ(Get<QPushButton>("historyCloseButton")->text(), QStringLiteral("Close"));
}

}  // namespace
}  // namespace uitest
