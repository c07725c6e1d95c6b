// The editor's patch commands: Export changes as patch writes what the tool's `diff --patch`
// prints; Apply patch previews changes, already applied lines, conflicts and refusals, writes
// nothing until Apply, and Apply is one undo step; bad patch files are refused with a message;
// Compare with another database marks what differs from that file until the way back.

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "dialog_answers.h"
#include "form_fixture.h"
#include "format/writer.h"
#include "ui/dialogs/patch_dialog.h"
#include "ui/table/player_table_model.h"
#include "ui/window/long_work.h"

namespace uitest {
namespace {

// What the preview showed when it was run.
struct PatchPreview {
  QString title;
  QString summary;
  std::vector<std::string> changes;
  std::vector<std::string> conflicts;
  std::vector<std::string> refusals;
  std::vector<std::string> warnings;
  bool applyEnabled = false;
};

class FakePatchDialogs final : public ui::PatchDialogs {
 public:
  ui::OpenFileAnswer AskPatchTarget(QWidget*, const QString& suggestedPath) override {
    suggested.push_back(suggestedPath);
    return testui::NextAnswer(targets);
  }
  ui::PatchFilesAnswer AskPatchesToApply(QWidget*, const QString& directory) override {
    directories.push_back(directory);
    if (patches.empty()) return {};
    ui::PatchFilesAnswer answer = patches.front();
    patches.pop_front();
    return answer;
  }
  ui::OpenFileAnswer AskDatabaseToCompare(QWidget*, const QString& directory) override {
    directories.push_back(directory);
    return testui::NextAnswer(databases);
  }
  bool Run(QDialog& dialog) override {
    previews.push_back(Read(dialog));
    const bool accept = !runAnswers.empty() && runAnswers.front();
    if (!runAnswers.empty()) runAnswers.pop_front();
    return accept;
  }

  std::deque<ui::OpenFileAnswer> targets;
  std::deque<ui::PatchFilesAnswer> patches;
  std::deque<ui::OpenFileAnswer> databases;
  std::deque<bool> runAnswers;  // cancel when empty
  std::vector<QString> suggested;
  std::vector<QString> directories;
  std::vector<PatchPreview> previews;

 private:
  static PatchPreview Read(QDialog& dialog) {
    PatchPreview p;
    p.title = dialog.windowTitle();
    p.summary = dialog.findChild<QLabel*>(QStringLiteral("patchSummary"))->text();
    p.changes = testui::ListLines(dialog, "patchChanges");
    p.conflicts = testui::ListLines(dialog, "patchConflicts");
    p.refusals = testui::ListLines(dialog, "patchRefusals");
    p.warnings = testui::ListLines(dialog, "patchWarnings");
    p.applyEnabled =
        dialog.findChild<QPushButton*>(QStringLiteral("patchApplyButton"))->isEnabled();
    return p;
  }
};

// A plain record with its Speed and Stamina set.
testgen::RecordSpec Player(std::uint8_t id, const std::string& surname, std::uint8_t speed = 60,
                           std::uint8_t stamina = 61) {
  testgen::RecordSpec spec = PlainRecord(id, surname, "Gino " + surname);
  spec.skills[0] = speed;
  spec.skills[1] = stamina;
  return spec;
}

std::string AsText(const models::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

class PatchTest : public FormTest {
 public:
  void SetUp() override {
    FormTest::SetUp();
    auto fake = std::make_unique<FakePatchDialogs>();
    patch_ = fake.get();
    ui::SetPatchDialogs(std::move(fake));
  }
  void TearDown() override {
    Session().work().WaitIdle();
    FormTest::TearDown();
    ui::SetPatchDialogs(nullptr);
  }

  // Writes players.fdi of `records` and opens it.
  void OpenPlayers(const std::vector<testgen::RecordSpec>& records) {
    path_ = WriteDatabase("players.fdi", Database(records));
    OpenThroughDialog(path_);
    ASSERT_NE(Session().players(), nullptr);
  }
  // Writes `spec` over the record at `position` as one step of the history.
  void WritePlayer(std::size_t position, const testgen::RecordSpec& spec) {
    ASSERT_FALSE(Session().WriteStep(ui::StepName{"step_bulk", {}, "test", {}, 0, "Speed"},
                                     {{position, testgen::BuildRecord(spec)}}));
  }

  // What the tool prints for `args`, and its exit code.
  struct ToolRun {
    int code = 0;
    std::string out;
    std::string err;
  };
  static ToolRun Tool(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    ToolRun run;
    run.code = cli::RunCli(std::move(args), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  // Writes `text` as a file in the folder and returns its path.
  std::string WriteText(const std::string& name, const std::string& text) const {
    const std::string path = Path(name);
    WriteFile(path, models::Bytes(text.begin(), text.end()));
    return path;
  }

  void Trigger(const char* action) {
    Get<QAction>(action)->trigger();
    Session().work().WaitIdle();
    Flush();
  }
  void ApplyPatches(const std::vector<std::string>& paths, bool apply) {
    patch_->patches.push_back({paths, std::nullopt});
    patch_->runAnswers.push_back(apply);
    Trigger("applyPatchAction");
  }
  QString Status() const { return window_->statusBar()->currentMessage(); }
  std::vector<bool> Marks() const {
    QAbstractItemModel* model = Get<QTableView>("playerList")->model();
    std::vector<bool> marks;
    for (int row = 0; row < model->rowCount(); ++row) {
      marks.push_back(model->index(row, 0).data(ui::PlayerTableModel::ChangedRole).toBool());
    }
    return marks;
  }

  FakePatchDialogs* patch_ = nullptr;
};

std::vector<testgen::RecordSpec> Records() {
  return {Player(1, "Rossi"), Player(2, "Bianchi"), Player(3, "Verdi"), Player(4, "Neri")};
}

TEST_F(PatchTest, TheCommandsAreInTheFileMenuInBothLanguagesAndWaitForAFile) {
  const auto menuTexts = [this] {
    std::vector<std::string> texts;
    for (QAction* action : Get<QMenu>("fileMenu")->actions()) {
      const QString name = action->objectName();
      if (name == QStringLiteral("exportPatchAction") ||
          name == QStringLiteral("applyPatchAction") ||
          name == QStringLiteral("compareOtherAction") ||
          name == QStringLiteral("compareOriginalAction")) {
        texts.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
      }
    }
    return texts;
  };
  EXPECT_EQ(menuTexts(),
            (std::vector<std::string>{"Esporta le modifiche come file di modifiche… (off)",
                                      "Applica un file di modifiche… (off)",
                                      "Confronta con un altro database… (off)",
                                      "Confronta con l'originale (off)"}));
  OpenPlayers(Records());
  ChooseLanguage("EN");
  EXPECT_EQ(menuTexts(), (std::vector<std::string>{"Export changes as patch…", "Apply patch…",
                                                   "Compare with another database…",
                                                   "Compare with the original (off)"}));
}

// --- Export changes as patch -------------------------------------------------------------

struct ExportCase {
  const char* name;
  // Writes the edits into the open database (list positions of Records()).
  void (*edit)(PatchTest&);
  std::size_t players;  // the changed players the status bar counts
};

class ExportTest : public PatchTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportTest, WritesTheBytesOfTheToolsDiffPatch) {
  OpenPlayers(Records());
  GetParam().edit(*this);
  const std::string target = Path("mod.patch");
  patch_->targets.push_back({target, std::nullopt});
  Trigger("exportPatchAction");

  EXPECT_TRUE(TakeDialogs().empty());
  ASSERT_EQ(patch_->suggested.size(), 1u);
  EXPECT_EQ(patch_->suggested[0], QString::fromStdString(Path("players.patch")));
  const ToolRun tool = Tool({"diff", path_, "--patch"});
  ASSERT_EQ(tool.code, 0) << tool.err;
  EXPECT_EQ(AsText(FileBytes(target)), tool.out);
  EXPECT_TRUE(Status().contains(QString::fromStdString(target))) << Status().toStdString();
  EXPECT_TRUE(Status().contains(GetParam().players == 1
                                    ? QStringLiteral("1 giocatore modificato")
                                    : QStringLiteral("%1 giocatori").arg(GetParam().players)))
      << Status().toStdString();
}

void NoEdit(PatchTest&) {}
void OneRating(PatchTest& test) {
  test.WritePlayer(1, Player(2, "Bianchi", 75));
}
void RatingsAndANewSurname(PatchTest& test) {
  test.WritePlayer(0, Player(1, "Rossi", 70, 30));
  testgen::RecordSpec renamed = Player(3, "Verdi");
  renamed.surname = *testgen::EncodeName("Verdo");
  test.WritePlayer(2, renamed);
  test.WritePlayer(3, Player(4, "Neri", 1, 99));
}

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& test) {
  return test.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ExportTest,
    ::testing::Values(ExportCase{"Unedited", NoEdit, 0}, ExportCase{"OneRating", OneRating, 1},
                      ExportCase{"RatingsAndANewSurname", RatingsAndANewSurname, 3}),
    CaseName<ExportCase>);

TEST_F(PatchTest, ExportOfAnAwkwardDatabaseWritesTheToolsBytes) {
  // Repeated Ids, codes no table holds, padded names: quoted values, 0xNN codes and RawData.
  path_ = WriteDatabase("players.fdi", testgen::Generate(testgen::Options::Awkward(11, 120)).bytes);
  OpenThroughDialog(path_);
  const functions::PlayerDatabase& players = *Session().players();
  std::vector<functions::RecordWrite> writes;
  for (std::size_t position = 0; position < players.Count(); position += 7) {
    models::Player player = players.PlayerAt(position);
    player.Speed = (player.Speed + 1) % 100;
    models::Bytes bytes = functions::CreatePlayerBytes(player);
    // A byte no field shows, in every other one.
    if (position % 2 == 0) bytes[bytes.size() - 1] ^= 0x5a;
    writes.push_back({position, std::move(bytes)});
  }
  ASSERT_FALSE(Session().WriteStep(ui::StepName{"step_bulk", {}, "test", {}, 0, "Speed"}, writes));
  patch_->targets.push_back({Path("mod.patch"), std::nullopt});
  Trigger("exportPatchAction");
  EXPECT_TRUE(TakeDialogs().empty());
  const ToolRun tool = Tool({"diff", path_, "--patch"});
  ASSERT_EQ(tool.code, 0) << tool.err;
  EXPECT_NE(tool.out.find(" RawData: "), std::string::npos);
  EXPECT_EQ(AsText(FileBytes(Path("mod.patch"))), tool.out);
}

TEST_F(PatchTest, ExportRefusesToWriteOverADatabase) {
  OpenPlayers(Records());
  WritePlayer(1, Player(2, "Bianchi", 75));
  const std::string other = WriteDatabase("other.fdi", Database(Records()));
  for (const std::string& target : {path_, WorkingCopy(), other}) {
    const models::Bytes before = FileBytes(target);
    patch_->targets.push_back({target, std::nullopt});
    Trigger("exportPatchAction");
    const std::vector<FakeDialogs::Shown> shown = TakeDialogs();
    ASSERT_EQ(shown.size(), 1u) << target;
    EXPECT_TRUE(shown[0].message.startsWith(
        QStringLiteral("Il file di modifiche non è stato scritto: il file di modifiche non viene "
                       "scritto sopra")))
        << shown[0].message.toStdString();
    EXPECT_EQ(FileBytes(target), before) << target;
  }
}

TEST_F(PatchTest, AnExportThatCannotBeWrittenSaysWhyAndLeavesWhatWasThere) {
  OpenPlayers(Records());
  const std::string folder = Path("a folder");
  std::filesystem::create_directory(folder);
  patch_->targets.push_back({folder, std::nullopt});
  Trigger("exportPatchAction");
  const std::vector<FakeDialogs::Shown> shown = TakeDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].message.contains(QStringLiteral("scrittura del file di modifiche")))
      << shown[0].message.toStdString();
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// --- Apply patch -------------------------------------------------------------------------

class ApplyTest : public PatchTest {
 public:
  // A patch made by the tool from players.fdi to a modded copy: Rossi's Speed 60 -> 65,
  // Bianchi's 60 -> 66, Verdi's 60 -> 67; then a line for a player nobody has and one whose
  // value breaks the field's rule, added by hand.
  std::string ModPatch() {
    const std::string modded =
        WriteDatabase("modded.fdi", Database({Player(1, "Rossi", 65), Player(2, "Bianchi", 66),
                                              Player(3, "Verdi", 67), Player(4, "Neri")}));
    ToolRun made = Tool({"diff", path_, modded, "--patch"});
    EXPECT_EQ(made.code, 0) << made.err;
    made.out += "#9 BC0200:10FF Speed: 60 -> 61\n";
    made.out += "#3 BC0200:1004 Stamina: 61 -> 120\n";
    return WriteText("mod.patch", made.out);
  }
  // The working copy before the patch: Bianchi already holds 66, Verdi was changed to 50.
  void EditBeforePatch() {
    WritePlayer(1, Player(2, "Bianchi", 66));
    WritePlayer(2, Player(3, "Verdi", 50));
  }
};

TEST_F(ApplyTest, PreviewListsWhatThePatchDoesAndApplyIsOneUndoStep) {
  OpenPlayers(Records());
  const std::string mod = ModPatch();
  EditBeforePatch();
  // What the tool writes applying the same patch to a copy in the same state.
  std::filesystem::create_directory(Path("tool"));
  std::filesystem::copy_file(path_, Path("tool/players.fdi"));
  std::filesystem::copy_file(WorkingCopy(), Path("tool/players_updated.fdi"));
  const ToolRun tool = Tool({"apply", Path("tool/players.fdi"), mod});
  EXPECT_EQ(tool.code, 2) << tool.err;
  const models::Bytes before = FileBytes(WorkingCopy());
  const std::size_t steps = Session().history().Steps().size();

  ApplyPatches({mod}, true);

  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(patch_->directories, std::vector<QString>{dir_.path()});
  ASSERT_EQ(patch_->previews.size(), 1u);
  const PatchPreview& shown = patch_->previews[0];
  EXPECT_EQ(shown.title, QStringLiteral("Applica mod.patch: anteprima"));
  EXPECT_EQ(shown.summary,
            QStringLiteral("Cambia 1 giocatore (1 modifica da applicare), 1 già applicata, 1 in "
                           "conflitto, 2 rifiutate."));
  EXPECT_EQ(shown.changes, std::vector<std::string>{"Gino Rossi (1001) · Velocità: 60 → 65"});
  ASSERT_EQ(shown.conflicts.size(), 1u);
  EXPECT_EQ(shown.conflicts[0], "#2 BC0200:1003 Speed (riga 9): atteso 60, trovato 50");
  ASSERT_EQ(shown.refusals.size(), 2u);
  EXPECT_NE(shown.refusals[0].find("#9 BC0200:10FF"), std::string::npos) << shown.refusals[0];
  EXPECT_NE(shown.refusals[1].find("#3 BC0200:1004 Stamina"), std::string::npos)
      << shown.refusals[1];
  EXPECT_TRUE(shown.warnings.empty());
  EXPECT_TRUE(shown.applyEnabled);

  // One write, the same bytes as the tool's, one step of the history.
  EXPECT_EQ(FileBytes(WorkingCopy()), FileBytes(Path("tool/players_updated.fdi")));
  ASSERT_EQ(Session().history().Steps().size(), steps + 1);
  EXPECT_EQ(Get<QAction>("undoAction")->text(),
            QStringLiteral("Annulla File di modifiche mod.patch, Rossi"));
  EXPECT_TRUE(Status().startsWith(QStringLiteral("Applicato mod.patch: 1 giocatore modificato.")))
      << Status().toStdString();
  EXPECT_TRUE(Status().contains(QStringLiteral("3 righe erano in conflitto o rifiutate")))
      << Status().toStdString();
  EXPECT_EQ(Marks()[0], true);

  Trigger("undoAction");
  EXPECT_EQ(FileBytes(WorkingCopy()), before);
  Trigger("redoAction");
  EXPECT_EQ(FileBytes(WorkingCopy()), FileBytes(Path("tool/players_updated.fdi")));
}

TEST_F(ApplyTest, CancelAtThePreviewWritesNothing) {
  OpenPlayers(Records());
  const std::string mod = ModPatch();
  const models::Bytes before = FileBytes(WorkingCopy());
  ApplyPatches({mod}, false);
  ASSERT_EQ(patch_->previews.size(), 1u);
  EXPECT_EQ(FileBytes(WorkingCopy()), before);
  EXPECT_TRUE(Session().history().Steps().empty());
  EXPECT_EQ(Status(),
            QStringLiteral("File di modifiche non applicato; non è stato scritto nulla."));
  EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(ApplyTest, TwoPatchesApplyInOrderAndTheSecondMeetsWhatTheFirstLeft) {
  OpenPlayers(Records());
  const std::string first = ModPatch();
  const std::string second = WriteText(
      "second.patch",
      "# golvara patch 1\n#0 BC0200:1001 Speed: 60 -> 70\n#3 BC0200:1004 Speed: 60 -> 71\n");
  ApplyPatches({first, second}, true);
  ASSERT_EQ(patch_->previews.size(), 1u);
  const PatchPreview& shown = patch_->previews[0];
  EXPECT_EQ(shown.title, QStringLiteral("Applica mod.patch, second.patch: anteprima"));
  // Rossi's Speed is 65 once the first patch went in: the second's 60 -> 70 is a conflict.
  ASSERT_EQ(shown.conflicts.size(), 1u);
  EXPECT_EQ(shown.conflicts[0], "#0 BC0200:1001 Speed (riga 2): atteso 60, trovato 65");
  EXPECT_EQ(shown.changes.size(), 4u);
  const std::vector<models::Player> players = LoadedPlayers();
  EXPECT_EQ(players[0].Speed, 65);
  EXPECT_EQ(players[1].Speed, 66);
  EXPECT_EQ(players[2].Speed, 67);
  EXPECT_EQ(players[3].Speed, 71);
  EXPECT_EQ(Session().history().Steps().size(), 1u);
}

TEST_F(ApplyTest, APatchMadeAgainstAnotherDatabaseWarnsAndStillApplies) {
  OpenPlayers(Records());
  const std::string old =
      WriteDatabase("old.fdi", Database({Player(1, "Rossi"), Player(2, "Bianchi"),
                                         Player(3, "Verdi"), Player(4, "Neri", 60, 40)}));
  const std::string oldModded =
      WriteDatabase("old_modded.fdi", Database({Player(1, "Rossi", 90), Player(2, "Bianchi"),
                                                Player(3, "Verdi"), Player(4, "Neri", 60, 40)}));
  const ToolRun made = Tool({"diff", old, oldModded, "--patch"});
  ASSERT_EQ(made.code, 0) << made.err;
  ApplyPatches({WriteText("release.patch", made.out)}, true);
  ASSERT_EQ(patch_->previews.size(), 1u);
  ASSERT_EQ(patch_->previews[0].warnings.size(), 1u);
  EXPECT_TRUE(QString::fromStdString(patch_->previews[0].warnings[0])
                  .startsWith(QStringLiteral("release.patch è stato creato su old.fdi (sha256 ")))
      << patch_->previews[0].warnings[0];
  EXPECT_EQ(LoadedPlayers()[0].Speed, 90);
}

TEST_F(ApplyTest, APatchWithNothingToDoCannotBeApplied) {
  OpenPlayers(Records());
  const std::string mod = ModPatch();
  ApplyPatches({mod}, true);
  ASSERT_EQ(patch_->previews.size(), 1u);
  const models::Bytes after = FileBytes(WorkingCopy());
  // Everything it changes is in already.
  ApplyPatches({mod}, true);
  ASSERT_EQ(patch_->previews.size(), 2u);
  EXPECT_FALSE(patch_->previews[1].applyEnabled);
  EXPECT_TRUE(patch_->previews[1].changes.empty());
  EXPECT_TRUE(patch_->previews[1].summary.contains(QStringLiteral("3 già applicate")))
      << patch_->previews[1].summary.toStdString();
  EXPECT_EQ(FileBytes(WorkingCopy()), after);
  EXPECT_EQ(Session().history().Steps().size(), 1u);
}

struct BadPatch {
  const char* name;
  std::string text;  // the file's bytes; none: no file at all
  bool exists;
  const char* message;  // how the error dialog goes on after "Impossibile applicare NAME: "
};

class BadPatchTest : public ApplyTest, public ::testing::WithParamInterface<BadPatch> {};

TEST_P(BadPatchTest, IsRefusedWithAClearMessageAndNothingIsWritten) {
  OpenPlayers(Records());
  const std::string good = ModPatch();
  const std::string bad = Path("bad.patch");
  if (GetParam().exists) WriteText("bad.patch", GetParam().text);
  const models::Bytes before = FileBytes(WorkingCopy());
  ApplyPatches({good, bad}, true);
  EXPECT_TRUE(patch_->previews.empty());
  const std::vector<FakeDialogs::Shown> shown = TakeDialogs();
  ASSERT_EQ(shown.size(), 1u);
  const std::string expected =
      std::string("Impossibile applicare bad.patch: ") + GetParam().message;
  EXPECT_EQ(shown[0].message.toStdString().substr(0, expected.size()), expected);
  EXPECT_EQ(FileBytes(WorkingCopy()), before);
  EXPECT_TRUE(Session().history().Steps().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadPatchTest,
    ::testing::Values(
        BadPatch{"Missing", "", false, "Errore nella lettura del file di modifiche: apertura di "},
        BadPatch{"NotText", "# golvara patch 1\n#0 BC0200:1001 FullName: \xff -> x\n", true,
                 "la riga 2 non è testo UTF-8; questo non è un file di modifiche"},
        BadPatch{"OtherVersion", "# golvara patch 2\n", true,
                 "il file di modifiche è della versione 2; questo programma legge solo la "
                 "versione 1"},
        BadPatch{"ADatabase", "DMFIv1.0\xbc\x02", true,
                 "la riga 1 non è testo UTF-8; questo non è un file di modifiche"}),
    CaseName<BadPatch>);

// --- Compare with another database ----------------------------------------------------

class CompareTest : public PatchTest {
 public:
  void CompareWith(const std::string& path) {
    patch_->databases.push_back({path, std::nullopt});
    Trigger("compareOtherAction");
  }
  bool LineShown() const { return !Get<QWidget>("comparisonLine")->isHidden(); }
  std::string Line() const { return Get<QLabel>("comparedWith")->text().toStdString(); }
  std::string CountLine() const { return Get<QLabel>("playerCount")->text().toStdString(); }
  QString RowTip(int row) const {
    // The name's cell first gives the whole name, then what marks the row.
    return Get<QTableView>("playerList")
        ->model()
        ->index(row, 0)
        .data(Qt::ToolTipRole)
        .toString()
        .section(QLatin1Char('\n'), -1);
  }
};

TEST_F(CompareTest, MarksWhatDiffersFromTheOtherDatabaseUntilTheWayBack) {
  OpenPlayers(Records());
  WritePlayer(0, Player(1, "Rossi", 70));
  // Another order, Bianchi changed, Verdi gone, Gialli new; Rossi as the working copy has him.
  const std::string release =
      WriteDatabase("release.fdi", Database({Player(4, "Neri"), Player(2, "Bianchi", 80),
                                             Player(1, "Rossi", 70), Player(5, "Gialli")}));
  EXPECT_EQ(Marks(), (std::vector<bool>{true, false, false, false}));
  EXPECT_FALSE(LineShown());
  EXPECT_FALSE(Get<QAction>("compareOriginalAction")->isEnabled());

  CompareWith(release);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(patch_->directories, std::vector<QString>{dir_.path()});
  EXPECT_EQ(Marks(), (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(RowTip(1), QStringLiteral("Diverso da release.fdi"));
  EXPECT_EQ(RowTip(2), QStringLiteral("Assente in release.fdi"));
  EXPECT_EQ(CountLine(), "4 di 4 giocatori, 2 modificati");
  ASSERT_TRUE(LineShown());
  EXPECT_EQ(Line(), "Confronto con release.fdi (1 giocatore solo lì)");
  // The line and its way back follow the language.
  ChooseLanguage("EN");
  EXPECT_EQ(Line(), "Compared with release.fdi (1 player only there)");
  EXPECT_EQ(Get<QToolButton>("compareOriginalButton")->text(),
            QStringLiteral("Compare with the original"));
  ChooseLanguage("IT");
  EXPECT_EQ(Status(), QStringLiteral("I contrassegni ora mostrano cosa è diverso da release.fdi."));
  EXPECT_TRUE(Get<QAction>("compareOriginalAction")->isEnabled());
  // Reverting writes the original, which these marks do not show.
  EXPECT_FALSE(Get<QAction>("revertSelectionAction")->isEnabled());
  ClickRow(1);
  EXPECT_EQ(In<QLabel>("speedLabel")->toolTip(), QStringLiteral("In release.fdi: 80"));
  EXPECT_FALSE(In<QLabel>("staminaLabel")->property("changed").toBool());
  EXPECT_FALSE(In<QPushButton>("revertButton")->isEnabled());

  // Writes are marked against the other database too.
  WritePlayer(1, Player(2, "Bianchi", 80));
  Flush();
  EXPECT_EQ(Marks(), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(CountLine(), "4 di 4 giocatori, 1 modificato");

  Click(Get<QToolButton>("compareOriginalButton"));
  Session().work().WaitIdle();
  Flush();
  EXPECT_EQ(Marks(), (std::vector<bool>{true, true, false, false}));
  EXPECT_FALSE(LineShown());
  EXPECT_EQ(Status(),
            QStringLiteral("I contrassegni mostrano di nuovo cosa è diverso dal file originale."));
  EXPECT_EQ(RowTip(1), QStringLiteral("Modificato rispetto al file originale"));
  EXPECT_FALSE(Get<QAction>("compareOriginalAction")->isEnabled());
  EXPECT_TRUE(Get<QAction>("revertSelectionAction")->isEnabled());
  ClickRow(1);
  EXPECT_EQ(In<QLabel>("speedLabel")->toolTip(), QStringLiteral("Originale: 60"));
  EXPECT_TRUE(In<QPushButton>("revertButton")->isEnabled());
  EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(CompareTest, AFileThatIsNoDatabaseIsRefusedAndTheMarksStay) {
  OpenPlayers(Records());
  WritePlayer(0, Player(1, "Rossi", 70));
  const std::string text = WriteText("notes.fdi", "not a database\n");
  for (const std::string& path : {Path("missing.fdi"), text}) {
    CompareWith(path);
    const std::vector<FakeDialogs::Shown> shown = TakeDialogs();
    ASSERT_EQ(shown.size(), 1u) << path;
    const QString name = QString::fromStdString(std::filesystem::path(path).filename().string());
    EXPECT_TRUE(shown[0].message.startsWith(QStringLiteral("Impossibile confrontare con ") + name +
                                            QStringLiteral(": ")))
        << shown[0].message.toStdString();
    EXPECT_EQ(Marks(), (std::vector<bool>{true, false, false, false}));
    EXPECT_FALSE(LineShown());
  }
}

// --- Off the event thread, as with a million players ------------------------------------

class PatchLongWorkTest : public CompareTest {
 public:
  void SetUp() override {
    CompareTest::SetUp();
    from_ = std::exchange(ui::LongWork::OffThreadFrom(), 0);
  }
  void TearDown() override {
    Session().work().WaitIdle();
    ui::LongWork::OffThreadFrom() = from_;
    CompareTest::TearDown();
  }
  void ExpectWritersDisabled(const char* when) const {
    ASSERT_TRUE(Session().work().Busy()) << when;
    for (const char* name :
         {"openFileAction", "importCsvAction", "bulkEditAction", "exportPatchAction",
          "applyPatchAction", "compareOtherAction", "compareOriginalAction"}) {
      EXPECT_FALSE(Get<QAction>(name)->isEnabled()) << when << ": " << name;
    }
  }
  std::size_t from_ = 0;
};

TEST_F(PatchLongWorkTest, CompareApplyAndExportRunOnAnotherThreadWithTheWritersDisabled) {
  OpenPlayers(Records());
  Session().work().WaitIdle();
  const std::string release =
      WriteDatabase("release.fdi", Database({Player(1, "Rossi"), Player(2, "Bianchi", 77),
                                             Player(3, "Verdi"), Player(4, "Neri")}));
  patch_->databases.push_back({release, std::nullopt});
  Get<QAction>("compareOtherAction")->trigger();
  ExpectWritersDisabled("comparing");
  Session().work().WaitIdle();
  Flush();
  EXPECT_EQ(Marks(), (std::vector<bool>{false, true, false, false}));
  EXPECT_TRUE(LineShown());

  // The write is prepared on another thread, with its marks against the other database.
  const std::string mod =
      WriteText("mod.patch", "# golvara patch 1\n#1 BC0200:1002 Speed: 60 -> 77\n");
  patch_->patches.push_back({{mod}, std::nullopt});
  patch_->runAnswers.push_back(true);
  Get<QAction>("applyPatchAction")->trigger();
  ExpectWritersDisabled("planning the patch");
  Session().work().WaitIdle();
  Flush();
  ASSERT_EQ(patch_->previews.size(), 1u);
  EXPECT_EQ(LoadedPlayers()[1].Speed, 77);
  EXPECT_EQ(Session().history().Steps().size(), 1u);
  EXPECT_EQ(Marks(), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(Line(), "Confronto con release.fdi");

  Get<QAction>("compareOriginalAction")->trigger();
  ExpectWritersDisabled("comparing with the original");
  Session().work().WaitIdle();
  Flush();
  EXPECT_FALSE(LineShown());
  EXPECT_EQ(Marks(), (std::vector<bool>{false, true, false, false}));

  patch_->targets.push_back({Path("out.patch"), std::nullopt});
  Get<QAction>("exportPatchAction")->trigger();
  ExpectWritersDisabled("exporting");
  Session().work().WaitIdle();
  EXPECT_EQ(AsText(FileBytes(Path("out.patch"))), Tool({"diff", path_, "--patch"}).out);
  EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(PatchLongWorkTest, ACancelledComparisonKeepsTheMarksItHad) {
  OpenPlayers(Records());
  Session().work().WaitIdle();
  WritePlayer(0, Player(1, "Rossi", 70));
  const std::string release = WriteDatabase("release.fdi", Database({Player(2, "Bianchi", 80)}));
  ui::LongWork::StartObserver() = [](ui::WorkProgress& progress) { progress.Cancel(); };
  patch_->databases.push_back({release, std::nullopt});
  Get<QAction>("compareOtherAction")->trigger();
  Session().work().WaitIdle();
  ui::LongWork::StartObserver() = nullptr;
  Flush();
  EXPECT_EQ(Marks(), (std::vector<bool>{true, false, false, false}));
  EXPECT_FALSE(LineShown());
  EXPECT_EQ(Session().players()->ComparedWith(), nullptr);
  EXPECT_TRUE(TakeDialogs().empty());
}

}  // namespace
}  // namespace uitest
