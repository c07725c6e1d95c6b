#include "ui/window/editor_commands.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QStyle>

#include "ui/form/widgets.h"
#include "ui/text/messages.h"
#include "ui/text/step_names.h"
#include "ui/window/editor_session.h"
#include "ui/window/write_access.h"

namespace ui {

namespace {

// Tries the theme's icon called `name`, then `alternative`, and last the style's built-in picture,
// so a desktop without a matching theme icon still gets the style's one.
QIcon ThemeIcon(const char* name, const char* alternative, QStyle::StandardPixmap fallback) {
  const QIcon standard = QApplication::style()->standardIcon(fallback);
  return QIcon::fromTheme(QString::fromLatin1(name),
                          QIcon::fromTheme(QString::fromLatin1(alternative), standard));
}

// The parent owns the action, and the label is looked up once, in the language active at this
// moment.
QAction* MakeAction(QObject* parent, const char* objectName, const char* key,
                    const QIcon& icon = QIcon()) {
  auto* action = new QAction(icon, LabelText(key), parent);
  action->setObjectName(QString::fromLatin1(objectName));
  return action;
}

}  // namespace

EditorCommands::EditorCommands(const EditorSession& session, QObject* parent)
    : QObject(parent),
      open(MakeAction(this, "openFileAction", "open_file_label",
                      ThemeIcon("document-open", "folder-open", QStyle::SP_DialogOpenButton))),
      exportCsv(MakeAction(this, "exportCsvAction", "save_csv_label",
                           ThemeIcon("download", "document-save", QStyle::SP_DialogSaveButton))),
      exportXlsx(MakeAction(
          this, "exportXlsxAction", "save_xlsx_label",
          ThemeIcon("x-office-spreadsheet", "document-save", QStyle::SP_DialogSaveButton))),
      exportListedCsv(
          MakeAction(this, "exportListedCsvAction", "save_listed_csv_label",
                     ThemeIcon("document-save-as", "document-save", QStyle::SP_DialogSaveButton))),
      importCsv(MakeAction(this, "importCsvAction", "import_csv_label",
                           ThemeIcon("document-import", "document-open", QStyle::SP_ArrowDown))),
      exportPatch(MakeAction(this, "exportPatchAction", "export_patch_label")),
      applyPatch(MakeAction(this, "applyPatchAction", "apply_patch_label")),
      compareOther(MakeAction(this, "compareOtherAction", "compare_other_label")),
      compareOriginal(MakeAction(this, "compareOriginalAction", "compare_original_label")),
      showSavedFile(MakeAction(this, "showSavedFileAction", "show_saved_file_label",
                               ThemeIcon("folder-open", "folder", QStyle::SP_DirOpenIcon))),
      save(MakeAction(this, "saveAction", "save_player_label",
                      ThemeIcon("document-save", "media-floppy", QStyle::SP_DialogSaveButton))),
      undo(MakeAction(this, "undoAction", "undo_label")),
      redo(MakeAction(this, "redoAction", "redo_label")),
      history(MakeAction(this, "historyAction", "history_label")),
      revertSelection(MakeAction(this, "revertSelectionAction", "revert_selection_label")),
      bulkEdit(MakeAction(this, "bulkEditAction", "bulk_edit_label")),
      copyValues(MakeAction(this, "copyValuesAction", "copy_values_label")),
      pasteValues(MakeAction(this, "pasteValuesAction", "paste_values_label")),
      previousPlayer(MakeAction(this, "previousPlayerAction", "previous_player_label")),
      nextPlayer(MakeAction(this, "nextPlayerAction", "next_player_label")),
      changes(MakeAction(this, "changesAction", "changes_label")),
      checkDatabase(MakeAction(this, "checkDatabaseAction", "check_database_label")),
      quit(MakeAction(this, "quitAction", "quit_label")),
      shortcuts(MakeAction(this, "shortcutsAction", "shortcuts_label")),
      about(MakeAction(this, "aboutAction", "about_label")),
      session_(session) {
  setObjectName(QStringLiteral("editorCommands"));
  // The toolbar has room for a short name only; the menu and the tooltip give the whole one.
  exportXlsx->setIconText(LabelText("save_xlsx_short"));
  open->setShortcut(QKeySequence::Open);
  save->setShortcut(QKeySequence::Save);
  save->setEnabled(false);
  showSavedFile->setEnabled(false);
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit->setMenuRole(QAction::QuitRole);
  about->setMenuRole(QAction::AboutRole);
  shortcuts->setShortcut(QKeySequence::HelpContents);
  undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  changes->setCheckable(true);
  changes->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
  redo->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  // With Shift: Ctrl+C and Ctrl+V stay the text entries' own.
  copyValues->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  pasteValues->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
  previousPlayer->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
  nextPlayer->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
  connect(&session, &EditorSession::historyChanged, this, &EditorCommands::UpdateEnabled);
  connect(&session, &EditorSession::loaded, this, &EditorCommands::UpdateEnabled);
  // A failed open keeps the loaded list, and with it the commands on it.
  connect(&session, &EditorSession::loadFailed, this, &EditorCommands::UpdateEnabled);
  connect(&session.work(), &LongWork::busyChanged, this, &EditorCommands::UpdateEnabled);
  // The marks may have turned to another database or back to the original.
  connect(&session, &EditorSession::changesFound, this, &EditorCommands::UpdateEnabled);
  // Also right in content rebuilt after a language switch.
  UpdateEnabled();
}

void EditorCommands::SetPasteSource(const QString& fullName) {
  pasteSource_ = fullName;
  UpdateEnabled();
}

void EditorCommands::UpdateEnabled() {
  const bool current = session_.ListIsCurrent();
  // While long work reads or writes the database, nothing else may start: the commands that
  // would are disabled, not queued.
  const bool idle = !session_.work().Busy();
  const QString busyTip = idle ? QString() : LabelText("work_busy_tip");
  for (QAction* action : {exportCsv, exportXlsx, exportListedCsv, importCsv, revertSelection,
                          bulkEdit, exportPatch, applyPatch, compareOther}) {
    action->setEnabled(current && idle);
    action->setToolTip(busyTip.isEmpty() ? action->text() : busyTip);
  }
  // Reverting writes the original records, which the marks of another database do not show.
  const bool otherBase =
      session_.players() != nullptr && session_.players()->ComparedWith() != nullptr;
  compareOriginal->setEnabled(current && idle && otherBase);
  compareOriginal->setToolTip(busyTip.isEmpty() ? compareOriginal->text() : busyTip);
  if (otherBase) {
    revertSelection->setEnabled(false);
    revertSelection->setToolTip(LabelText("revert_compare_tip"));
  }
  // Copying asks about unsaved edits, whose save writes.
  copyValues->setEnabled(current && idle);
  copyValues->setToolTip(busyTip.isEmpty() ? LabelText("copy_values_tip") : busyTip);
  pasteValues->setEnabled(current && idle && !pasteSource_.isEmpty());
  pasteValues->setToolTip(!busyTip.isEmpty()       ? busyTip
                          : pasteSource_.isEmpty() ? LabelText("paste_no_copy_tip")
                                                   : LabelWith("paste_values_tip", {pasteSource_}));
  // Moving to another player is a click on its row, which works while work runs too.
  previousPlayer->setEnabled(session_.PlayerCount() > 0);
  nextPlayer->setEnabled(session_.PlayerCount() > 0);
  // The check only reads, but not while other work may be about to change the document.
  checkDatabase->setEnabled(session_.PlayerCount() > 0 && idle);
  checkDatabase->setToolTip(busyTip.isEmpty() ? checkDatabase->text() : busyTip);
  // A working copy that cannot be written takes nothing in; the CSV exports write elsewhere.
  const QString readOnly = WriteRefusalText(session_);
  if (!readOnly.isEmpty()) {
    for (QAction* action : {importCsv, revertSelection, bulkEdit, applyPatch, pasteValues}) {
      action->setEnabled(false);
      action->setToolTip(readOnly);
    }
  }
  open->setEnabled(idle);
  open->setToolTip(busyTip.isEmpty() ? open->text() : busyTip);
  // Undo and Redo name the step they would take back or do again.
  const WriteHistory& steps = session_.history();
  const bool writable = readOnly.isEmpty();
  undo->setEnabled(steps.CanUndo() && idle && writable);
  undo->setText(steps.CanUndo() ? LabelWith("undo_step", {StepText(steps.ToUndo().name)})
                                : LabelText("undo_label"));
  redo->setEnabled(steps.CanRedo() && idle && writable);
  redo->setText(steps.CanRedo() ? LabelWith("redo_step", {StepText(steps.ToRedo().name)})
                                : LabelText("redo_label"));
  undo->setToolTip(readOnly);
  redo->setToolTip(readOnly);
}

}  // namespace ui
