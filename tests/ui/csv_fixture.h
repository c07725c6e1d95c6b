#pragma once

// The fixture of the CSV import and listed-export tests: a generated database loaded, CSV
// dialogs that answer from queues, and the preview dialog's lines read as the user sees them.

#include <QAbstractItemModel>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "csv/csv.h"
#include "dialog_answers.h"
#include "ui/dialogs/csv_dialogs.h"
#include "ui_fixture.h"

namespace uitest {

// What the preview showed when it was run.
struct Preview {
  QString title;
  QString summary;
  std::vector<std::string> changes;
  std::vector<std::string> refusals;
  std::vector<std::string> warnings;
  QString applyText;
  QString cancelText;
  bool applyEnabled = false;
};

class FakeCsvDialogs final : public ui::CsvDialogs {
 public:
  ui::OpenFileAnswer AskCsvToImport(QWidget*, const QString& directory) override {
    importDirectories.push_back(directory);
    return testui::NextAnswer(importAnswers);
  }
  ui::OpenFileAnswer AskCsvTarget(QWidget*, const QString& suggestedPath) override {
    suggestedTargets.push_back(suggestedPath);
    return testui::NextAnswer(targetAnswers);
  }
  ui::OpenFileAnswer AskWorkbookTarget(QWidget*, const QString& suggestedPath) override {
    suggestedTargets.push_back(suggestedPath);
    return testui::NextAnswer(targetAnswers);
  }
  ui::CsvReplaceAnswer AskReplaceCsv(QWidget*, const QString& path) override {
    replaceAsked.push_back(path);
    if (replaceAnswers.empty()) return ui::CsvReplaceAnswer::kCancel;
    const ui::CsvReplaceAnswer answer = replaceAnswers.front();
    replaceAnswers.pop_front();
    return answer;
  }
  bool Run(QDialog& dialog) override {
    previews.push_back(Read(dialog));
    if (onRun) onRun(dialog);
    const bool accept = !runAnswers.empty() && runAnswers.front();
    if (!runAnswers.empty()) runAnswers.pop_front();
    return accept;
  }

  std::deque<ui::OpenFileAnswer> importAnswers;
  std::deque<ui::OpenFileAnswer> targetAnswers;
  std::deque<bool> runAnswers;                      // cancel when empty
  std::deque<ui::CsvReplaceAnswer> replaceAnswers;  // cancel when empty
  std::vector<QString> replaceAsked;
  // Optional hook that gets the live dialog, for checks or clicks that the stored Preview cannot
  // cover.
  std::function<void(QDialog&)> onRun;
  std::vector<QString> importDirectories;
  std::vector<QString> suggestedTargets;
  std::vector<Preview> previews;

 private:
  static Preview Read(QDialog& dialog) {
    Preview p;
    p.title = dialog.windowTitle();
    p.summary = dialog.findChild<QLabel*>(QStringLiteral("importSummary"))->text();
    p.changes = testui::ListLines(dialog, "importChanges");
    p.refusals = testui::ListLines(dialog, "importRefusals");
    p.warnings = testui::ListLines(dialog, "importWarnings");
    auto* apply = dialog.findChild<QPushButton*>(QStringLiteral("importApplyButton"));
    p.applyText = apply->text();
    p.applyEnabled = apply->isEnabled();
    p.cancelText = dialog.findChild<QPushButton*>(QStringLiteral("importCancelButton"))->text();
    return p;
  }
};

class CsvTest : public EditorTest {
 public:
  void SetUp() override {
    EditorTest::SetUp();
    auto fake = std::make_unique<FakeCsvDialogs>();
    // The pointer is taken before the move, since afterwards `fake` is null and ownership lies
    // with SetCsvDialogs.
    csv_ = fake.get();
    ui::SetCsvDialogs(std::move(fake));
  }
  void TearDown() override {
    // The base goes down first, so anything it does while closing still finds the fake in place.
    // csv_ is not for use after this.
    EditorTest::TearDown();
    ui::SetCsvDialogs(nullptr);
  }

  // Opens a generated database of `players` players.
  void OpenGenerated(std::size_t players, std::uint64_t seed = 5) {
    path_ =
        WriteDatabase("players.fdi", testgen::Generate({.seed = seed, .players = players}).bytes);
    OpenThroughDialog(path_);
  }
  // Tied to the name "players.fdi" that OpenGenerated writes; change both together.
  std::string WorkingCopy() const { return Path("players_updated.fdi"); }

  // The loaded players' CSV as the export writes it, split into lines (no line ends).
  std::vector<std::string> ExportedLines() const {
    std::string text;
    // The text comes in pieces whose borders need not fall on line ends, so it is joined in full
    // before it is split.
    functions::WriteCsv(Session().players()->Players(), [&text](std::string_view piece) {
      text += piece;
      return functions::Status{};
    });
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text closed by a line feed becomes a line: "a\nb\n" gives "a" and "b", while "a\nb"
    // gives just "a". A carriage return before the line feed would stay in the line.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  // Writes `lines` joined by `lineEnd` as a CSV file and returns its path.
  std::string WriteCsvFile(const std::string& name, const std::vector<std::string>& lines,
                           const std::string& lineEnd = "\n") const {
    std::string text;
    // The last line gets its line end too, so with "\n" the lines from ExportedLines come back as
    // the same text. No lines make an empty file.
    for (const std::string& line : lines) text += line + lineEnd;
    const std::string path = Path(name);
    WriteFile(path, models::Bytes(text.begin(), text.end()));
    return path;
  }

  // Answers the file dialog with `csvPath`, the preview with `apply`, and clicks Import.
  void Import(const std::string& csvPath, bool apply) {
    // Both answers must be queued before the click that uses them. They go to the back, so older
    // ones are served first, and if no preview is run the `apply` answer stays queued for the next
    // one.
    csv_->importAnswers.push_back({csvPath, std::nullopt});
    csv_->runAnswers.push_back(apply);
    Click(Get<QAbstractButton>("importCsvButton"));
  }

  FakeCsvDialogs* csv_ = nullptr;
  std::string path_;
};

}  // namespace uitest
