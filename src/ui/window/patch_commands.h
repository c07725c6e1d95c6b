#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QLabel;
class QMainWindow;
class QToolButton;
class QWidget;

namespace ui {

class EditorCommands;
class EditorSession;

// What the patch commands do: export the working copy's changes as a patch, apply patches
// after a preview, and compare the working copy with another database instead of its original.
// Files are read, planned and written through the session's long work; dialogs go through
// PatchDialogs, errors open a dialog, and the status bar says what was done. While the marks
// compare with another database, a line in the status bar names it, with the way back.
class PatchCommands final : public QObject {
  Q_OBJECT

 public:
  // `settleUnsaved` settles the unsaved edits of the player in the details form before a
  // patch is planned; false stops the command.
  PatchCommands(QMainWindow* window, EditorSession& session, std::function<bool()> settleUnsaved);

  // Makes the patch commands of `commands` run, and the status bar's way back use them.
  void Connect(EditorCommands& commands);

  // Asks where to save (NAME.patch in the database's folder) and writes the patch of the
  // working copy against the chosen file, as `diff DB --patch` prints it.
  void ExportPatch();
  // Asks for patch files, plans them against the players as they stand and shows the preview;
  // Apply writes them in one safe write, one step of the history.
  void ApplyPatch();
  // Asks for a database and marks what differs from it, players paired as `diff A B` pairs
  // them.
  void CompareWithOther();
  // Marks what differs from the original file again.
  void CompareWithOriginal();

 private:
  // Shows or hides the status bar's line about the other database, with its counts.
  void ShowComparison();

  QMainWindow* window_;
  EditorSession& session_;
  std::function<bool()> settleUnsaved_;
  QWidget* comparison_;
  QLabel* comparedWith_;
  QToolButton* backToOriginal_;
};

}  // namespace ui
