// Long work off the event thread: every command that reads or writes a large database gives
// the same result as on the event thread, nothing that writes can start meanwhile, and the
// work bar shows what runs and cancels it.

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QToolButton>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "csv/csv_import.h"
#include "csv_fixture.h"
#include "ui/window/long_work.h"

namespace uitest {
namespace {

class LongWorkTest : public CsvTest {
 public:
  void SetUp() override {
    CsvTest::SetUp();
    // Everything goes off the event thread, as with a million players.
    from_ = std::exchange(ui::LongWork::OffThreadFrom(), 0);
  }
  void TearDown() override {
    Session().work().WaitIdle();
    ui::LongWork::OffThreadFrom() = from_;
    CsvTest::TearDown();
  }

  // The commands that write or replace the database, which wait for the work to end.
  std::vector<QAction*> Writers() const {
    return {Get<QAction>("openFileAction"), Get<QAction>("importCsvAction"),
            Get<QAction>("bulkEditAction"), Get<QAction>("revertSelectionAction"),
            Get<QAction>("exportCsvAction")};
  }

  void ExpectWritersDisabled(const char* when) const {
    ASSERT_TRUE(Session().work().Busy()) << when;
    for (QAction* action : Writers()) {
      EXPECT_FALSE(action->isEnabled()) << when << ": " << action->objectName().toStdString();
    }
  }

  std::size_t from_ = 0;
};

// Holds a piece of work on its thread until released.
struct Gate {
  std::atomic<bool> open{false};
  std::atomic<bool> sawCancel{false};
  void Wait(ui::WorkProgress& progress) {
    while (!open.load()) {
      if (!progress.Report(1, 2)) sawCancel = true;
      QThread::msleep(5);
    }
  }
};

void RunEventsFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST_F(LongWorkTest, OpenImportUndoRedoRevertAndExportGiveTheirResultsFromAnotherThread) {
  const std::string path =
      WriteDatabase("players.fdi", testgen::Generate({.seed = 9, .players = 40}).bytes);
  dialogs_->answers.push_back({path, std::nullopt});
  Click(Get<QAbstractButton>("openFileButton"));
  ExpectWritersDisabled("opening");
  Session().work().WaitIdle();
  ASSERT_NE(Session().players(), nullptr);
  EXPECT_EQ(Get<QTableView>("playerList")->model()->rowCount(), 40);
  EXPECT_TRUE(Get<QAction>("importCsvAction")->isEnabled());
  const models::Bytes original = FileBytes(WorkingCopy());

  // An import whose plan and write both run on other threads.
  std::vector<std::string> lines = ExportedLines();
  const std::size_t speedAt = lines[4].rfind(',', lines[4].rfind(',') - 1);
  lines[4] = lines[4].substr(0, speedAt) + ",7" + lines[4].substr(lines[4].rfind(','));
  const std::string csv = WriteCsvFile("edited.csv", lines);
  auto plan = functions::PlanCsvImport(*Session().players(), FileBytes(csv));
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->writes.size(), 1u);
  models::Bytes expected = original;
  const auto& entry = Session().players()->Entry(plan->writes[0].position);
  std::copy(plan->writes[0].bytes.begin(), plan->writes[0].bytes.end(),
            expected.begin() + static_cast<std::ptrdiff_t>(entry.Start()));
  Import(csv, true);
  ExpectWritersDisabled("checking the file");
  // The preview comes back to the event thread, and Apply starts the write.
  Session().work().WaitIdle();
  ASSERT_EQ(csv_->previews.size(), 1u);
  EXPECT_EQ(FileBytes(WorkingCopy()), expected);
  EXPECT_TRUE(std::equal(Session().players()->Image().begin(), Session().players()->Image().end(),
                         expected.begin(), expected.end()));
  EXPECT_TRUE(Session().players()->IsChanged(plan->writes[0].position));

  Get<QAction>("undoAction")->trigger();
  ExpectWritersDisabled("undoing");
  EXPECT_FALSE(Get<QAction>("undoAction")->isEnabled());
  EXPECT_FALSE(Get<QAction>("redoAction")->isEnabled());
  Session().work().WaitIdle();
  EXPECT_EQ(FileBytes(WorkingCopy()), original);
  Get<QAction>("redoAction")->trigger();
  Session().work().WaitIdle();
  EXPECT_EQ(FileBytes(WorkingCopy()), expected);

  // Revert of the changed player, selected in the table.
  const std::size_t changed = plan->writes[0].position;
  ClickRow(static_cast<int>(changed));
  Session().work().WaitIdle();
  Get<QAction>("revertSelectionAction")->trigger();
  Session().work().WaitIdle();
  EXPECT_EQ(FileBytes(WorkingCopy()), original);
  EXPECT_FALSE(Session().players()->IsChanged(changed));

  // The export, written on another thread.
  Get<QAction>("exportCsvAction")->trigger();
  Session().work().WaitIdle();
  std::string text;
  for (const std::string& line : ExportedLines()) text += line + "\n";
  const models::Bytes written = FileBytes(path + ".csv");
  EXPECT_EQ(std::string(written.begin(), written.end()), text);
  EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(LongWorkTest, TheWorkBarShowsWhatRunsAndCancelsIt) {
  OpenGenerated(20);
  Session().work().WaitIdle();
  auto* bar = Get<QWidget>("workBar");
  Gate gate;
  bool finished = false;
  Session().work().Run(
      QStringLiteral("Checking"), true, [&gate](ui::WorkProgress& p) { gate.Wait(p); },
      [&finished] { finished = true; });
  // Not at once: short work never flashes a bar.
  RunEventsFor(100);
  EXPECT_FALSE(bar->isVisible());
  RunEventsFor(400);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(Get<QLabel>("workLabel")->text(), QStringLiteral("Checking"));
  auto* cancel = Get<QToolButton>("workCancel");
  EXPECT_TRUE(cancel->isVisible());
  EXPECT_EQ(cancel->text(), QStringLiteral("Annulla"));
  cancel->click();
  RunEventsFor(50);
  EXPECT_TRUE(gate.sawCancel);
  gate.open = true;
  Session().work().WaitIdle();
  EXPECT_TRUE(finished);
  RunEventsFor(60);
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(LongWorkTest, TheFormCannotSaveWhileWorkRuns) {
  OpenGenerated(20);
  Session().work().WaitIdle();
  ClickRow(2);
  Session().work().WaitIdle();
  auto* save = Get<QPushButton>("saveButton");
  ASSERT_TRUE(save->isEnabled());
  Gate gate;
  Session().work().Run(
      QStringLiteral("Checking"), false, [&gate](ui::WorkProgress& p) { gate.Wait(p); }, nullptr);
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(save->toolTip().isEmpty());
  EXPECT_FALSE(Get<QAction>("openFileAction")->isEnabled());
  gate.open = true;
  Session().work().WaitIdle();
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(Get<QAction>("openFileAction")->isEnabled());
}

TEST_F(LongWorkTest, ALargeListIsSortedOnAnotherThreadAndKeepsItsRowsMeanwhile) {
  OpenGenerated(30);
  Session().work().WaitIdle();
  const std::vector<std::string> fileOrder = ListedNames();
  auto* table = Get<QTableView>("playerList");
  // Full name, the first column.
  table->sortByColumn(0, Qt::AscendingOrder);
  EXPECT_TRUE(Session().work().Busy());
  EXPECT_EQ(ListedNames(), fileOrder);
  Session().work().WaitIdle();
  std::vector<std::string> sorted = ListedNames();
  EXPECT_NE(sorted, fileOrder);
  // The same order as the event thread gives a small list.
  ui::LongWork::OffThreadFrom() = 1000000;
  table->sortByColumn(0, Qt::DescendingOrder);
  table->sortByColumn(0, Qt::AscendingOrder);
  EXPECT_FALSE(Session().work().Busy());
  EXPECT_EQ(ListedNames(), sorted);
}

TEST_F(LongWorkTest, TheFirstSearchOfALargeListPreparesItsNamesOnAnotherThread) {
  OpenGenerated(30);
  Session().work().WaitIdle();
  const std::string surname = Session().players()->PlayerAt(7).SurName;
  auto* search = Get<QLineEdit>("searchEntry");
  search->setText(QString::fromStdString(surname));
  EXPECT_TRUE(Session().work().Busy());
  Session().work().WaitIdle();
  const std::vector<std::string> found = ListedNames();
  ASSERT_FALSE(found.empty());
  EXPECT_NE(std::find(found.begin(), found.end(), Session().players()->PlayerAt(7).FullName),
            found.end());
  // The index is kept: the next keystroke needs no work.
  search->setText(QString::fromStdString(surname).chopped(1));
  EXPECT_FALSE(Session().work().Busy());
  EXPECT_GE(ListedNames().size(), found.size());
}

}  // namespace
}  // namespace uitest
