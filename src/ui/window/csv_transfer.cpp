#include "ui/window/csv_transfer.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>

#include <string>
#include <utility>

#include "csv/csv_import.h"
#include "csv/csv_listed.h"
#include "sheets/workbook_import.h"
#include "sys/files.h"
#include "ui/dialogs/csv_dialogs.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/import_dialog.h"
#include "ui/form/widgets.h"
#include "ui/text/counts.h"
#include "ui/text/messages.h"
#include "ui/window/editor_session.h"
#include "ui/window/long_work.h"

namespace ui {

namespace {

// How long a status message stays.
constexpr int kStatusMs = 15000;

QString FolderOf(const EditorSession& session) {
  return QFileInfo(ToQString(session.currentFilename())).absolutePath();
}

QString FileNameOf(const std::string& path) {
  return QFileInfo(ToQString(path)).fileName();
}

// What planning an import brings back from its thread.
struct PlannedImport {
  // After the work function returns, one of the two is set: readError when the file could not be
  // read, otherwise plan, which itself holds a plan or an error. The finish function relies on
  // this when it dereferences plan.
  std::optional<functions::Error> readError;
  std::optional<functions::Result<functions::ImportPlan>> plan;
};

// Shows the plan in the preview and, when the user applies it, writes it as one step.
void PreviewAndApply(QWidget* window, EditorSession& session, const QString& name,
                     functions::ImportPlan plan) {
  {
    // The block ends the dialog's life before plan.writes is moved away below.
    ImportPreviewDialog preview(*session.players(), plan, name, window);
    if (!CurrentCsvDialogs().Run(preview)) {
      ShowStatus(window, LabelText("import_not_applied"));
      return;
    }
  }
  // Both counts are taken now because the plan's writes are moved into the session, while the
  // message is built after the write.
  const std::size_t players = plan.writes.size();
  const std::size_t refused = plan.refusedRows;
  QPointer<QWidget> guard(window);
  session.WriteStepInBackground(
      StepName{"step_import", {}, ToStdString(name), {}, 0, {}}, std::move(plan.writes),
      [guard, name, players, refused](functions::Status error) {
        if (!guard) return;
        if (error) {
          CurrentDialogs().ShowError(guard,
                                     LabelText("import_write_error").arg(ShownMessage(*error)));
          return;
        }
        QString done = PluralText("import_done", players, {name, CountNumber(players)});
        if (refused > 0) done += CountText("import_done_refused", refused);
        ShowStatus(guard, done);
      });
}

}  // namespace

void ShowStatus(QWidget* window, const QString& text) {
  // A null window or one of another type casts to null, and the text is dropped.
  if (auto* main = qobject_cast<QMainWindow*>(window))
    main->statusBar()->showMessage(text, kStatusMs);
}

void ImportCsv(QWidget* window, EditorSession& session,
               const std::function<bool()>& settleUnsaved) {
  if (!session.ListIsCurrent()) return;
  const OpenFileAnswer answer = CurrentCsvDialogs().AskCsvToImport(window, FolderOf(session));
  if (answer.error) {
    CurrentDialogs().ShowError(window, ShownMessage(*answer.error));
    return;
  }
  if (!answer.path || answer.path->empty()) return;
  // The file may change the open player: its unsaved edits are settled before the plan is made
  // from the records as they stand.
  if (settleUnsaved && !settleUnsaved()) return;
  if (session.work().Busy()) return;
  const std::string path = *answer.path;
  const QString name = FileNameOf(path);
  // Read and checked on another thread, which only reads the players; Cancel stops it there.
  auto planned = std::make_shared<PlannedImport>();
  const functions::PlayerDatabase* players = session.players();
  QPointer<QWidget> guard(window);
  session.work().Run(
      LabelText("import_progress").arg(name), true,
      [planned, players, path](WorkProgress& progress) {
        functions::Result<models::Bytes> bytes = functions::ReadWholeFile(path);
        if (!bytes) {
          planned->readError = bytes.error();
          return;
        }
        // A CSV file or a workbook, told apart by what the file holds.
        planned->plan = golvara::sheets::PlanImport(
            *players, *bytes, [&progress](std::uint64_t done, std::uint64_t total) {
              return progress.Report(done, total);
            });
      },
      [guard, &session, planned, name] {
        if (!guard) return;
        if (planned->readError) {
          CurrentDialogs().ShowError(
              guard, LabelText("import_read_error").arg(name, ShownMessage(*planned->readError)));
          return;
        }
        functions::Result<functions::ImportPlan>& plan = *planned->plan;
        if (!plan) {
          if (functions::IsCancelled(plan.error())) {
            ShowStatus(guard, LabelText("import_cancelled"));
          } else {
            CurrentDialogs().ShowError(
                guard, LabelText("import_read_error").arg(name, ShownMessage(plan.error())));
          }
          return;
        }
        PreviewAndApply(guard, session, name, std::move(*plan));
      },
      !IsLarge(players->Count()));
}

void ExportListedCsv(QWidget* window, EditorSession& session,
                     const std::vector<std::uint32_t>& positions,
                     const std::function<void(const std::string&)>& saved) {
  if (!session.ListIsCurrent()) return;
  const QFileInfo database(ToQString(session.currentFilename()));
  const QString suggested =
      database.absoluteDir().filePath(database.completeBaseName() + QStringLiteral("_listed.csv"));
  const OpenFileAnswer answer = CurrentCsvDialogs().AskCsvTarget(window, suggested);
  if (answer.error) {
    CurrentDialogs().ShowError(window, ShownMessage(*answer.error));
    return;
  }
  if (!answer.path || answer.path->empty()) return;
  if (session.work().Busy()) return;
  const std::string path = *answer.path;
  auto error = std::make_shared<functions::Status>();
  const functions::PlayerDatabase* players = session.players();
  QPointer<QWidget> guard(window);
  const std::size_t count = positions.size();
  session.work().Run(
      LabelText("work_exporting").arg(FileNameOf(path)), false,
      [players, positions, path, error](WorkProgress&) {
        *error = functions::ExportCsvOf(*players, positions, path);
      },
      [guard, error, count, path, saved] {
        if (!guard) return;
        if (*error) {
          CurrentDialogs().ShowError(guard, ShownMessage(**error));
          return;
        }
        ShowStatus(guard, PluralText("listed_saved", count, {CountNumber(count), ToQString(path)}));
        if (saved) saved(path);
      },
      !IsLarge(count));
}

}  // namespace ui
