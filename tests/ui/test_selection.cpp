// The table's highlight is the open player and nothing else: after a cancelled question about
// unsaved edits, a search and Down, a sort, a filter and a newly opened file. What the rows
// selected in the table are decides what "Revert selection" and bulk edit work on, so a
// highlight that strays from the form makes them act on a player the user is not looking at.
// A click on a column header sorts and opens nobody.

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <functional>

#include "form_fixture.h"
#include "ui/table/player_table_model.h"
#include "ui/window/editor_tab.h"

namespace uitest {
namespace {

constexpr int kFullName = 0;
constexpr int kId = 2;
constexpr int kNationality = 6;
constexpr int kAge = 11;
// Enough rows that the table scrolls.
constexpr int kPlayers = 60;

// Full names in the reverse of list order, Ids in list order, and ages and nationalities that
// order the players in yet other ways, so that each sort moves the rows somewhere else.
std::vector<testgen::RecordSpec> Players(int count = kPlayers) {
  std::vector<testgen::RecordSpec> specs;
  for (int i = 0; i < count; ++i) {
    const int back = count - 1 - i;
    const std::string tail = {static_cast<char>('A' + back / 26),
                              static_cast<char>('a' + back % 26)};
    testgen::RecordSpec spec =
        PlainRecord(static_cast<std::uint8_t>(i + 1), "Neri" + tail, "Ugo Neri" + tail);
    spec.year = static_cast<std::uint16_t>(1970 + (i * 7) % 25);
    spec.nationality = i % 3 == 0 ? 31 : 36;
    specs.push_back(spec);
  }
  return specs;
}

class SelectionTest : public FormTest {
 public:
  void SetUp() override {
    FormTest::SetUp();
    path_ = WriteDatabase("players.fdi", Database(Players()));
    OpenThroughDialog(path_);
    TakeDialogs();
    // The table lays its rows out once the event loop runs.
    Flush();
  }

  QTableView* Table() const { return Get<QTableView>("playerList"); }
  ui::PlayerTableModel* Model() const {
    return qobject_cast<ui::PlayerTableModel*>(Table()->model());
  }
  ui::EditorTab* Tab() const { return Get<ui::EditorTab>("playerEditorContent"); }
  std::size_t PositionAt(int row) const { return Model()->PlayerIndexAt(row).value(); }
  // Clicks the caption of `column` in the table's header.
  void ClickHeader(int column) {
    QHeaderView* header = Table()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
  void TypeSearch(const char* text) {
    auto* search = Get<QLineEdit>("searchEntry");
    search->setFocus();
    QTest::keyClicks(search, QString::fromLatin1(text));
  }
  // Clicks row `row` holding `modifiers`.
  void ClickRowWith(int row, Qt::KeyboardModifiers modifiers) {
    const QModelIndex index = Table()->model()->index(row, 0);
    QTest::mouseClick(Table()->viewport(), Qt::LeftButton, modifiers,
                      Table()->visualRect(index).center());
  }
  bool FormShown() const { return Form()->objectName() == QStringLiteral("playerDetailsForm"); }

  // The selected rows (as "Revert selection" and bulk edit take them) and the current row are
  // the open player's, and that row is in sight; with no player open, or its row filtered out,
  // nothing is selected or current.
  void ExpectHighlightOnOpenPlayer() const {
    const std::int64_t open = View().openPosition;
    const auto row = open >= 0 ? Model()->RowOf(static_cast<std::size_t>(open)) : std::nullopt;
    if (!row) {
      EXPECT_TRUE(Tab()->SelectedPositions().empty());
      EXPECT_FALSE(Table()->currentIndex().isValid());
      return;
    }
    EXPECT_EQ(Tab()->SelectedPositions(), std::vector<std::size_t>{static_cast<std::size_t>(open)});
    EXPECT_EQ(Table()->currentIndex().row(), *row);
    const QRect shown = Table()->visualRect(Table()->currentIndex());
    EXPECT_TRUE(Table()->viewport()->rect().intersects(shown));
    // The form is the open player's.
    EXPECT_EQ(Text("surNameEntry"),
              Session().players()->Names().SurName(static_cast<std::size_t>(open)));
  }
};

struct HighlightCase {
  const char* name;
  std::function<void(SelectionTest&)> act;
  // The list position of the player open afterwards, -1 for none.
  std::int64_t open;
};

// Each case starts on a file just opened, with nothing open and the table unsorted.
const HighlightCase kHighlightCases[] = {
    {"cancelling the question about unsaved edits on a click on another row",
     [](SelectionTest& t) {
       t.ClickRow(2);
       t.Type("numberEntry", "99");
       t.dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kCancel);
       t.ClickRow(5);
       EXPECT_EQ(t.dialogs_->unsavedAsked, 1);
       EXPECT_EQ(t.Text("numberEntry"), "99");
     },
     2},
    {"cancelling it on a shift-click that would select a range",
     [](SelectionTest& t) {
       t.ClickRow(2);
       t.Type("numberEntry", "99");
       t.dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kCancel);
       t.ClickRowWith(4, Qt::ShiftModifier);
       EXPECT_EQ(t.dialogs_->unsavedAsked, 1);
     },
     2},
    {"cancelling it on Shift+Down",
     [](SelectionTest& t) {
       t.ClickRow(2);
       t.Type("numberEntry", "99");
       t.dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kCancel);
       t.Table()->setFocus();
       QTest::keyClick(t.Table(), Qt::Key_Down, Qt::ShiftModifier);
       EXPECT_EQ(t.dialogs_->unsavedAsked, 1);
     },
     2},
    {"a search and Down with no player open",
     [](SelectionTest& t) {
       t.TypeSearch("ugo neric");
       QTest::keyClick(t.Get<QLineEdit>("searchEntry"), Qt::Key_Down);
       EXPECT_TRUE(t.Table()->hasFocus());
     },
     // "Ugo NeriCa" to "Ugo NeriCh", positions 0 to 7; the first listed opens.
     0},
    {"a search that hides the open player, then Down",
     [](SelectionTest& t) {
       t.ClickRow(3);
       t.TypeSearch("neriba");
       QTest::keyClick(t.Get<QLineEdit>("searchEntry"), Qt::Key_Down);
     },
     // "Ugo NeriBa" is position 59 - 26.
     33},
    {"a search that keeps the open player, then Down",
     [](SelectionTest& t) {
       t.ClickRow(3);
       t.TypeSearch("neric");
       QTest::keyClick(t.Get<QLineEdit>("searchEntry"), Qt::Key_Down);
     },
     3},
    {"Tab into the table, which opens nobody, then Down",
     [](SelectionTest& t) {
       t.Table()->setFocus(Qt::TabFocusReason);
       EXPECT_EQ(t.View().openPosition, -1);
       EXPECT_FALSE(t.FormShown());
       QTest::keyClick(t.Table(), Qt::Key_Down);
     },
     0},
    {"a sort by name, by a click on the header",
     [](SelectionTest& t) {
       t.ClickRow(4);
       t.ClickHeader(kFullName);
     },
     4},
    {"a descending sort by age after scrolling to the bottom",
     [](SelectionTest& t) {
       t.ClickRow(kPlayers - 2);
       t.Table()->sortByColumn(kAge, Qt::DescendingOrder);
     },
     kPlayers - 2},
    {"a filter that keeps the open player",
     [](SelectionTest& t) {
       t.ClickRow(kPlayers - 1);
       auto* select = t.Get<QComboBox>("nationalityFilter");
       select->setCurrentIndex(select->findData(36));
     },
     kPlayers - 1},
    {"a filter that hides it",
     [](SelectionTest& t) {
       t.ClickRow(3);
       auto* select = t.Get<QComboBox>("nationalityFilter");
       select->setCurrentIndex(select->findData(36));
     },
     3},
    {"a new file, with the table scrolled down and a player open",
     [](SelectionTest& t) {
       t.ClickRow(kPlayers - 1);
       ASSERT_GT(t.Table()->verticalScrollBar()->value(), 0);
       t.OpenThroughDialog(t.WriteDatabase("other.fdi", Database(Players())));
       EXPECT_FALSE(t.FormShown());
       EXPECT_EQ(t.Table()->verticalScrollBar()->value(), 0);
     },
     -1},
};

TEST_F(SelectionTest, TheHighlightedRowIsTheOpenPlayersAfterEveryChangeOfTheTable) {
  for (const HighlightCase& c : kHighlightCases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.act(*this);
    Flush();
    EXPECT_EQ(View().openPosition, c.open);
    ExpectHighlightOnOpenPlayer();
  }
}

TEST_F(SelectionTest, ShiftAndCtrlClicksAnsweredOrUnaskedStillSelectSeveralRows) {
  ClickRow(2);
  Type("numberEntry", "99");
  dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kDiscard);
  ClickRowWith(4, Qt::ShiftModifier);
  Flush();
  EXPECT_EQ(dialogs_->unsavedAsked, 1);
  EXPECT_EQ(View().openPosition, 4);
  EXPECT_EQ(Tab()->SelectedPositions(), (std::vector<std::size_t>{2, 3, 4}));

  ClickRowWith(7, Qt::ControlModifier);
  Flush();
  EXPECT_EQ(dialogs_->unsavedAsked, 1);
  EXPECT_EQ(View().openPosition, 7);
  EXPECT_EQ(Tab()->SelectedPositions(), (std::vector<std::size_t>{2, 3, 4, 7}));
}

TEST_F(SelectionTest, AHeaderClickSortsAndOpensNoPlayer) {
  for (const int column : {kId, kAge, kFullName, kNationality}) {
    SCOPED_TRACE(column);
    TearDown();
    SetUp();
    // The table has the focus, as after picking a row with the mouse, when another file is
    // opened with Ctrl+O; then the window is left and taken up again, which gives the focus
    // back to the table, and a header is clicked.
    ClickRow(3);
    dialogs_->answers.push_back({WriteDatabase("other.fdi", Database(Players())), std::nullopt});
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(Session().currentFilename(), Path("other.fdi"));
    ASSERT_TRUE(Table()->hasFocus());
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    EXPECT_EQ(View().openPosition, -1);
    ClickHeader(column);
    Flush();
    const std::size_t firstAscending = PositionAt(0);
    EXPECT_EQ(Table()->horizontalHeader()->sortIndicatorSection(), column);
    EXPECT_EQ(View().openPosition, -1);
    EXPECT_FALSE(FormShown());
    EXPECT_FALSE(Table()->selectionModel()->hasSelection());
    // A second click turns the order round, still opening nobody.
    ClickHeader(column);
    Flush();
    EXPECT_NE(PositionAt(0), firstAscending);
    EXPECT_EQ(View().openPosition, -1);
    EXPECT_FALSE(FormShown());
  }
}

}  // namespace
}  // namespace uitest
