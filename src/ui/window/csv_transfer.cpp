#include "ui/window/csv_transfer.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QStatusBar>

#include <string>
#include <utility>

#include "csv/csv_import.h"
#include "csv/csv_listed.h"
#include "sys/files.h"
#include "ui/dialogs/csv_dialogs.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/import_dialog.h"
#include "ui/form/widgets.h"
#include "ui/text/counts.h"
#include "ui/text/messages.h"
#include "ui/window/editor_session.h"
#include "ui/window/progress_runner.h"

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

// Reads `path` and works out its plan under a progress bar; nothing when the user cancelled
// or the file could not be read or checked (a dialog said why).
std::optional<functions::ImportPlan> PlanImport(QWidget* window, const EditorSession& session,
                                                const std::string& path) {
  const QString name = FileNameOf(path);
  functions::Result<models::Bytes> bytes = functions::ReadWholeFile(path);
  if (!bytes) {
    CurrentDialogs().ShowError(
        window, LabelText("import_read_error").arg(name, ShownMessage(bytes.error())));
    return std::nullopt;
  }
  functions::Result<functions::ImportPlan> plan = [&] {
    ProgressRunner progress(window, LabelText("import_progress").arg(name));
    return functions::PlanCsvImport(*session.players(), *bytes,
                                    [&progress](std::uint64_t done, std::uint64_t total) {
                                      return progress.Report(done, total);
                                    });
  }();
  if (!plan) {
    if (functions::IsCancelled(plan.error())) {
      ShowStatus(window, LabelText("import_cancelled"));
    } else {
      CurrentDialogs().ShowError(
          window, LabelText("import_read_error").arg(name, ShownMessage(plan.error())));
    }
    return std::nullopt;
  }
  return std::move(*plan);
}

}  // namespace

void ShowStatus(QWidget* window, const QString& text) {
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
  std::optional<functions::ImportPlan> plan = PlanImport(window, session, *answer.path);
  if (!plan) return;
  const QString name = FileNameOf(*answer.path);
  {
    ImportPreviewDialog preview(*session.players(), *plan, name, window);
    if (!CurrentCsvDialogs().Run(preview)) {
      ShowStatus(window, LabelText("import_not_applied"));
      return;
    }
  }
  const std::size_t players = plan->writes.size();
  const BusyNotice busy(window, LabelText("import_writing").arg(name), players >= kManyPlayers);
  if (functions::Status error = session.WriteStep(
          StepName{"step_import", {}, ToStdString(name), {}, 0, {}}, std::move(plan->writes))) {
    CurrentDialogs().ShowError(window, LabelText("import_write_error").arg(ShownMessage(*error)));
    return;
  }
  QString done = PluralText("import_done", players, {name, CountNumber(players)});
  if (plan->refusedRows > 0) done += CountText("import_done_refused", plan->refusedRows);
  ShowStatus(window, done);
}

void ExportListedCsv(QWidget* window, EditorSession& session,
                     const std::vector<std::uint32_t>& positions) {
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
  if (functions::Status error =
          functions::ExportCsvOf(*session.players(), positions, *answer.path)) {
    CurrentDialogs().ShowError(window, ShownMessage(*error));
    return;
  }
  ShowStatus(window, PluralText("listed_saved", positions.size(),
                                {CountNumber(positions.size()), ToQString(*answer.path)}));
}

}  // namespace ui
