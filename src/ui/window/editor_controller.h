#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QMainWindow;

namespace ui {

class ChangesPanel;
class EditorCommands;
class EditorSession;
class EditorTab;
class PatchCommands;
class HealthCheckRunner;
class PlayerDetailsForm;
struct CopiedValues;

// What the window's commands do: it asks the session for loads, writes, undo and redo, and
// presents the outcome to the user — dialogs over the window, its status bar, the clipboard,
// the file browser. It acts on the editor tab it was given last, and lives as long as the
// window, across rebuilds of its content.
class EditorController final : public QObject {
  Q_OBJECT

 public:
  EditorController(QMainWindow* window, EditorSession& session);

  // The tab whose table and details form the commands act on.
  void SetEditorTab(EditorTab* tab);
  // Makes `commands` run what they stand for; their keys also serve the history dialog.
  void Connect(EditorCommands& commands);

  // Shows the file-open dialog and loads the chosen database.
  void OpenFile();
  // Loads `path` as if the user had chosen it in the file dialog, under a busy bar; errors
  // open dialogs over the window.
  void LoadChosenFile(const std::string& path);
  // Exports every player to "<chosen file>.csv", opens its folder and says where it went in
  // the status bar; errors open a dialog.
  void ExportCsv();
  // Exports every player as a workbook to "<chosen file>.xlsx", as ExportCsv does the CSV.
  void ExportXlsx();
  // Saves the CSV of the rows of the table as it stands, filtered and sorted.
  void ExportListedCsv();
  void ImportCsv();
  // Opens the folder of the file saved last (see SavedFile); when no file browser can be
  // started, or it fails soon after, a dialog says where that file is and offers to copy its
  // path to the clipboard.
  void ShowSavedFile();
  // Saves the player of the form shown, as its Save button does.
  void SaveShownForm();
  // The file "Show saved file" shows: the CSV exported last, else the working copy once a
  // write went into it since the file was opened or it holds changes from before; empty until
  // then (the command is disabled).
  const std::string& SavedFile() const { return savedFile_; }
  // Undoes the last write in effect, or redoes the next undone one, after settling unsaved
  // edits of a player it writes; a refusal is shown in a dialog.
  void Undo();
  void Redo();
  // Writes the original records of the selected players that differ from them, as one step.
  void RevertSelected();
  // Opens the bulk edit dialog on the table's selection and shown rows.
  void OpenBulkEdit();
  // Shows the history of writes in a dialog beside the window; one dialog per window.
  void ShowHistory();
  // Help: the keyboard shortcuts, and the program's name and version.
  void ShowShortcuts();
  void ShowAbout();
  // Opens `path` from the recent files, after the unsaved-edits question.
  void OpenRecent(const std::string& path);
  // Takes the saved values of the player in the form, after the unsaved-edits question
  // (player_commands.cpp); Paste values asks which of them go onto the selected or listed rows.
  void CopyValues();
  void PasteValues();
  // Opens the previous or next row of the table, after the unsaved-edits question.
  void OpenPrevious();
  void OpenNext();
  // Tools: checks the database and lists its findings in a dialog beside the window.
  void CheckDatabase();
  HealthCheckRunner* HealthCheck() const { return health_; }
  // Rebuilds an open history dialog, and the health check's, in the active language (after a
  // language switch).
  void RetranslateHistory();
  // Shows or hides the changes panel beside the window.
  void ShowChanges(bool shown);
  // Opens the player at `position` in the form as a click on its row does, after the
  // unsaved-edits question; false when that was cancelled (nothing changed then).
  bool OpenPlayer(std::size_t position);

  // Settles the unsaved edits of the details form shown, if any (see SettleUnsavedEdits); the
  // second asks only when that form's player is one of `positions`.
  bool SettleUnsavedEdits();
  bool SettleUnsavedEditsOf(const std::vector<std::size_t>& positions);

 private:
  PlayerDetailsForm* ShownForm() const;
  void ShowStatus(const QString& message);
  // Enables Save for a form that may save edits and Show saved file once something was saved,
  // each with its reason in the tooltip when disabled.
  void UpdateSaveCommands();
  void Saved(const std::string& file);
  void OpenNeighbour(int step);

  QMainWindow* window_;
  EditorSession& session_;
  QPointer<EditorTab> tab_;
  QPointer<EditorCommands> commands_;
  QPointer<QDialog> history_;
  std::string savedFile_;
  std::shared_ptr<const CopiedValues> copied_;
  PatchCommands* patches_;
  QPointer<ChangesPanel> changes_;
  HealthCheckRunner* health_ = nullptr;
};

}  // namespace ui
