/*
 * Keeps one window's player database together with the path chosen for it, and routes loading,
 * saving and exporting through that state. A load replaces the database only after the open has
 * succeeded, then announces itself by signals. Saving hands one record to the database, while the
 * CSV export and the folder view work from the chosen path. Failures of loading, export and folder
 * view end in an error dialog over the window; a failed save is returned to the caller instead.
 */
#include "ui/editor_session.h"

#include <QMetaMethod>
#include <QWidget>

#include "core/csv.h"
#include "core/error.h"
#include "core/file_browser.h"
#include "core/load.h"
#include "core/paths.h"
#include "ui/dialogs.h"
#include "ui/widgets.h"

namespace ui {

EditorSession::EditorSession(QWidget* window) : QObject(window) {
  setObjectName(QStringLiteral("editorSession"));
}

EditorSession::~EditorSession() = default;

QWidget* EditorSession::window() const {
  return qobject_cast<QWidget*>(parent());
}

bool EditorSession::ListIsCurrent() const {
  return PlayerCount() > 0 && loadedFilename_ == currentFilename_;
}

void EditorSession::LoadChosenFile(const std::string& path) {
  functions::PlayerDatabase::OpenOutcome outcome = functions::PlayerDatabase::Open(path);
  // An open that reports no error but yields no players counts as a failure too, with its own
  // message.
  if (outcome.error || !outcome.database || outcome.database->empty()) {
    // A failed open keeps the database that was loaded: its paths, title, list and buttons.
    const QString message = ToQString(outcome.error ? outcome.error->message
                                                    : std::string(functions::kNoPlayersMessage));
    CurrentDialogs().ShowError(window(), message);
    emit loadFailed(message);
    return;
  }
  currentFilename_ = path;
  toModifyFilename_ = outcome.toModifyFilename;
  // Forms built for the previous list must not save into whatever comes next.
  ++loadGeneration_;
  // Emitted before the swap, so directly connected slots see the new path while players_ is still
  // the previous database.
  emit fileChosen();
  players_ = std::move(outcome.database);
  ++documentSerial_;
  loadedFilename_ = path;
  functions::LogLine("Bottoni 'Save CSV' e 'Show saved file' abilitati.");
  // The check only picks the log text; the signal is emitted either way.
  if (isSignalConnected(QMetaMethod::fromSignal(&EditorSession::loaded))) {
    functions::LogLine(functions::Format(
        "File caricato con successo. Chiamo refreshPlayerListFunc. Numero giocatori: %d",
        {static_cast<std::int64_t>(players_->Count())}));
  } else {
    functions::LogLine(
        "Attenzione: refreshPlayerListFunc è nil. La lista giocatori potrebbe non aggiornarsi "
        "automaticamente.");
  }
  emit loaded();
}

void EditorSession::ReportOpenFailure(const QString& message) {
  CurrentDialogs().ShowError(window(), message);
  emit loadFailed(message);
}

// An empty status means success, so playerChanged goes out only once the database has accepted the
// record.
functions::Status EditorSession::SavePlayer(std::size_t position, const models::Player& player) {
  if (!players_)
    return functions::Errorf("no player at list position %d",
                             {static_cast<std::int64_t>(position)});
  if (functions::Status error = players_->SavePlayer(position, player)) return error;
  emit playerChanged(position);
  return std::nullopt;
}

void EditorSession::ExportCsv() {
  if (!players_) return;
  // The suffix is appended, not swapped: "team.bin" exports to "team.bin.csv".
  const std::string output = currentFilename_ + ".csv";
  functions::Status error = functions::CheckCsvTarget(output, currentFilename_);
  // Runs only if the target check passed, so a refused target is never exported to.
  if (!error) error = functions::ExportToCsvAndOpen(players_->Players(), output);
  if (error) {
    CurrentDialogs().ShowError(window(), ToQString(error->message));
  }
}

void EditorSession::ShowSavedFile() {
  if (functions::Status error =
          functions::OpenFileLocation(functions::DirectoryPart(currentFilename_))) {
    CurrentDialogs().ShowError(window(), ToQString(error->message));
  }
}

// The first call creates the session as a child of the window, and later calls find that same one;
// `window` must not be null.
EditorSession& SessionOf(QWidget* window) {
  auto* session = window->findChild<EditorSession*>(QString(), Qt::FindDirectChildrenOnly);
  if (session == nullptr) session = new EditorSession(window);
  return *session;
}

}  // namespace ui
