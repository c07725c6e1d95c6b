#include "ui/window/patch_commands.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QStringList>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/record_diff.h"
#include "patch/compare.h"
#include "patch/patch_apply.h"
#include "patch/patch_write.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/patch_dialog.h"
#include "ui/form/widgets.h"
#include "ui/text/counts.h"
#include "ui/text/messages.h"
#include "ui/window/csv_transfer.h"
#include "ui/window/editor_commands.h"
#include "ui/window/editor_session.h"
#include "ui/window/long_work.h"

namespace ui {

namespace {

// Patches up to this size (all of them together) are read and planned on the event thread
// when the database is small too.
constexpr qint64 kSmallPatchBytes = qint64{1} << 20;
// The widest the status bar's line about the other database gets: pixels at the usual font
// size, characters where the font is larger, so a short file name is never cut.
constexpr int kComparisonWidth = 360;
constexpr int kComparisonChars = 50;
// About the smallest record, to tell a small database by its file's size before reading it.
constexpr qint64 kBytesPerPlayer = 128;

QString FolderOf(const EditorSession& session) {
  return QFileInfo(ToQString(session.currentFilename())).absolutePath();
}

QString FileNameOf(const std::string& path) {
  return QFileInfo(ToQString(path)).fileName();
}

// What exporting a patch brings back from its thread.
struct ExportedPatch {
  std::optional<functions::Error> error;
  std::size_t players = 0;
};

// What planning patches brings back from its thread.
struct PlannedPatches {
  std::vector<functions::NamedPatch> patches;
  functions::PatchPlan plan;
  // The file that could not be read, and why; nothing is planned then.
  QString unreadable;
  std::optional<functions::Error> readError;
};

// What comparing with another database brings back from its thread.
struct ComparedDatabase {
  std::optional<functions::Error> error;
  std::optional<functions::ChangeMarks> marks;
};

}  // namespace

PatchCommands::PatchCommands(QMainWindow* window, EditorSession& session,
                             std::function<bool()> settleUnsaved)
    : QObject(window),
      window_(window),
      session_(session),
      settleUnsaved_(std::move(settleUnsaved)),
      comparison_(new QWidget),
      comparedWith_(new QLabel),
      backToOriginal_(new QToolButton) {
  setObjectName(QStringLiteral("patchCommands"));
  comparison_->setObjectName(QStringLiteral("comparisonLine"));
  comparedWith_->setObjectName(QStringLiteral("comparedWith"));
  backToOriginal_->setObjectName(QStringLiteral("compareOriginalButton"));
  backToOriginal_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto* row = new QHBoxLayout(comparison_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(comparedWith_);
  row->addWidget(backToOriginal_);
  window_->statusBar()->addPermanentWidget(comparison_);
  comparison_->hide();
  connect(&session_, &EditorSession::loaded, this, &PatchCommands::ShowComparison);
  connect(&session_, &EditorSession::changesFound, this, &PatchCommands::ShowComparison);
  connect(&session_, &EditorSession::recordsWritten, this, &PatchCommands::ShowComparison);
}

void PatchCommands::Connect(EditorCommands& commands) {
  connect(commands.exportPatch, &QAction::triggered, this, &PatchCommands::ExportPatch);
  connect(commands.applyPatch, &QAction::triggered, this, &PatchCommands::ApplyPatch);
  connect(commands.compareOther, &QAction::triggered, this, &PatchCommands::CompareWithOther);
  connect(commands.compareOriginal, &QAction::triggered, this, &PatchCommands::CompareWithOriginal);
  backToOriginal_->setDefaultAction(commands.compareOriginal);
  // In the language the commands were made in.
  ShowComparison();
}

void PatchCommands::ShowComparison() {
  const functions::PlayerDatabase* players = session_.players();
  const functions::ComparisonBase* base = players != nullptr ? players->ComparedWith() : nullptr;
  comparison_->setVisible(base != nullptr);
  if (base == nullptr) return;
  // The list's count line says how many players differ; this says from what.
  QString text = LabelWith("compared_with", {FileNameOf(base->path)});
  if (base->onlyInBase > 0) text += CountText("compared_only", base->onlyInBase);
  comparedWith_->setToolTip(text + QLatin1Char('\n') + ToQString(base->path));
  // A long name is cut in its middle, so the status bar keeps room for its messages.
  const QFontMetrics metrics = comparedWith_->fontMetrics();
  const int room = std::max(kComparisonWidth, kComparisonChars * metrics.averageCharWidth());
  comparedWith_->setText(metrics.elidedText(text, Qt::ElideMiddle, room));
}

void PatchCommands::ExportPatch() {
  if (!session_.ListIsCurrent() || session_.work().Busy()) return;
  const std::string chosen = session_.currentFilename();
  const QFileInfo database(ToQString(chosen));
  const QString suggested =
      database.absoluteDir().filePath(database.completeBaseName() + QStringLiteral(".patch"));
  const OpenFileAnswer answer = CurrentPatchDialogs().AskPatchTarget(window_, suggested);
  if (answer.error) {
    CurrentDialogs().ShowError(window_, ShownMessage(*answer.error));
    return;
  }
  if (!answer.path || answer.path->empty() || session_.work().Busy()) return;
  const std::string path = *answer.path;
  if (functions::Status refused = functions::CheckPatchTarget(path, chosen)) {
    CurrentDialogs().ShowError(window_, LabelText("patch_export_error").arg(MessageText(*refused)));
    return;
  }
  // The chosen file is read and the patch written on another thread, which only reads the
  // players.
  auto exported = std::make_shared<ExportedPatch>();
  const functions::PlayerDatabase* players = session_.players();
  QPointer<QMainWindow> guard(window_);
  session_.work().Run(
      LabelText("patch_export_progress").arg(FileNameOf(path)), false,
      [exported, players, chosen, path](WorkProgress&) {
        auto original = functions::PlayerDatabase::Read(chosen);
        if (!original) {
          exported->error = original.error();
          return;
        }
        if (functions::Status unpaired = functions::CheckListsPair(**original, *players)) {
          exported->error = *unpaired;
          return;
        }
        functions::Result<std::size_t> written =
            functions::WritePatchFile(**original, *players, chosen, path);
        if (!written) {
          exported->error = written.error();
          return;
        }
        exported->players = *written;
      },
      [guard, exported, path] {
        if (!guard) return;
        if (exported->error) {
          CurrentDialogs().ShowError(
              guard, LabelText("patch_export_error").arg(MessageText(*exported->error)));
          return;
        }
        ShowStatus(guard, PluralText("patch_exported", exported->players,
                                     {CountNumber(exported->players), ToQString(path)}));
      },
      !IsLarge(players->Count()));
}

void PatchCommands::ApplyPatch() {
  if (!session_.ListIsCurrent() || session_.work().Busy()) return;
  const PatchFilesAnswer answer =
      CurrentPatchDialogs().AskPatchesToApply(window_, FolderOf(session_));
  if (answer.error) {
    CurrentDialogs().ShowError(window_, ShownMessage(*answer.error));
    return;
  }
  if (answer.paths.empty()) return;
  // The patches may change the open player: its unsaved edits are settled before the plan is
  // made from the records as they stand.
  if (settleUnsaved_ && !settleUnsaved_()) return;
  if (session_.work().Busy()) return;
  const std::vector<std::string> paths = answer.paths;
  QStringList names;
  qint64 bytes = 0;
  for (const std::string& path : paths) {
    names.push_back(FileNameOf(path));
    bytes += QFileInfo(ToQString(path)).size();
  }
  const QString title = names.join(QStringLiteral(", "));
  auto planned = std::make_shared<PlannedPatches>();
  const functions::PlayerDatabase* players = session_.players();
  QPointer<QMainWindow> guard(window_);
  session_.work().Run(
      LabelText("patch_progress").arg(title), false,
      [planned, players, paths](WorkProgress&) {
        for (const std::string& path : paths) {
          functions::Result<functions::Patch> patch = functions::ReadPatchFile(path);
          if (!patch) {
            planned->unreadable = FileNameOf(path);
            planned->readError = patch.error();
            return;
          }
          planned->patches.push_back({ToStdString(FileNameOf(path)), std::move(*patch)});
        }
        planned->plan = functions::PlanPatches(*players, planned->patches);
      },
      [this, guard, planned, title] {
        if (!guard) return;
        if (planned->readError) {
          CurrentDialogs().ShowError(
              guard, LabelText("patch_read_error")
                         .arg(planned->unreadable, MessageText(*planned->readError)));
          return;
        }
        {
          PatchPreviewDialog preview(*session_.players(), planned->patches, planned->plan, title,
                                     guard);
          if (!CurrentPatchDialogs().Run(preview)) {
            ShowStatus(guard, LabelText("patch_not_applied"));
            return;
          }
        }
        const std::size_t changed = planned->plan.writes.size();
        const std::size_t problems = planned->plan.conflicts + planned->plan.refused;
        session_.WriteStepInBackground(
            StepName{"step_patch", {}, ToStdString(title), {}, 0, {}},
            std::move(planned->plan.writes),
            [guard, title, changed, problems](functions::Status error) {
              if (!guard) return;
              if (error) {
                CurrentDialogs().ShowError(guard,
                                           LabelText("patch_write_error").arg(MessageText(*error)));
                return;
              }
              QString done = PluralText("patch_done", changed, {title, CountNumber(changed)});
              if (problems > 0) done += CountText("patch_done_problems", problems);
              ShowStatus(guard, done);
            });
      },
      !IsLarge(players->Count()) && bytes < kSmallPatchBytes);
}

void PatchCommands::CompareWithOther() {
  if (!session_.ListIsCurrent() || session_.work().Busy()) return;
  const OpenFileAnswer answer =
      CurrentPatchDialogs().AskDatabaseToCompare(window_, FolderOf(session_));
  if (answer.error) {
    CurrentDialogs().ShowError(window_, ShownMessage(*answer.error));
    return;
  }
  if (!answer.path || answer.path->empty() || session_.work().Busy()) return;
  const std::string path = *answer.path;
  const QString name = FileNameOf(path);
  auto compared = std::make_shared<ComparedDatabase>();
  const functions::PlayerDatabase* players = session_.players();
  const std::uint64_t serial = session_.documentSerial();
  QPointer<QMainWindow> guard(window_);
  const qint64 size = QFileInfo(ToQString(path)).size();
  const bool small =
      !IsLarge(players->Count()) && !IsLarge(static_cast<std::size_t>(size / kBytesPerPlayer));
  session_.work().Run(
      LabelText("compare_progress").arg(name), true,
      [compared, players, path](WorkProgress& progress) {
        auto other = functions::PlayerDatabase::Read(path);
        if (!other) {
          compared->error = other.error();
          return;
        }
        auto base = functions::PairedBase(
            std::shared_ptr<const functions::PlayerDatabase>(std::move(*other)), *players, path);
        auto marks = players->CompareWithBase(std::move(base),
                                              [&progress](std::uint64_t done, std::uint64_t total) {
                                                return progress.Report(done, total);
                                              });
        if (!marks) {
          compared->error = marks.error();
          return;
        }
        compared->marks = std::move(*marks);
      },
      [this, guard, compared, serial, name] {
        if (!guard) return;
        if (compared->error) {
          if (!functions::IsComparisonCancelled(*compared->error)) {
            CurrentDialogs().ShowError(
                guard, LabelText("compare_read_error").arg(name, MessageText(*compared->error)));
          }
          return;
        }
        session_.InstallChanges(serial, std::move(*compared->marks));
        ShowStatus(guard, LabelWith("compared_done", {name}));
      },
      small);
}

void PatchCommands::CompareWithOriginal() {
  const functions::PlayerDatabase* players = session_.players();
  if (players == nullptr || players->ComparedWith() == nullptr || session_.work().Busy()) return;
  auto marks = std::make_shared<std::optional<functions::Result<functions::ChangeMarks>>>();
  const std::uint64_t serial = session_.documentSerial();
  QPointer<QMainWindow> guard(window_);
  session_.work().Run(
      LabelText("work_comparing"), true,
      [players, marks](WorkProgress& progress) {
        *marks = players->CompareWithOriginal([&progress](std::uint64_t at, std::uint64_t total) {
          return progress.Report(at, total);
        });
      },
      [this, guard, marks, serial] {
        if (!guard) return;
        functions::Result<functions::ChangeMarks>& found = **marks;
        if (!found) {
          // The marks stay those of the other database, which still tell the truth.
          if (!functions::IsComparisonCancelled(found.error())) {
            CurrentDialogs().ShowError(
                guard, LabelText("original_unreadable").arg(ShownMessage(found.error())));
          }
          return;
        }
        session_.InstallChanges(serial, std::move(*found));
        ShowStatus(guard, LabelText("compared_original_done"));
      },
      !IsLarge(players->Count()));
}

}  // namespace ui
