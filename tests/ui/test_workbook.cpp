// The editor's workbook: Save for spreadsheet writes the .xlsx the tool writes, asks before
// replacing one edited since, and Import takes a workbook into the same preview as a CSV.

#include <QAction>
#include <QPushButton>
#include <QStatusBar>

#include <string>
#include <vector>

#include "csv_fixture.h"
#include "sheets/workbook_export.h"
#include "sheets/workbook_import.h"

namespace uitest {
namespace {

class WorkbookTest : public CsvTest {
 protected:
  QString Status() const { return window_->statusBar()->currentMessage(); }
};

TEST_F(WorkbookTest, SaveForSpreadsheetWritesTheWorkbookAndAsksBeforeReplacingAnEditedOne) {
  OpenGenerated(30);
  const std::string workbook = path_ + ".xlsx";
  auto* action = Get<QAction>("exportXlsxAction");
  EXPECT_EQ(action->text(), QStringLiteral("Salva per foglio di calcolo (.xlsx)"));
  EXPECT_EQ(Get<QPushButton>("xlsxButton")->text(), QStringLiteral("Salva .xlsx"));
  Click(Get<QPushButton>("xlsxButton"));
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_TRUE(Status().startsWith(QStringLiteral("Salvati 30 giocatori in ")))
      << Status().toStdString();
  // Read back, it changes nothing.
  const models::Bytes written = FileBytes(workbook);
  auto plan = golvara::sheets::PlanImport(*Session().players(), written);
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_EQ(plan->rows, 30u);
  EXPECT_TRUE(plan->writes.empty());
  EXPECT_TRUE(plan->refusals.empty());

  action->trigger();  // its own workbook again: replaced unasked
  Flush();
  EXPECT_TRUE(csv_->replaceAsked.empty());
  const models::Bytes edited = FileBytes(WriteCsvFile("players.fdi.xlsx", {"edited elsewhere"}));
  csv_->replaceAnswers = {ui::CsvReplaceAnswer::kCancel};
  action->trigger();
  Flush();
  ASSERT_EQ(csv_->replaceAsked.size(), 1u);
  EXPECT_EQ(csv_->replaceAsked[0].toStdString(), workbook);
  EXPECT_EQ(FileBytes(workbook), edited);
  // Save as…: the workbook goes where the user says.
  csv_->replaceAnswers = {ui::CsvReplaceAnswer::kSaveAs};
  csv_->targetAnswers = {ui::OpenFileAnswer{Path("elsewhere.xlsx"), std::nullopt}};
  action->trigger();
  Flush();
  EXPECT_EQ(csv_->suggestedTargets.back().toStdString(), workbook);
  EXPECT_EQ(FileBytes(workbook), edited);
  EXPECT_EQ(FileBytes(Path("elsewhere.xlsx")), written);
  EXPECT_TRUE(TakeDialogs().empty());
}

// A workbook with two ratings changed: the preview lists them as for a CSV, Apply writes them.
TEST_F(WorkbookTest, ImportTakesAWorkbookIntoTheSamePreview) {
  OpenGenerated(12);
  std::vector<models::Player> players = LoadedPlayers();
  const std::vector<models::Player> before = players;
  players[3].Speed = players[3].Speed == 50 ? 51 : 50;
  players[7].Stamina = players[7].Stamina == 60 ? 61 : 60;
  const std::string edited = Path("edited.xlsx");
  ASSERT_FALSE(
      golvara::sheets::ExportWorkbook(functions::PlayersOf(players), players.size(), edited));
  Import(edited, true);
  ASSERT_EQ(csv_->previews.size(), 1u);
  const Preview& shown = csv_->previews[0];
  EXPECT_EQ(shown.title, QStringLiteral("Importa edited.xlsx: anteprima"));
  ASSERT_EQ(shown.changes.size(), 2u);
  EXPECT_NE(shown.changes[0].find(before[3].FullName + " (" + before[3].Id +
                                  ") · Velocità: " + std::to_string(before[3].Speed) + " → " +
                                  std::to_string(players[3].Speed)),
            std::string::npos)
      << shown.changes[0];
  EXPECT_TRUE(shown.refusals.empty());
  EXPECT_TRUE(TakeDialogs().empty());
  const std::vector<models::Player> after = LoadedPlayers();
  EXPECT_EQ(after[3].Speed, players[3].Speed);
  EXPECT_EQ(after[7].Stamina, players[7].Stamina);
}

TEST_F(WorkbookTest, AWorkbookThatCannotBeReadIsReportedAndWritesNothing) {
  OpenGenerated(5);
  const models::Bytes before = FileBytes(WorkingCopy());
  const std::string broken = Path("broken.xlsx");
  WriteFile(broken, models::Bytes{'P', 'K', 3, 4, 9, 9, 9});
  Import(broken, true);
  EXPECT_TRUE(csv_->previews.empty());
  const auto dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].kind, FakeDialogs::Kind::kError);
  const std::string message = dialogs[0].message.toStdString();
  EXPECT_NE(message.find("broken.xlsx"), std::string::npos) << message;
  EXPECT_NE(message.find("archivio zip"), std::string::npos) << message;
  EXPECT_EQ(FileBytes(WorkingCopy()), before);
}

}  // namespace
}  // namespace uitest
