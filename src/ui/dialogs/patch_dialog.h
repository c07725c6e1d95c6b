#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/document.h"
#include "patch/patch_apply.h"
#include "ui/dialogs/dialogs.h"

namespace ui {

// The patch files the user chose to apply, in the order chosen; none when cancelled.
struct PatchFilesAnswer {
  std::vector<std::string> paths;
  std::optional<functions::Error> error;
};

// The dialogs of the patch commands. Like Dialogs, they go through one replaceable object so
// that tests answer without a modal loop.
class PatchDialogs {
 public:
  virtual ~PatchDialogs() = default;
  // Asks over `parent` where to save a patch, proposing `suggestedPath`.
  virtual OpenFileAnswer AskPatchTarget(QWidget* parent, const QString& suggestedPath) = 0;
  // Asks over `parent` for one or more patch files to apply, starting in `directory`.
  virtual PatchFilesAnswer AskPatchesToApply(QWidget* parent, const QString& directory) = 0;
  // Asks over `parent` for a database to compare the working copy with, starting in
  // `directory`.
  virtual OpenFileAnswer AskDatabaseToCompare(QWidget* parent, const QString& directory) = 0;
  // Shows the built `dialog` modally; true when it was accepted.
  virtual bool Run(QDialog& dialog) = 0;
};

// The patch dialogs in use: QFileDialog and QDialog::exec unless replaced.
PatchDialogs& CurrentPatchDialogs();

// Puts `dialogs` in use and returns the previous ones; nullptr restores the real dialogs.
std::unique_ptr<PatchDialogs> SetPatchDialogs(std::unique_ptr<PatchDialogs> dialogs);

// The filter of the patch file dialogs: .patch in any letter case, or any file.
QString PatchFileFilter();

// The preview of applying patches: the counts of what the lines would do (changes to apply,
// already applied, in conflict, refused), the changes player by player and field by field,
// the conflicts and the other refusals with their lines and reasons, and the warnings (a patch
// made against another database). Apply accepts the dialog and Cancel rejects it; Apply is off
// when nothing would change. The dialog reads `database`, `patches` and `plan` while it is open.
class PatchPreviewDialog final : public QDialog {
  Q_OBJECT

 public:
  PatchPreviewDialog(const functions::PlayerDatabase& database,
                     std::span<const functions::NamedPatch> patches,
                     const functions::PatchPlan& plan, const QString& title, QWidget* parent);
};

// A refused or conflicting line of a patch in the interface language: where it is (or the
// patch's name), its line and the reason.
QString PatchRefusalText(const functions::PatchRefusal& refusal,
                         std::span<const functions::NamedPatch> patches);

}  // namespace ui
