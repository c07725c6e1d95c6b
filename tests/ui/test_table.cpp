// The player table: cells against the decoded players, sorting, the filter bar and the count
// line, the keys, records sharing an Id, and what is kept across rebuilds and restarts.

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <sstream>

#include "form_fixture.h"
#include "format/code_tables.h"
#include "format/rules.h"
#include "ui/table/player_table_columns.h"
#include "ui/table/player_table_model.h"
#include "ui/window/shell.h"

namespace uitest {
namespace {

// Column numbers of TableColumns() the tests use.
constexpr int kFullName = 0;
// Position in the list of cell values that CellsShowWhatTheDecodedPlayerHolds builds: counting
// from 0, the age stands at 11. If a column is inserted before it, this number, kSpeedColumn and
// the bare column numbers in the tests must move too.
constexpr int kAgeColumn = 11;
constexpr int kSpeedColumn = 14;

// The fields of a record that the tests vary; Spec takes the others from PlainRecord. A row's
// index in kRows is its position in the file, so position is id minus 1: Bruno Beta has id 4 and
// position 3.
struct Row {
  std::uint8_t id;
  const char* surname;
  const char* fullName;
  std::uint8_t nationality;
  std::uint8_t nationOfBirth;
  // Six role slots, with 0 in the ones left empty. Role 9 stands in the first slot for Ugo Zeta
  // and in the second for Éva Élan, so the role filter has to look past the first slot to find
  // both.
  std::array<std::uint8_t, 6> roles;
  std::uint8_t playerType;
  std::uint8_t foot;
  std::uint16_t year;
  std::uint8_t speed;
  bool alternate;
};

// Names with accents and mixed case, ties in speed and in birth year, one unknown nation code
// and one record with the alternate marker.
const Row kRows[] = {
    {1, "Zeta", "Ugo Zeta", 36, 36, {9, 0, 0, 0, 0, 0}, 3, 1, 1990, 50, false},
    {2, "Élan", "Éva Élan", 31, 31, {2, 9, 0, 0, 0, 0}, 3, 1, 2000, 80, false},
    {3, "Alfa", "anna Alfa", 36, 31, {2, 0, 0, 0, 0, 0}, 3, 2, 1985, 80, false},
    {4, "Beta", "Bruno Beta", 250, 31, {5, 0, 0, 0, 0, 0}, 1, 1, 2000, 65, false},
    {5, "Eco", "Elio Eco", 31, 31, {2, 0, 0, 0, 0, 0}, 3, 1, 1995, 50, true},
};

// Starts from a plain record and overwrites only what the row sets, so a field not named here has
// PlainRecord's value in the file.
testgen::RecordSpec Spec(const Row& row) {
  testgen::RecordSpec spec = PlainRecord(row.id, row.surname, row.fullName);
  spec.nationality = row.nationality;
  spec.nationOfBirth = row.nationOfBirth;
  spec.roles = row.roles;
  spec.playerType = row.playerType;
  spec.foot = row.foot;
  spec.year = row.year;
  // Speed is the first skill, and the only one the rows set. Where the average separates records
  // in these tests, it does so through this value.
  spec.skills[0] = row.speed;
  spec.alternate = row.alternate;
  return spec;
}

// Keeps the order of kRows, which becomes the file order that the position checks and the tie
// checks rely on.
std::vector<testgen::RecordSpec> Specs() {
  std::vector<testgen::RecordSpec> specs;
  for (const Row& row : kRows) specs.push_back(Spec(row));
  return specs;
}

// Age of a person born on 5 July of `year`. CalculateAge is given nothing but the birth date, so
// the tests compute their age limits when they run instead of writing numbers that would go stale.
std::int64_t AgeBornIn(std::int64_t year) {
  return functions::CalculateAge(functions::BirthDateText(year, 7, 5));
}

// Gives each test a window with the five rows of kRows already open, and short ways to sort,
// filter and read the table. The path stays in path_ so that a test can open the same file again
// in a new window.
class TableTest : public FormTest {
 public:
  // The base set-up runs first, because writing the file and opening it through the dialog use
  // what the base class provides.
  void SetUp() override {
    FormTest::SetUp();
    path_ = WriteDatabase("players.fdi", Database(Specs()));
    OpenThroughDialog(path_);
  }

  QTableView* Table() const { return Get<QTableView>("playerList"); }
  // The cast gives null unless the view holds a PlayerTableModel directly. Putting a proxy model
  // between the two would break the callers of this method.
  ui::PlayerTableModel* Model() const {
    return qobject_cast<ui::PlayerTableModel*>(Table()->model());
  }
  QString CountLine() const { return Get<QLabel>("playerCount")->text(); }
  // A column of -1 asks for no sorting, which brings the rows back to file order.
  void SortBy(int column, Qt::SortOrder order) { Table()->sortByColumn(column, order); }
  // Picks the entry of `code` in the filter select `name`.
  void Pick(const char* name, int code) {
    auto* select = Get<QComboBox>(name);
    // Looks the entry up by its stored code and not by its text, so it works in either language. A
    // code with no entry gives -1, which leaves the select with nothing chosen.
    select->setCurrentIndex(select->findData(code));
  }
  // Adds a rating condition and sets it.
  void AddCondition(int rating, int min, int max) {
    Click(Get<QPushButton>("addRatingCondition"));
    // The pattern is anchored at both ends and wants a number after the name, so it finds the
    // condition rows and not the widgets inside them. The last one found is the newest as long as
    // new rows are appended to the same parent.
    const auto rows =
        Get<QWidget>("filterBar")
            ->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^ratingCondition\\d+$")));
    QWidget* row = rows.back();
    // The index counts ratings and not table columns. Index 0 is speed, column 14, and index 15 is
    // the average, column 29.
    row->findChild<QComboBox*>(QStringLiteral("ratingField"))->setCurrentIndex(rating);
    row->findChild<QSpinBox*>(QStringLiteral("ratingMin"))->setValue(min);
    row->findChild<QSpinBox*>(QStringLiteral("ratingMax"))->setValue(max);
  }
};

// Recomputes each cell from the decoded player and compares it with CellValue, for each position
// and column. Age, average and the last column are derived values, so they are worked out here
// with the same functions from the core.
TEST_F(TableTest, CellsShowWhatTheDecodedPlayerHolds) {
  const functions::PlayerDatabase& players = *Session().players();
  for (std::size_t position = 0; position < players.Count(); ++position) {
    const models::Player p = players.PlayerAt(position);
    const std::int64_t age = functions::CalculateAge(
        functions::BirthDateText(p.Year1OfBirth, p.MonthOfBirth, p.DayOfBirth));
    const std::int64_t average =
        functions::AverageRating(static_cast<double>(p.Speed), static_cast<double>(p.Stamina),
                                 static_cast<double>(p.Aggression), static_cast<double>(p.Quality));
    // CalcMaxAvg wants a stream to write to. What it writes is not examined here.
    std::ostringstream trace;
    // Names qlonglong outright, because std::int64_t is a different type on some platforms and the
    // variant would then hold that one.
    auto n = [](std::int64_t value) { return QVariant::fromValue<qlonglong>(value); };
    auto t = [](const std::string& text) { return QVariant(QString::fromStdString(text)); };
    // The order is the column order, since the index in this list is used as the column number: 0
    // is the full name, 11 the age, 14 the speed, 29 the average and 30 the last.
    const std::vector<QVariant> want = {t(p.FullName),
                                        t(p.SurName),
                                        t(p.Id),
                                        t(p.Begin),
                                        n(p.Number),
                                        n(p.Position),
                                        t(p.Nationality),
                                        t(p.NationOfBirth),
                                        t(p.Role1),
                                        t(p.PlayerType),
                                        t(p.PreferredFoot),
                                        n(age),
                                        n(p.Height),
                                        n(p.Weight),
                                        n(p.Speed),
                                        n(p.Stamina),
                                        n(p.Aggression),
                                        n(p.Quality),
                                        n(p.Finishing),
                                        n(p.Dribbling),
                                        n(p.Passing),
                                        n(p.Shooting),
                                        n(p.Tackling),
                                        n(p.Handling),
                                        n(p.Penalties),
                                        n(p.LeftCorner),
                                        n(p.RightCorner),
                                        n(p.LeftFreeKick),
                                        n(p.RightFreeKick),
                                        n(average),
                                        n(functions::CalcMaxAvg(age, average, trace))};
    // Stops the test on a mismatch, because the loop below indexes `want` by column and would read
    // past its end if the table had more columns.
    ASSERT_EQ(want.size(), static_cast<std::size_t>(ui::TableColumnCount()));
    for (int column = 0; column < ui::TableColumnCount(); ++column) {
      const QVariant got = ui::CellValue(players, position, column);
      // A column not marked as text can still give a string. Such a cell is compared as text,
      // since a string that is not a number converts to 0 and would hide what it says.
      const bool text = ui::IsTextColumn(column) || got.typeId() == QMetaType::QString;
      if (text) {
        EXPECT_EQ(got.toString(), want[static_cast<std::size_t>(column)].toString())
            << "position " << position << " column " << column;
      } else {
        EXPECT_EQ(got.toLongLong(), want[static_cast<std::size_t>(column)].toLongLong())
            << "position " << position << " column " << column;
      }
    }
  }
  // Position 3 is Bruno Beta, whose nationality 250 is the unknown code; column 6 shows the marker
  // for it. The next check reads column 3 of position 4, the record with the alternate marker.
  EXPECT_EQ(ui::CellValue(players, 3, 6).toString().toStdString(), models::kUnknownCode);
  EXPECT_EQ(ui::CellValue(players, 4, 3).toString(), QStringLiteral("BC0201"));
}

TEST_F(TableTest, SortsByTextNumberAndComputedColumnsKeepingFileOrderForTies) {
  struct Case {
    const char* name;
    int column;
    Qt::SortOrder order;
    std::vector<std::string> names;
  };
  // The cases run one after another on the same table, so each starts from the order the one
  // before left. Speed descending is not speed ascending reversed: with 80 twice and 50 twice, Éva
  // Élan stays before anna Alfa and Ugo Zeta before Elio Eco both ways.
  const Case cases[] = {
      {"full name, accents beside their letter, any case",
       kFullName,
       Qt::AscendingOrder,
       {"anna Alfa", "Bruno Beta", "Elio Eco", "Éva Élan", "Ugo Zeta"}},
      {"full name descending",
       kFullName,
       Qt::DescendingOrder,
       {"Ugo Zeta", "Éva Élan", "Elio Eco", "Bruno Beta", "anna Alfa"}},
      {"speed",
       kSpeedColumn,
       Qt::AscendingOrder,
       {"Ugo Zeta", "Elio Eco", "Bruno Beta", "Éva Élan", "anna Alfa"}},
      {"speed descending, ties in file order",
       kSpeedColumn,
       Qt::DescendingOrder,
       {"Éva Élan", "anna Alfa", "Bruno Beta", "Ugo Zeta", "Elio Eco"}},
      {"age",
       kAgeColumn,
       Qt::AscendingOrder,
       {"Éva Élan", "Bruno Beta", "Elio Eco", "Ugo Zeta", "anna Alfa"}},
      {"list order again",
       -1,
       Qt::AscendingOrder,
       {"Ugo Zeta", "Éva Élan", "anna Alfa", "Bruno Beta", "Elio Eco"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SortBy(c.column, c.order);
    EXPECT_EQ(ListedNames(), c.names);
  }
  // Sorting moves no record: the file and the list positions stay as they were.
  EXPECT_EQ(FileBytes(WorkingCopy()), Database(Specs()));
  EXPECT_EQ(Session().players()->FullNameAt(0), "Ugo Zeta");
}

TEST_F(TableTest, EachFilterAndTheirCombinationKeepTheExpectedRowsAndCount) {
  // The later birth year gives the lower age, so 1995 supplies the minimum and 1990 the maximum.
  // Both ends are included: Elio Eco and Ugo Zeta stay, while those born in 2000 are too young and
  // the one born in 1985 is too old.
  const std::int64_t age1995 = AgeBornIn(1995);
  const std::int64_t age1990 = AgeBornIn(1990);
  struct Case {
    const char* name;
    std::function<void(TableTest&)> set;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"nationality",
       [](TableTest& t) { t.Pick("nationalityFilter", 36); },
       {"Ugo Zeta", "anna Alfa"}},
      {"nation of birth", [](TableTest& t) { t.Pick("nationOfBirthFilter", 36); }, {"Ugo Zeta"}},
      {"a role in any of the six",
       [](TableTest& t) { t.Pick("roleFilter", 9); },
       {"Ugo Zeta", "Éva Élan"}},
      {"player type", [](TableTest& t) { t.Pick("playerTypeFilter", 1); }, {"Bruno Beta"}},
      {"preferred foot", [](TableTest& t) { t.Pick("footFilter", 2); }, {"anna Alfa"}},
      {"age range",
       [&](TableTest& t) {
         t.Get<QSpinBox>("minAgeFilter")->setValue(static_cast<int>(age1995));
         t.Get<QSpinBox>("maxAgeFilter")->setValue(static_cast<int>(age1990));
       },
       {"Ugo Zeta", "Elio Eco"}},
      {"a rating",
       [](TableTest& t) { t.AddCondition(0, 60, 80); },
       {"Éva Élan", "anna Alfa", "Bruno Beta"}},
      {"the average", [](TableTest& t) { t.AddCondition(15, 63, 99); }, {"Éva Élan", "anna Alfa"}},
      {"all together",
       [](TableTest& t) {
         // Each step narrows the last: nationality 36 leaves Ugo Zeta and anna Alfa, speed from 60
         // drops Ugo Zeta with his 50, and anna Alfa passes the average limit. The search text in
         // capitals shows that case does not matter.
         t.Pick("nationalityFilter", 36);
         t.AddCondition(0, 60, 99);
         t.AddCondition(15, 0, 70);
         t.Get<QLineEdit>("searchEntry")->setText(QStringLiteral("ALF"));
       },
       {"anna Alfa"}},
      {"nothing matches", [](TableTest& t) { t.Pick("nationalityFilter", 1); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(*this);
    EXPECT_EQ(ListedNames(), c.names);
    // The noun agrees with the total and not with the matches, so a single match still reads "1 di
    // 5 giocatori".
    EXPECT_EQ(CountLine(), QStringLiteral("%1 di 5 giocatori").arg(c.names.size()));
    // The cases share one window, so what a case sets has to be undone or it would narrow the next
    // one. The search entry is emptied separately from the button.
    Click(Get<QPushButton>("clearFilters"));
    Get<QLineEdit>("searchEntry")->clear();
    EXPECT_EQ(ListedNames().size(), 5u);
    EXPECT_EQ(CountLine(), QStringLiteral("5 di 5 giocatori"));
  }
}

// By name the rows hold positions 2, 3, 4, 1, 0. The row number and the position differ in all of
// them but one, so opening by row number instead of position would be noticed.
TEST_F(TableTest, KeysMoveThroughTheTableOpeningTheRowUnderTheCursor) {
  SortBy(kFullName, Qt::AscendingOrder);
  auto* search = Get<QLineEdit>("searchEntry");
  search->setFocus();
  QTest::keyClicks(search, QStringLiteral("e"));
  QTest::keyClick(search, Qt::Key_Escape);
  EXPECT_TRUE(search->text().isEmpty());

  // Down in the search entry does two things at once: it moves the focus to the table and opens
  // its first row.
  QTest::keyClick(search, Qt::Key_Down);
  EXPECT_TRUE(Table()->hasFocus());
  EXPECT_EQ(View().openPosition, 2);  // anna Alfa, first by name
  for (const int position : {3, 4, 1}) {
    QTest::keyClick(Table(), Qt::Key_Down);
    EXPECT_EQ(View().openPosition, position);
    EXPECT_EQ(Text("surNameEntry"),
              Session().players()->Names().SurName(static_cast<std::size_t>(position)));
    // The model's own mapping from row to position must agree with the player the form has open.
    EXPECT_EQ(Model()->PlayerIndexAt(Table()->currentIndex().row()),
              static_cast<std::size_t>(position));
  }
  QTest::keyClick(Table(), Qt::Key_Up);
  EXPECT_EQ(View().openPosition, 4);
}

// With Id 7 on all three records, only the position can tell them apart. A save that looked its
// record up by Id would change the wrong one.
TEST_F(TableTest, RecordsSharingAnIdEachOpenAndSaveTheirOwnAfterADescendingSort) {
  std::vector<testgen::RecordSpec> specs = {PlainRecord(7, "Uno", "Aldo Uno"),
                                            PlainRecord(7, "Due", "Bice Due"),
                                            PlainRecord(7, "Tre", "Carlo Tre")};
  path_ = WriteDatabase("shared.fdi", Database(specs));
  OpenThroughDialog(path_);
  // Drops the dialogs collected so far, so that the count of one after each save below is about
  // that save alone.
  TakeDialogs();
  SortBy(kFullName, Qt::DescendingOrder);
  ASSERT_EQ(ListedNames(), (std::vector<std::string>{"Carlo Tre", "Bice Due", "Aldo Uno"}));
  const std::uint8_t numbers[] = {31, 32, 33};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    ClickRow(row);
    // The descending sort reverses the three records: row 0 is position 2, Carlo Tre, and row 2 is
    // position 0, Aldo Uno.
    const std::size_t position = static_cast<std::size_t>(2 - row);
    EXPECT_EQ(View().openPosition, static_cast<std::int64_t>(position));
    EXPECT_EQ(Text("surNameEntry"), specs[position].surname.empty()
                                        ? std::string()
                                        : Session().players()->Names().SurName(position));
    Type("numberEntry", std::to_string(numbers[row]).c_str());
    Save();
    ASSERT_EQ(TakeDialogs().size(), 1u);
    // Carries the edit into the expected records. After the loop positions 2, 1 and 0 hold 31, 32
    // and 33, and the byte comparison then also shows that nothing else in the file changed.
    specs[position].number = numbers[row];
  }
  EXPECT_EQ(FileBytes(Path("shared_updated.fdi")), Database(specs));
}

TEST_F(TableTest, ModelKeepsTheItemModelContractSortedAndFiltered) {
  // Made before the first change so that it watches the model's signals through all the steps
  // below. In Fatal mode the first broken rule ends the program.
  QAbstractItemModelTester tester(Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  SortBy(kAgeColumn, Qt::DescendingOrder);
  Pick("nationalityFilter", 31);
  Get<QLineEdit>("searchEntry")->setText(QStringLiteral("e"));
  AddCondition(0, 40, 90);
  // Row 0 is Elio Eco: of the two players with nationality 31 he was born in 1995 and the other in
  // 2000, and the sort puts the higher age first. The save then happens while sort and filters are
  // in force.
  ClickRow(0);
  Type("numberEntry", "44");
  Save();
  Click(Get<QPushButton>("clearFilters"));
  Get<QLineEdit>("searchEntry")->clear();
  SortBy(kFullName, Qt::AscendingOrder);
  EXPECT_EQ(Model()->rowCount(), 5);
}

TEST_F(TableTest, ALanguageSwitchKeepsSortFiltersColumnsAndTheOpenPlayer) {
  SortBy(kSpeedColumn, Qt::DescendingOrder);
  Pick("nationalityFilter", 31);
  Table()->horizontalHeader()->setSectionHidden(kAgeColumn, true);
  // Nationality 31 leaves Éva Élan with speed 80 and Elio Eco with 50, so row 1 is Elio Eco,
  // position 4. Row and position differ, and both must survive the switch.
  ClickRow(1);
  ASSERT_EQ(View().openPosition, 4);

  ChooseLanguage("EN");
  // Looked up only after the switch, because a rebuild may replace the table and leave an earlier
  // pointer dangling.
  QHeaderView* header = Table()->horizontalHeader();
  EXPECT_EQ(header->sortIndicatorSection(), kSpeedColumn);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_TRUE(header->isSectionHidden(kAgeColumn));
  EXPECT_EQ(Get<QComboBox>("nationalityFilter")->currentData().toInt(), 31);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Éva Élan", "Elio Eco"}));
  EXPECT_EQ(CountLine(), QStringLiteral("2 of 5 players"));
  EXPECT_EQ(Model()->headerData(kAgeColumn, Qt::Horizontal).toString(), QStringLiteral("Age"));
  EXPECT_EQ(View().openPosition, 4);
  EXPECT_EQ(Table()->currentIndex().row(), 1);
  EXPECT_EQ(Text("surNameEntry"), "Eco");
}

TEST_F(TableTest, ColumnsWidthsAndSortAreKeptAcrossARestart) {
  QHeaderView* header = Table()->horizontalHeader();
  // The first run shows the default columns.
  std::vector<int> shown;
  for (int column = 0; column < header->count(); ++column) {
    if (!header->isSectionHidden(column)) shown.push_back(column);
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 2, 6, 8, 11, 29}));
  // Each change goes against what the first run shows: column 2 was visible and speed was hidden.
  // Defaults coming back after the restart would therefore fail the checks.
  header->setSectionHidden(2, true);
  header->setSectionHidden(kSpeedColumn, false);
  header->resizeSection(kFullName, 217);
  SortBy(kSpeedColumn, Qt::AscendingOrder);

  // The old window is destroyed before the new one is made, so the layout cannot pass directly
  // between them. The header pointer dies with it and is fetched again below.
  window_.reset();
  Flush();
  window_ = ui::CreateMainWindow();
  window_->show();
  header = Table()->horizontalHeader();
  EXPECT_TRUE(header->isSectionHidden(2));
  EXPECT_FALSE(header->isSectionHidden(kSpeedColumn));
  EXPECT_EQ(header->sectionSize(kFullName), 217);
  EXPECT_EQ(header->sortIndicatorSection(), kSpeedColumn);
  // The layout is checked before a file is open, and the order only now, when there are rows to
  // sort. The kept sort applies to them without another call to SortBy.
  OpenThroughDialog(path_);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Ugo Zeta", "Elio Eco", "Bruno Beta",
                                                     "Éva Élan", "anna Alfa"}));
}

}  // namespace
}  // namespace uitest
