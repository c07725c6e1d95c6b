// The editor's CSV import: the preview, what Apply writes, cancelling at the preview and
// during the check, files that cannot be imported; and the export of the listed players.

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "csv/csv_import.h"
#include "csv_fixture.h"
#include "ui/table/player_table_model.h"
#include "ui/text/step_names.h"
#include "ui/window/long_work.h"

namespace uitest {
namespace {

// `line` with its `fromEnd`-th field from the end (1: the last) set to `value`; the last
// sixteen fields of an exported line (Speed to RightFreeKick) hold no comma.
std::string SetTail(const std::string& line, int fromEnd, const std::string& value) {
  // `end` starts at the end of the line and steps back one comma per field, until it stands just
  // behind the wanted one. For "a,b,c" and fromEnd 2 it moves from 5 to 3, `start` becomes 2, and
  // the result is "a," + value + ",c".
  std::size_t end = line.size();
  for (int i = 1; i < fromEnd; ++i) end = line.rfind(',', end - 1);
  // For the first field of a line no comma is found: rfind returns npos, and adding 1 wraps it to
  // 0, the start of the line.
  const std::size_t start = line.rfind(',', end - 1) + 1;
  return line.substr(0, start) + value + line.substr(end);
}

std::string Tail(const std::string& line, int fromEnd) {
  // The same walk as in SetTail, so that a number means the same field in both: "a,b,c" with 2
  // gives "b".
  std::size_t end = line.size();
  for (int i = 1; i < fromEnd; ++i) end = line.rfind(',', end - 1);
  const std::size_t start = line.rfind(',', end - 1) + 1;
  return line.substr(start, end - start);
}

// Counted in a line as exported. EditedCsv adds 1 to both positions, because its extra column
// comes last and pushes the others one further from the end.
constexpr int kSpeed = 16;
constexpr int kRightFreeKick = 1;

// A rating other than `cell`'s, still 0 to 99.
std::string OtherRating(const std::string& cell) {
  // The remainder keeps the result in range and different from the cell: 50 becomes 51, and 99
  // becomes 0 rather than a refused 100.
  return std::to_string((std::stoi(cell) + 1) % 100);
}

// Builds the file an import should leave behind: `image` is the function's own copy, and the bytes
// of a planned write are laid over the record at its start. Nothing is inserted, so the length
// stays the same.
models::Bytes Applied(models::Bytes image, const functions::PlayerDatabase& database,
                      const functions::ImportPlan& plan) {
  for (const functions::RecordWrite& w : plan.writes) {
    std::copy(w.bytes.begin(), w.bytes.end(),
              image.begin() + static_cast<std::ptrdiff_t>(database.Entry(w.position).Start()));
  }
  return image;
}

QString Status(QMainWindow* window) {
  return window->statusBar()->currentMessage();
}

class ImportTest : public CsvTest {
 public:
  // The export with two changed ratings (players 3 and 5), a refused one (player 8) and a
  // column the export does not have.
  std::string EditedCsv() {
    std::vector<std::string> lines = ExportedLines();
    lines[0] += ",Notes";
    for (std::size_t i = 1; i < lines.size(); ++i) lines[i] += ",x";
    lines[4] = SetTail(lines[4], kRightFreeKick + 1, OtherRating(Tail(lines[4], 2)));
    lines[6] = SetTail(lines[6], kSpeed + 1, OtherRating(Tail(lines[6], kSpeed + 1)));
    lines[9] = SetTail(lines[9], kSpeed + 1, "120");
    return WriteCsvFile("edited.csv", lines, "\r\n");
  }
};

// The test plans the same file itself and applies the plan to a copy of the bytes. The import
// through the window must then give that very image, so the preview, the write, undo and redo are
// measured against one expectation.
TEST_F(ImportTest, ApplyWritesExactlyThePlannedBytesInOneWrite) {
  OpenGenerated(40);
  const std::string csv = EditedCsv();
  const functions::PlayerDatabase& db = *Session().players();
  const std::vector<models::Player> before = LoadedPlayers();
  auto plan = functions::PlanCsvImport(db, FileBytes(csv));
  ASSERT_TRUE(plan) << plan.error().message;
  ASSERT_EQ(plan->writes.size(), 2u);
  const models::Bytes original = FileBytes(WorkingCopy());
  const models::Bytes expected = Applied(original, db, *plan);
  // Kept as a number, since the import changes the database. An increase of exactly 1 later shows
  // that both records went in with a single write.
  const std::uint64_t revision = db.Revision();

  Import(csv, true);

  ASSERT_EQ(csv_->previews.size(), 1u);
  const Preview& shown = csv_->previews[0];
  EXPECT_EQ(csv_->importDirectories, std::vector<QString>{dir_.path()});
  EXPECT_EQ(shown.title, QStringLiteral("Importa edited.csv: anteprima"));
  EXPECT_EQ(shown.changes.size(), 2u);
  for (const std::string& line : shown.changes) {
    EXPECT_NE(line.find(" → "), std::string::npos) << line;
  }
  EXPECT_NE(shown.changes[0].find(before[3].FullName + " (" + before[3].Id + ") · Punizione DX: "),
            std::string::npos)
      << shown.changes[0];
  EXPECT_NE(shown.changes[1].find(before[5].FullName + " (" + before[5].Id + ") · Velocità: "),
            std::string::npos)
      << shown.changes[1];
  // The refused row has two numbers: it is the 9th player row, but the 10th line of the file,
  // because the heading takes the first.
  ASSERT_EQ(shown.refusals.size(), 1u);
  // Wholly in the interface language: the column under its caption, the rule translated.
  EXPECT_EQ(shown.refusals[0],
            "Riga 9 (linea 10): Velocità \"120\": deve essere un numero intero tra 0 e 99");
  ASSERT_EQ(shown.warnings.size(), 1u);
  EXPECT_EQ(shown.warnings[0],
            "La colonna \"Notes\" non è una delle colonne dell'esportazione; viene ignorata");
  EXPECT_TRUE(shown.summary.startsWith(QStringLiteral("40 righe lette: cambiano 2 giocatori")))
      << shown.summary.toStdString();
  EXPECT_TRUE(shown.applyEnabled);
  EXPECT_EQ(shown.applyText, QStringLiteral("Applica"));
  EXPECT_EQ(shown.cancelText, QStringLiteral("Annulla"));

  EXPECT_EQ(FileBytes(WorkingCopy()), expected);
  EXPECT_EQ(Session().players()->Revision(), revision + 1);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_TRUE(Status(window_.get()).startsWith(QStringLiteral("Importato edited.csv: 2 giocatori")))
      << Status(window_.get()).toStdString();
  // The table shows the new values.
  const std::vector<models::Player> after = LoadedPlayers();
  EXPECT_EQ(after[5].Speed, std::stoi(OtherRating(std::to_string(before[5].Speed))));
  // The refused 120 leaves its player as it was, although other rows of the same file are applied.
  EXPECT_TRUE(testgen::DiffPlayers(before[8], after[8]).empty());

  // One step of the history, which undo takes back byte for byte and redo makes again.
  ASSERT_EQ(Session().history().Steps().size(), 1u);
  EXPECT_EQ(ui::StepText(Session().history().Steps()[0].name),
            QStringLiteral("Importazione edited.csv, 2 giocatori"));
  EXPECT_TRUE(Session().players()->IsChanged(5));
  Get<QAction>("undoAction")->trigger();
  Flush();
  EXPECT_EQ(FileBytes(WorkingCopy()), original);
  EXPECT_FALSE(Session().players()->IsChanged(5));
  Get<QAction>("redoAction")->trigger();
  Flush();
  EXPECT_EQ(FileBytes(WorkingCopy()), expected);
}

TEST_F(ImportTest, NothingIsWrittenWhenTheUserCancelsThePreviewOrTheCheck) {
  OpenGenerated(40);
  const std::string csv = EditedCsv();
  const models::Bytes original = FileBytes(WorkingCopy());
  const std::uint64_t revision = Session().players()->Revision();

  Import(csv, false);
  ASSERT_EQ(csv_->previews.size(), 1u);
  EXPECT_EQ(Status(window_.get()),
            QStringLiteral("Importazione non applicata; nulla è stato scritto."));

  // Cancel pressed while the file is checked, on another thread as with a large database: no
  // preview at all.
  int started = 0;
  // Cancelling from the observer, at the moment the work starts, makes the outcome certain; a
  // cancel sent from outside could come after a check of 40 players has already ended.
  ui::LongWork::StartObserver() = [&started](ui::WorkProgress& progress) {
    ++started;
    progress.Cancel();
  };
  // A threshold of 0 sends even this small file to the other thread. The old value is kept,
  // because the setting outlives the test and has to be put back.
  const std::size_t from = std::exchange(ui::LongWork::OffThreadFrom(), 0);
  Import(csv, true);
  // The check may still be running when Import returns. Waiting here keeps the resets below and
  // the status text from racing with it.
  Session().work().WaitIdle();
  ui::LongWork::OffThreadFrom() = from;
  // The observer holds a reference to the local `started`, so it must be gone before this function
  // returns.
  ui::LongWork::StartObserver() = nullptr;
  EXPECT_EQ(started, 1);
  EXPECT_EQ(csv_->previews.size(), 1u);
  EXPECT_EQ(Status(window_.get()),
            QStringLiteral("Importazione annullata; nulla è stato scritto."));

  EXPECT_EQ(FileBytes(WorkingCopy()), original);
  EXPECT_EQ(Session().players()->Revision(), revision);
  EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(ImportTest, UnsavedEditsOfTheOpenPlayerAreSettledBeforeTheFileIsChecked) {
  OpenGenerated(40);
  const std::string csv = EditedCsv();
  ClickRow(0);
  Get<QLineEdit>("numberEntry")->setText(QStringLiteral("201"));
  const models::Bytes original = FileBytes(WorkingCopy());

  dialogs_->unsavedAnswers = {ui::UnsavedAnswer::kCancel};
  Import(csv, true);
  EXPECT_EQ(dialogs_->unsavedAsked, 1);
  EXPECT_TRUE(csv_->previews.empty());
  EXPECT_EQ(FileBytes(WorkingCopy()), original);

  // Saved first, then the import is planned on the saved record: the file's Number of that
  // player is a change back now.
  dialogs_->unsavedAnswers = {ui::UnsavedAnswer::kSave};
  // The import cancelled above did not reach its preview, so the answer meant for it is thrown
  // away before the next one.
  csv_->runAnswers.clear();
  Import(csv, true);
  EXPECT_EQ(dialogs_->unsavedAsked, 2);
  ASSERT_EQ(csv_->previews.size(), 1u);
  // EditedCsv was exported before 201 was typed, so once 201 is saved the file differs in three
  // players: the two edited ratings and this Number. The player at position 0 comes first in the
  // list of changes.
  EXPECT_EQ(csv_->previews[0].changes.size(), 3u);
  EXPECT_NE(csv_->previews[0].changes[0].find(": 201 → "), std::string::npos)
      << csv_->previews[0].changes[0];
  EXPECT_EQ(Session().history().Steps().size(), 2u);
}

// The three files fail for different reasons, yet the user gets one error that begins with the
// file's name, and no preview. The willing answer passed to Import shows that the refusal does not
// depend on the user.
TEST_F(ImportTest, AFileThatCannotBeImportedIsReportedAndWritesNothing) {
  OpenGenerated(10);
  const models::Bytes original = FileBytes(WorkingCopy());
  struct Case {
    const char* what;
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {"missing file", Path("absent.csv"), "Impossibile importare absent.csv: "},
      {"no Id column", WriteCsvFile("noid.csv", {"Number,Speed", "5,50"}),
       "Impossibile importare noid.csv: "},
      {"empty file", WriteCsvFile("empty.csv", {}), "Impossibile importare empty.csv: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Import(c.path, true);
    const auto shown = TakeDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kError);
    EXPECT_TRUE(shown[0].message.startsWith(QString::fromUtf8(c.message)))
        << shown[0].message.toStdString();
    csv_->runAnswers.clear();
  }
  EXPECT_TRUE(csv_->previews.empty());
  EXPECT_EQ(FileBytes(WorkingCopy()), original);
}

// An export read back unchanged still opens the preview, so that the user sees what was read, but
// with Apply off: there is no value to write.
TEST_F(ImportTest, AnUnchangedFileOffersNothingToApplyInEnglish) {
  ChooseLanguage("EN");
  OpenGenerated(12);
  const models::Bytes original = FileBytes(WorkingCopy());
  Import(WriteCsvFile("same.csv", ExportedLines()), true);
  ASSERT_EQ(csv_->previews.size(), 1u);
  const Preview& shown = csv_->previews[0];
  EXPECT_EQ(shown.title, QStringLiteral("Import same.csv: preview"));
  EXPECT_EQ(shown.summary,
            QStringLiteral("12 rows read: 0 players change (0 values), 0 rows refused and not "
                           "applied. Rows matched to players by list order."));
  EXPECT_TRUE(shown.changes.empty());
  EXPECT_FALSE(shown.applyEnabled);
  EXPECT_EQ(shown.applyText, QStringLiteral("Apply"));
  EXPECT_EQ(shown.cancelText, QStringLiteral("Cancel"));
  EXPECT_EQ(FileBytes(WorkingCopy()), original);
}

// What a spreadsheet did to the file is told in the interface's language: a file saved in
// Windows-1252, and an Id it turned into a number in a sheet it sorted.
TEST_F(ImportTest, TheSpreadsheetsChangesAreExplainedInItalian) {
  OpenGenerated(10);
  std::vector<std::string> lines = ExportedLines();
  std::vector<std::string> sorted = {lines[0] + ",Note", lines[3] + ",caff\xE8", lines[2] + ",x"};
  sorted[1] = "1.00E+05" + sorted[1].substr(sorted[1].find(','));
  Import(WriteCsvFile("sorted.csv", sorted), false);
  ASSERT_EQ(csv_->previews.size(), 1u);
  const Preview& shown = csv_->previews[0];
  const auto holds = [](const std::vector<std::string>& texts, const char* text) {
    return std::any_of(texts.begin(), texts.end(), [text](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  };
  EXPECT_TRUE(
      holds(shown.warnings, "Il file non è UTF-8 valido, quindi è stato letto come Windows-1252"))
      << testing::PrintToString(shown.warnings);
  ASSERT_EQ(shown.refusals.size(), 1u);
  EXPECT_NE(shown.refusals[0].find("1.00E+05"), std::string::npos) << shown.refusals[0];
  EXPECT_NE(shown.refusals[0].find("il foglio di calcolo potrebbe aver cambiato questo ID; apri "
                                   "la colonna Id come testo, oppure usa la cartella di lavoro "
                                   ".xlsx"),
            std::string::npos)
      << shown.refusals[0];
}

class ListedExportTest : public CsvTest {
 public:
  ui::PlayerTableModel* Model() const {
    return qobject_cast<ui::PlayerTableModel*>(Get<QTableView>("playerList")->model());
  }
};

TEST_F(ListedExportTest, SaveCsvAsksBeforeReplacingAnExportEditedSince) {
  OpenGenerated(5);
  const std::string csv = path_ + ".csv";
  Click(Get<QPushButton>("downloadButton"));
  Click(Get<QPushButton>("downloadButton"));  // its own export: replaced unasked
  EXPECT_TRUE(csv_->replaceAsked.empty());
  const models::Bytes exported = FileBytes(csv);
  ASSERT_FALSE(exported.empty());
  // This overwrites the export itself, as csv names the same file, and plays the part of a user
  // who edited it. From here on a click must ask first.
  const models::Bytes edited = FileBytes(WriteCsvFile("players.fdi.csv", {"Id,Speed", "1234,99"}));

  struct Case {
    const char* name;
    ui::CsvReplaceAnswer answer;
    std::optional<std::string> saveAs;
    bool replaced;
  };
  // The order matters: "replace" comes last because it destroys the edited file, which the cases
  // before it expect to find untouched.
  const Case cases[] = {
      {"cancel", ui::CsvReplaceAnswer::kCancel, std::nullopt, false},
      {"save elsewhere", ui::CsvReplaceAnswer::kSaveAs, Path("elsewhere.csv"), false},
      {"save as, then no file chosen", ui::CsvReplaceAnswer::kSaveAs, std::nullopt, false},
      {"replace", ui::CsvReplaceAnswer::kReplace, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    csv_->replaceAsked.clear();
    csv_->replaceAnswers = {c.answer};
    // A target is queued just for the case that names one. Without it the file choice gives no
    // file, as if the user had closed it, and nothing may be written.
    if (c.saveAs) csv_->targetAnswers = {ui::OpenFileAnswer{*c.saveAs, std::nullopt}};
    Click(Get<QPushButton>("downloadButton"));
    ASSERT_EQ(csv_->replaceAsked.size(), 1u);
    EXPECT_EQ(csv_->replaceAsked[0].toStdString(), csv);
    EXPECT_EQ(FileBytes(csv), c.replaced ? exported : edited);
    if (c.saveAs) {
      EXPECT_EQ(FileBytes(*c.saveAs), exported);
    }
  }
  EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(ListedExportTest, WritesTheFilteredSortedRowsInTheirOrder) {
  OpenGenerated(60);
  Get<QLineEdit>("searchEntry")->setText(QStringLiteral("a"));
  Get<QTableView>("playerList")->sortByColumn(0, Qt::DescendingOrder);
  Flush();
  const std::vector<std::uint32_t> shown = Model()->filteredPlayers();
  // These three guard the test itself: the search must keep several players, drop some, and the
  // sort must move them. Otherwise an export that ignored the filter or the order would pass as
  // well.
  ASSERT_GT(shown.size(), 1u);
  ASSERT_LT(shown.size(), 60u);
  ASSERT_FALSE(std::is_sorted(shown.begin(), shown.end()));
  std::vector<models::Player> expected;
  std::vector<std::string> names;
  for (const std::uint32_t position : shown) {
    expected.push_back(Session().players()->PlayerAt(position));
    names.push_back(expected.back().FullName);
  }
  EXPECT_EQ(names, ListedNames());

  const std::string target = Path("listed.csv");
  csv_->targetAnswers.push_back({target, std::nullopt});
  Click(Get<QAbstractButton>("listedCsvButton"));

  EXPECT_EQ(csv_->suggestedTargets,
            std::vector<QString>{dir_.path() + QStringLiteral("/players_listed.csv")});
  // The export must equal the text made from these players in this order, so a missing row, a
  // swapped pair or another format fails alike.
  const std::string text = functions::CsvText(expected);
  EXPECT_EQ(FileBytes(target), models::Bytes(text.begin(), text.end()));
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(Status(window_.get()), QStringLiteral("Salvati %1 giocatori in %2")
                                       .arg(shown.size())
                                       .arg(QString::fromStdString(target)));
}

// Both files of the open database are tried as the target: the working copy and the file the user
// chose. Writing text over either would destroy player data, so each attempt ends in one error.
TEST_F(ListedExportTest, RefusesToWriteOverADatabase) {
  OpenGenerated(10);
  const models::Bytes working = FileBytes(WorkingCopy());
  const models::Bytes chosen = FileBytes(path_);
  for (const std::string& target : {WorkingCopy(), path_}) {
    csv_->targetAnswers.push_back({target, std::nullopt});
    Click(Get<QAbstractButton>("listedCsvButton"));
    const auto shown = TakeDialogs();
    ASSERT_EQ(shown.size(), 1u) << target;
    EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kError);
  }
  EXPECT_EQ(FileBytes(WorkingCopy()), working);
  EXPECT_EQ(FileBytes(path_), chosen);
}

}  // namespace
}  // namespace uitest
