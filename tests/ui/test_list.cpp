// The player list: the model's contract, search, clearing, opening rows by click and Enter,
// bold rows for the selected Id, and the search shortcut.

#include <QAbstractItemModelTester>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include "document/player_names.h"
#include "gen/generator.h"
#include "ui/table/name_search.h"
#include "ui/table/player_table_model.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

// Surnames and full names chosen so that each search below picks a different set.
const std::vector<std::pair<std::string, std::string>> kNames = {
    {"Rossi", "Mario Rossi"},  {"Bianchi", "Luca Bianchi"},   {"ROSSINI", "Paolo ROSSINI"},
    {"Müller", "Jörg Müller"}, {"Verdi", "Anna Maria Verdi"}, {"Éclair", "Noël Éclair"},
};

class ListTest : public EditorTest {
 public:
  void SetUp() override {
    EditorTest::SetUp();
    std::vector<testgen::RecordSpec> records;
    // Counting up gives the records different Ids, which the searches below rely on: the record at
    // position 2 is made with 3 and is found as "1003".
    std::uint8_t id = 1;
    for (const auto& [surname, fullName] : kNames) {
      records.push_back(PlainRecord(id++, surname, fullName));
    }
    OpenThroughDialog(WriteDatabase("players.fdi", Database(records)));
  }

  ui::PlayerTableModel* Model() const {
    return qobject_cast<ui::PlayerTableModel*>(Get<QTableView>("playerList")->model());
  }
  // Asks the model for the font as a view would. A row without a font of its own gives an invalid
  // value, which turns into a default QFont and counts as not bold.
  std::vector<bool> BoldRows() const {
    std::vector<bool> bold;
    for (int row = 0; row < Model()->rowCount(); ++row) {
      bold.push_back(Model()->index(row, 0).data(Qt::FontRole).value<QFont>().bold());
    }
    return bold;
  }
  QWidget* DetailsPane() const { return Get<QStackedWidget>("rightContent")->widget(0); }
  // Needs an open form: while the pane shows the prompt there is no such entry, and the null
  // result would be dereferenced.
  std::string FormSurname() const {
    return DetailsPane()
        ->findChild<QLineEdit*>(QStringLiteral("surNameEntry"))
        ->text()
        .toStdString();
  }
};

TEST_F(ListTest, ModelKeepsTheItemModelContractThroughSearchSelectionAndLoads) {
  std::vector<QString> complaints;
  static std::vector<QString>* sink = nullptr;
  // Qt takes a plain function as message handler, so the lambda cannot capture `complaints` and
  // reaches it through a static pointer. The pointer is set in a statement of its own, since a
  // static initialiser runs just once per process.
  sink = &complaints;
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        // In Warning mode the tester logs a broken rule and goes on; its messages are told apart
        // from other output by the word FAIL.
        if (type != QtDebugMsg && message.contains(QStringLiteral("FAIL")))
          sink->push_back(message);
      });
  {
    // The inner block ends the tester before the old handler comes back, so whatever it reports
    // while it exists still lands in the list.
    QAbstractItemModelTester tester(Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    auto* search = Get<QLineEdit>("searchEntry");
    QTest::keyClicks(search, QStringLiteral("ross"));
    ClickRow(1);
    search->clear();
    OpenThroughDialog(WriteDatabase(
        "other.fdi",
        Database({PlainRecord(9, "Neri", "Ada Neri"), PlainRecord(8, "Gialli", "Bo Gialli")})));
    ClickRow(0);
    OpenThroughDialog(Path("missing.fdi"));
  }
  qInstallMessageHandler(previous);
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(complaints.empty()) << complaints.front().toStdString();
}

TEST_F(ListTest, SearchFindsSurnameOrFullNameInAnyLetterCaseKeepingTheOrder) {
  struct Case {
    const char* search;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"",
       {"Mario Rossi", "Luca Bianchi", "Paolo ROSSINI", "Jörg Müller", "Anna Maria Verdi",
        "Noël Éclair"}},
      {"rossi", {"Mario Rossi", "Paolo ROSSINI"}},
      {"ROSSI", {"Mario Rossi", "Paolo ROSSINI"}},
      {"rOsSiN", {"Paolo ROSSINI"}},
      {"mario", {"Mario Rossi"}},         // full name only
      {"maria v", {"Anna Maria Verdi"}},  // spaces are part of the text
      {" rossi", {"Mario Rossi", "Paolo ROSSINI"}},
      {"rossi ", {}},               // nothing is trimmed
      {"MÜLLER", {"Jörg Müller"}},  // accented capitals
      {"jÖrg", {"Jörg Müller"}},
      {"éclair", {"Noël Éclair"}},
      {"NOËL", {"Noël Éclair"}},
      {"eclair", {}},  // accents count
      {"zzz", {}},
      // Four hex digits are also an Id; "#INDEX" is a list position.
      {"1003", {"Paolo ROSSINI"}},
      {"1003 ", {}},
      {"#4", {"Anna Maria Verdi"}},
      {"#0", {"Mario Rossi"}},
      {"#6", {}},
      {"#", {}},
      {"#1a", {}},
  };
  auto* search = Get<QLineEdit>("searchEntry");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    search->setText(QString::fromUtf8(c.search));
    // The view state keeps the text exactly as typed, with its capitals and spaces; ignoring
    // letter case is left to the search.
    EXPECT_EQ(View().searchText, c.search);
    EXPECT_EQ(ListedNames(), c.listed);
  }
}

TEST_F(ListTest, TypingFiltersAtEveryKeystrokeAndClearShowsEveryone) {
  // The list shows names without the names buffer; the first keystroke builds it.
  ASSERT_NE(Session().players(), nullptr);
  EXPECT_FALSE(Session().players()->NamesBuilt());
  auto* search = Get<QLineEdit>("searchEntry");
  search->setFocus();
  QTest::keyClick(search, Qt::Key_V);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Anna Maria Verdi"}));
  EXPECT_TRUE(Session().players()->NamesBuilt());
  // Going from "v" to "bi" widens the filter and narrows it again, so a search that merely cut
  // down the rows already listed would miss Luca Bianchi.
  QTest::keyClick(search, Qt::Key_Backspace);
  QTest::keyClicks(search, QStringLiteral("bi"));
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Luca Bianchi"}));

  Click(Get<QPushButton>("clearButton"));
  EXPECT_TRUE(search->text().isEmpty());
  EXPECT_EQ(View().searchText, "");
  EXPECT_EQ(ListedNames().size(), kNames.size());
}

TEST_F(ListTest, TheSearchFollowsANewlyLoadedList) {
  Get<QLineEdit>("searchEntry")->setText(QStringLiteral("ross"));
  ASSERT_EQ(ListedNames(), (std::vector<std::string>{"Mario Rossi", "Paolo ROSSINI"}));
  // As many players as before, other names: nothing of the old list may answer.
  std::vector<testgen::RecordSpec> records;
  // Six records again, so a cached result checked by size alone would look current. The third is
  // then replaced by a name without "ross", which leaves a gap: Rossa3 must be absent from the
  // result.
  for (std::uint8_t id = 1; id <= kNames.size(); ++id) {
    records.push_back(
        PlainRecord(id, "Rossa" + std::to_string(id), "Ada Rossa" + std::to_string(id)));
  }
  records[2] = PlainRecord(3, "Neri", "Ivo Neri");
  OpenThroughDialog(WriteDatabase("others.fdi", Database(records)));
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Ada Rossa1", "Ada Rossa2", "Ada Rossa4",
                                                     "Ada Rossa5", "Ada Rossa6"}));
}

TEST_F(ListTest, OpeningARowShowsItsFormAndBoldsEveryRowWithItsId) {
  // Two records share an Id: both rows turn bold, and the form opens the record of the row.
  OpenThroughDialog(WriteDatabase("dupes.fdi", Database({PlainRecord(1, "Primo", "Ugo Primo"),
                                                         PlainRecord(2, "Altro", "Ivo Altro"),
                                                         PlainRecord(1, "Terzo", "Eva Terzo")})));
  EXPECT_EQ(BoldRows(), (std::vector<bool>{false, false, false}));
  auto* prompt = qobject_cast<QLabel*>(DetailsPane());
  ASSERT_NE(prompt, nullptr);

  ClickRow(2);
  // The bold mark goes by Id and so takes in rows 0 and 2, while the form goes by position: it
  // shows Terzo, not Primo, the first record with that Id.
  EXPECT_EQ(BoldRows(), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(View().openPosition, 2);
  EXPECT_EQ(DetailsPane()->objectName(), QStringLiteral("playerDetailsForm"));
  EXPECT_EQ(FormSurname(), "Terzo");

  ClickRow(1);
  EXPECT_EQ(BoldRows(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(View().openPosition, 1);
  EXPECT_EQ(FormSurname(), "Altro");
  // The earlier form is taken out of the stack when the next one opens; otherwise a second page
  // would pile up behind it.
  EXPECT_EQ(Get<QStackedWidget>("rightContent")->count(), 1);
}

TEST_F(ListTest, EnterInTheSearchOpensItsFirstMatch) {
  struct Case {
    const char* search;
    std::int64_t opened;
  };
  // One example for each way to search: a list position counted from 0, the Id of the second
  // record, and a name. They open positions 4, 1 and 3.
  for (const Case& c : {Case{"#4", 4}, Case{"1002", 1}, Case{"müller", 3}}) {
    SCOPED_TRACE(c.search);
    auto* search = Get<QLineEdit>("searchEntry");
    search->setFocus();
    search->setText(QString::fromUtf8(c.search));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(View().openPosition, c.opened);
    EXPECT_EQ(Get<QTableView>("playerList")->selectionModel()->selectedRows().size(), 1);
  }
}

TEST_F(ListTest, EnterOpensTheCurrentRow) {
  auto* list = Get<QTableView>("playerList");
  list->setFocus();
  // This moves the current row without opening it; the player opens when Return is pressed in the
  // list.
  list->setCurrentIndex(Model()->index(3, 0));
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(View().openPosition, 3);
  EXPECT_EQ(FormSurname(), "Müller");
}

TEST_F(ListTest, SearchingKeepsTheOpenFormTheBoldMarkAndTheHighlight) {
  // Row 2 is Paolo ROSSINI. With "ross" two rows remain and he moves to row 1, so the bold mark
  // and the highlight have to follow the player and not the row number.
  ClickRow(2);
  QWidget* form = DetailsPane();
  Get<QLineEdit>("searchEntry")->setText(QStringLiteral("ross"));
  EXPECT_EQ(DetailsPane(), form);
  EXPECT_EQ(View().openPosition, 2);
  EXPECT_EQ(BoldRows(), (std::vector<bool>{false, true}));
  // The open player's row stays the highlighted one; none is while it is filtered out.
  auto* list = Get<QTableView>("playerList");
  EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(list->currentIndex().row(), 1);
  Get<QLineEdit>("searchEntry")->setText(QStringLiteral("nobody"));
  EXPECT_FALSE(list->selectionModel()->hasSelection());
  EXPECT_EQ(DetailsPane(), form);
}

TEST_F(ListTest, CtrlFPutsTheCursorInTheSearchField) {
  auto* list = Get<QTableView>("playerList");
  list->setFocus();
  QTest::keyClick(window_.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(Get<QLineEdit>("searchEntry")->hasFocus());
}

// The model on a session of its own, without a window: the item-model contract is checked
// after every change, and a broken one ends the test at once.
class ModelOnItsOwnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    auto fake = std::make_unique<FakeDialogs>();
    dialogs_ = fake.get();
    // The fake is handed over here, and dialogs_ stays behind as a plain pointer for looking at
    // what was shown. TearDown takes the fake away again, so the pointer must not be used after
    // that.
    ui::SetDialogs(std::move(fake));
  }
  void TearDown() override { ui::SetDialogs(nullptr); }
  std::string Write(const std::string& name, const models::Bytes& bytes) const {
    const std::string path = dir_.path().toStdString() + "/" + name;
    WriteFile(path, bytes);
    return path;
  }
  static std::vector<std::string> Rows(const ui::PlayerTableModel& model) {
    std::vector<std::string> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
      rows.push_back(model.index(row, 0).data().toString().toStdString());
    }
    return rows;
  }

  QTemporaryDir dir_;
  FakeDialogs* dialogs_ = nullptr;
};

TEST_F(ModelOnItsOwnTest, FollowsLoadsSearchesAndClearsUnderTheModelTester) {
  // The order of these declarations matters: the model refers to the session and the view, and the
  // tester to the model, so they have to be destroyed in reverse.
  ui::EditorSession session;
  ui::ViewState view;
  ui::PlayerTableModel model(session, view);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(model.rowCount(), 0);

  const std::string first = Write(
      "first.fdi",
      Database({PlainRecord(1, "Rossi", "Mario Rossi"), PlainRecord(2, "Bianchi", "Luca Bianchi"),
                PlainRecord(3, "Rossetti", "Ugo Rossetti")}));
  // No Refresh follows a load: the model hears of new players from the session itself, and the
  // rows are expected to be right at once.
  session.Load(first);
  EXPECT_EQ(Rows(model), (std::vector<std::string>{"Mario Rossi", "Luca Bianchi", "Ugo Rossetti"}));
  EXPECT_EQ(model.index(1, 0).data(ui::PlayerTableModel::IdRole).toString(),
            QStringLiteral("1002"));

  // A change in the view state needs the Refresh below, unlike a load: the text is set as a plain
  // field of `view`.
  view.searchText = "ROSS";
  model.Refresh();
  EXPECT_EQ(Rows(model), (std::vector<std::string>{"Mario Rossi", "Ugo Rossetti"}));
  model.SetSelectedId("1003");
  EXPECT_TRUE(model.index(1, 0).data(Qt::FontRole).value<QFont>().bold());
  // An unselected row gives no font at all, not a regular one, which leaves the choice to the
  // view.
  EXPECT_FALSE(model.index(0, 0).data(Qt::FontRole).isValid());

  view.searchText = std::string();
  model.Refresh();
  EXPECT_EQ(model.rowCount(), 3);

  // A reload keeps the search text and filters the new names with it.
  view.searchText = "neri";
  const std::string second =
      Write("second.fdi",
            Database({PlainRecord(9, "Neri", "Ada Neri"), PlainRecord(8, "Gialli", "Bo Gialli")}));
  session.Load(second);
  EXPECT_EQ(Rows(model), std::vector<std::string>{"Ada Neri"});

  // A failed load leaves the rows, also for a file without players.
  EXPECT_TRUE(session.Load(dir_.path().toStdString() + "/missing.fdi").error);
  EXPECT_EQ(Rows(model), std::vector<std::string>{"Ada Neri"});
  // The 200 zero bytes get a proper header, so this load fails for another reason than the missing
  // file before it: there is no player to be found.
  EXPECT_TRUE(
      session.Load(Write("empty.fdi", testgen::WithHeader(models::Bytes(200, 0x00)))).error);
  EXPECT_EQ(Rows(model), std::vector<std::string>{"Ada Neri"});
  // Cleared without a Refresh on purpose of the next check: the load that follows must filter with
  // the text as it stands now.
  view.searchText = std::string();
  session.Load(second);
  EXPECT_EQ(Rows(model), (std::vector<std::string>{"Ada Neri", "Bo Gialli"}));
  // The session shows nothing itself: the window presents its errors.
  EXPECT_TRUE(dialogs_->shown.empty());
}

TEST_F(ModelOnItsOwnTest, ASaveRedrawsOnlyTheRowShowingThatPlayer) {
  ui::EditorSession session;
  ui::ViewState view;
  ui::PlayerTableModel model(session, view);
  session.Load(Write("players.fdi", Database({PlainRecord(1, "Rossi", "Mario Rossi"),
                                              PlainRecord(2, "Bianchi", "Luca Bianchi"),
                                              PlainRecord(3, "Rossetti", "Ugo Rossetti")})));
  // This lists positions 0 and 2 as rows 0 and 1, so that position and row differ for one player
  // and another has no row.
  view.searchText = "ross";
  model.Refresh();
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  struct Case {
    std::size_t position;
    int row;  // -1: not listed
  };
  for (const Case c : {Case{2, 1}, Case{1, -1}, Case{0, 0}}) {
    SCOPED_TRACE(c.position);
    // The spy collects signals over its whole life; without this the counts of earlier rounds
    // would add up.
    changed.clear();
    models::Player player = session.players()->PlayerAt(c.position);
    player.Number = 30;
    ASSERT_FALSE(session.SavePlayer(c.position, player).has_value());
    EXPECT_EQ(session.players()->PlayerAt(c.position).Number, 30);
    if (c.row < 0) {
      EXPECT_EQ(changed.count(), 0);
    } else {
      ASSERT_EQ(changed.count(), 1);
      // dataChanged names the first and the last changed cell. Both in the same row means that the
      // rest of the list is not redrawn.
      EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), c.row);
      EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), c.row);
    }
  }
  // The search still answers after the saves changed the database.
  view.searchText = "bianchi";
  model.Refresh();
  EXPECT_EQ(Rows(model), std::vector<std::string>{"Luca Bianchi"});
}

TEST(SimpleLowerTest, MapsEachCharacterToItsSimpleLowerCase) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The malformed literals are split because a b straight after \xFF or \xEF\xBF\xBD would be read
  // as one more hex digit of the escape. Each malformed byte is expected to come out as U+FFFD,
  // the three bytes EF BF BD, with the letters around it still lowered.
  const Case cases[] = {
      {"", ""},
      {"Rossi ROSSI 12-'", "rossi rossi 12-'"},
      {"ÀÉÎÕÜÇÑ", "àéîõüçñ"},
      {"ŠŽŒŸ", "šžœÿ"},
      {"İ", "i"},  // one character, not i followed by a combining dot
      {"ß", "ß"},  // no single lower-case change
      {"ΣΑ", "σα"},
      // Eight bytes at a time, with the neighbours of the letter ranges.
      {"@AZ[`az{@ABCDEFGHIJKLMNOPQRSTUVWXYZ0129", "@az[`az{@abcdefghijklmnopqrstuvwxyz0129"},
      {"ROSSIMARIOÀ", "rossimarioà"},
      {"A\xFF"
       "b\xC3",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},  // malformed bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::SimpleLower(c.in), c.out) << c.in;
  }
}

// The search index over more names than it lowers in one block: every match, and only
// matches, in list order, a player listed once when both names match.
TEST(NameSearchIndexTest, FindsThePlayersOfEveryMatchAcrossItsBlocks) {
  // It lowers a few thousand players' names at a time.
  const testgen::Database db = testgen::Generate(testgen::Options::Awkward(3, 10000));
  const std::vector<functions::RecordIndexEntry> entries = functions::BuildRecordIndex(db.bytes);
  const functions::PlayerNames names(db.bytes, entries);
  ASSERT_GT(names.size(), std::size_t{9000});
  const ui::NameSearchIndex index(names);
  std::vector<std::uint32_t> everyone(names.size());
  for (std::size_t i = 0; i < everyone.size(); ++i) everyone[i] = static_cast<std::uint32_t>(i);
  EXPECT_EQ(index.Matches(""), everyone);
  for (const char* search : {"a", "MA", "ar", "ö", "zzq"}) {
    const std::string needle = ui::SimpleLower(search);
    std::vector<std::uint32_t> want;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (ui::SimpleLower(names.SurName(i)).find(needle) != std::string::npos ||
          ui::SimpleLower(names.FullName(i)).find(needle) != std::string::npos) {
        want.push_back(static_cast<std::uint32_t>(i));
      }
    }
    EXPECT_EQ(index.Matches(search), want) << search;
  }
}

}  // namespace
}  // namespace uitest
