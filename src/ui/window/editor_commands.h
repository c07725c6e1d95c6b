#pragma once

#include <QObject>

#include <QStringList>

class QAction;

namespace ui {

class EditorSession;

// The commands of one editor window, one QAction each: the menu bar, the toolbar's buttons,
// the table's context menu and the keys all show these same actions, so a command is enabled
// or disabled in one place. The texts are in the language active when they were made; a
// language switch makes new ones. What a command does is connected by the window.
class EditorCommands final : public QObject {
  Q_OBJECT

 public:
  // Follows `session`: the exports, the import and the edits work while the listed players
  // come from the chosen file, undo and redo while the history has a step to take; the
  // commands that write the working copy never while it cannot be written. Save and Show saved
  // file are the window's to enable.
  EditorCommands(const EditorSession& session, QObject* parent);

  QAction* const open;
  QAction* const exportCsv;
  QAction* const exportXlsx;
  QAction* const exportListedCsv;
  QAction* const importCsv;
  QAction* const exportPatch;
  QAction* const applyPatch;
  QAction* const compareOther;
  // Only while the marks compare with another database.
  QAction* const compareOriginal;
  QAction* const showSavedFile;
  // The open player's save (Ctrl+S); the window keeps it enabled while the form it shows has
  // edits it may save.
  QAction* const save;
  QAction* const undo;
  QAction* const redo;
  QAction* const history;
  QAction* const revertSelection;
  QAction* const bulkEdit;
  // Copy the open player's saved values; paste them onto other players, asking which.
  QAction* const copyValues;
  QAction* const pasteValues;
  // Open the previous or next row of the table, in its current order.
  QAction* const previousPlayer;
  QAction* const nextPlayer;
  // Checkable: whether the changes panel is shown.
  QAction* const changes;
  // Tools: lists what a save would refuse of the stored values, and repeated keys.
  QAction* const checkDatabase;
  QAction* const quit;
  QAction* const shortcuts;
  QAction* const about;

  // The full name of the player whose values were copied, empty when none were: Paste values
  // works only with a copy, and its tooltip names whose values it pastes.
  void SetPasteSource(const QString& fullName);

 private:
  void UpdateEnabled();

  const EditorSession& session_;
  QString pasteSource_;
};

}  // namespace ui
