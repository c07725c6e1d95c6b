// Tools > Check database: the findings in the interface language, a double click opening the
// player (with the unsaved-edits question), the list following a save, and the "With
// problems" filter, also when the check runs on another thread.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <utility>

#include "form_fixture.h"
#include "ui/dialogs/health_dialog.h"
#include "ui/window/long_work.h"

namespace uitest {
namespace {

using Row = std::vector<std::string>;

class HealthTest : public FormTest {
 public:
  // Rossi's speed is above 99, Verdi was born on 31 April, and Neri holds Bianchi's key.
  static std::vector<testgen::RecordSpec> Records() {
    testgen::RecordSpec rossi = Plain();
    rossi.skills[0] = 224;
    testgen::RecordSpec verdi = PlainRecord(3, "Verdi", "Gino Verdi");
    verdi.day = 31;
    verdi.month = 4;
    return {rossi, PlainRecord(2, "Bianchi", "Luca Bianchi"), verdi,
            PlainRecord(2, "Neri", "Ugo Neri"), PlainRecord(5, "Gialli", "Ada Gialli")};
  }

  ui::HealthDialog* Dialog() const { return Get<ui::HealthDialog>("healthDialog"); }
  void CheckDatabase() {
    Get<QAction>("checkDatabaseAction")->trigger();
    Session().work().WaitIdle();
    Flush();
  }
  // The dialog's lines, each as its four cells.
  std::vector<Row> Lines() const {
    const QAbstractItemModel* model = Dialog()->FindingsView()->model();
    std::vector<Row> lines;
    for (int row = 0; row < model->rowCount(); ++row) {
      Row cells;
      for (int column = 0; column < model->columnCount(); ++column) {
        cells.push_back(model->index(row, column).data().toString().toStdString());
      }
      lines.push_back(cells);
    }
    return lines;
  }
  std::string Summary() const {
    return Dialog()->findChild<QLabel*>(QStringLiteral("healthSummary"))->text().toStdString();
  }
  void DoubleClickLine(int row) {
    QTableView* view = Dialog()->FindingsView();
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    // The press picks the line, as the first half of a user's double click does; clicks closer
    // together than the double-click interval would run into the previous line's.
    QTest::qWait(QApplication::doubleClickInterval() + 20);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    Flush();
  }
  void SetWithProblems(bool on) {
    Get<QCheckBox>("withProblemsFilter")->setChecked(on);
    Session().work().WaitIdle();
    Flush();
  }
};

TEST_F(HealthTest, ListsTheFindingsInTheInterfaceLanguage) {
  Open(Records());
  EXPECT_EQ(Get<QAction>("checkDatabaseAction")->text().toStdString(), "Controlla database");
  CheckDatabase();
  EXPECT_EQ(Summary(), "3 problemi trovati in 5 giocatori.");
  EXPECT_EQ(
      Lines(),
      (std::vector<Row>{
          {"#0 BC0200:1001 Mario Rossi", "Velocità", "224",
           "deve essere un numero intero tra 0 e 99"},
          {"#2 BC0200:1003 Gino Verdi", "Giorno di nascita", "31/4/1975", "Questa data non esiste"},
          {"BC0200:1002", "Inizio e ID", "", "in uso da #1, #3"},
      }));

  // A language switch rebuilds the open dialog, with the same findings.
  ChooseLanguage("EN");
  EXPECT_EQ(Dialog()->windowTitle().toStdString(), "Check database");
  EXPECT_EQ(Summary(), "3 problems found in 5 players.");
  EXPECT_EQ(
      Lines(),
      (std::vector<Row>{
          {"#0 BC0200:1001 Mario Rossi", "Speed", "224", "must be a whole number between 0-99"},
          {"#2 BC0200:1003 Gino Verdi", "Day of Birth", "31/4/1975", "This date does not exist"},
          {"BC0200:1002", "Begin and ID", "", "held by #1, #3"},
      }));

  // A healthy database says so, in the singular for one player.
  const std::string healthy = WriteDatabase("healthy.fdi", Database({Plain()}));
  OpenThroughDialog(healthy);
  CheckDatabase();
  EXPECT_EQ(Summary(), "No problems found in 1 player.");
  EXPECT_TRUE(Lines().empty());
}

// An unknown code names the list its field draws from in the user's words: the roles' table
// is not the player types' one, whatever the tables are called inside.
TEST_F(HealthTest, AnUnknownCodeNamesItsListInTheInterfaceLanguage) {
  testgen::RecordSpec odd = Plain();
  odd.roles[1] = 0x25;
  odd.playerType = 0x09;
  odd.skin = 0x1F;
  Open({odd});
  CheckDatabase();
  const auto problems = [&] {
    std::vector<std::string> texts;
    for (const Row& line : Lines()) texts.push_back(line[1] + ": " + line[3]);
    return texts;
  };
  EXPECT_EQ(problems(), (std::vector<std::string>{
                            "Ruolo 2: la tabella dei ruoli non contiene questo codice",
                            "Pelle: la tabella dei colori della pelle non contiene questo codice",
                            "Tipologia giocatore: la tabella delle tipologie giocatore non "
                            "contiene questo codice",
                        }));
  ChooseLanguage("EN");
  EXPECT_EQ(problems(), (std::vector<std::string>{
                            "Role 2: the roles table holds no such code",
                            "Skin: the skin colours table holds no such code",
                            "Player Type: the player types table holds no such code",
                        }));
}

TEST_F(HealthTest, ADoubleClickOpensThePlayerAfterTheUnsavedEditsQuestion) {
  Open(Records(), 4);
  CheckDatabase();
  In<QSlider>("staminaSlider")->setValue(20);  // an unsaved edit of Gialli
  struct Step {
    int line;
    ui::UnsavedAnswer answer;
    std::string surname;  // the form's player afterwards
    int tableRow;         // the highlighted row
  };
  const std::vector<Step> steps = {
      {1, ui::UnsavedAnswer::kCancel, "Gialli", 4},
      {1, ui::UnsavedAnswer::kDiscard, "Verdi", 2},
      // A shared key's line opens its first holder; no question, nothing is unsaved.
      {2, ui::UnsavedAnswer::kCancel, "Bianchi", 1},
      {0, ui::UnsavedAnswer::kCancel, "Rossi", 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.surname);
    dialogs_->unsavedAnswers = {step.answer};
    DoubleClickLine(step.line);
    EXPECT_EQ(Text("surNameEntry"), step.surname);
    EXPECT_EQ(Get<QTableView>("playerList")->currentIndex().row(), step.tableRow);
  }
  EXPECT_EQ(dialogs_->unsavedAsked, 2);
}

TEST_F(HealthTest, TheListAndTheFilterFollowASave) {
  Open(Records());
  CheckDatabase();
  SetWithProblems(true);
  EXPECT_EQ(ListedNames(),
            (std::vector<std::string>{"Mario Rossi", "Luca Bianchi", "Gino Verdi", "Ugo Neri"}));
  // Rossi's speed back within its rule: he leaves the filtered list and the dialog's.
  ClickRow(0);
  In<QSlider>("speedSlider")->setValue(90);
  Save();
  TakeDialogs();
  Session().work().WaitIdle();
  Flush();
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Luca Bianchi", "Gino Verdi", "Ugo Neri"}));
  EXPECT_EQ(Lines().size(), 2U);
  EXPECT_EQ(Summary(), "2 problemi trovati in 5 giocatori.");

  Click(Get<QPushButton>("clearFilters"));
  Flush();
  EXPECT_FALSE(Get<QCheckBox>("withProblemsFilter")->isChecked());
  EXPECT_EQ(ListedNames().size(), 5U);

  // Opening another file closes the findings of this one.
  OpenThroughDialog(WriteDatabase("other.fdi", Database({Plain()})));
  EXPECT_EQ(window_->findChild<ui::HealthDialog*>(QStringLiteral("healthDialog")), nullptr);
}

TEST_F(HealthTest, OnALargeListTheCheckRunsOnAnotherThread) {
  const std::size_t from = std::exchange(ui::LongWork::OffThreadFrom(), 0);
  Open(Records());
  SetWithProblems(true);
  EXPECT_EQ(ListedNames(),
            (std::vector<std::string>{"Mario Rossi", "Luca Bianchi", "Gino Verdi", "Ugo Neri"}));
  CheckDatabase();
  EXPECT_EQ(Lines().size(), 3U);
  // While the check runs, the commands that write wait for it.
  Get<QAction>("checkDatabaseAction")->trigger();
  EXPECT_TRUE(Session().work().Busy());
  EXPECT_FALSE(Get<QAction>("bulkEditAction")->isEnabled());
  EXPECT_FALSE(Get<QAction>("checkDatabaseAction")->isEnabled());
  Session().work().WaitIdle();
  Flush();
  EXPECT_TRUE(Get<QAction>("bulkEditAction")->isEnabled());
  EXPECT_EQ(Lines().size(), 3U);

  // Cancel (here as the check starts) says so and keeps the lines shown.
  ui::LongWork::StartObserver() = [](ui::WorkProgress& progress) { progress.Cancel(); };
  Click(Dialog()->findChild<QPushButton*>(QStringLiteral("healthCheckAgain")));
  Session().work().WaitIdle();
  Flush();
  ui::LongWork::StartObserver() = nullptr;
  EXPECT_EQ(Summary(), "Il controllo è stato annullato.");
  EXPECT_EQ(Lines().size(), 3U);
  ui::LongWork::OffThreadFrom() = from;
}

}  // namespace
}  // namespace uitest
