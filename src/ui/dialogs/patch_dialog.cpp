#include "ui/dialogs/patch_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "ui/dialogs/import_dialog.h"
#include "ui/form/widgets.h"
#include "ui/text/counts.h"
#include "ui/text/messages.h"
#include "ui/text/step_names.h"

namespace ui {

namespace {

OpenFileAnswer Chosen(const QString& path) {
  if (path.isEmpty()) return {};
  // The file functions take UTF-8 paths on every system.
  return {path.toUtf8().toStdString(), std::nullopt};
}

class QtPatchDialogs final : public PatchDialogs {
 public:
  OpenFileAnswer AskPatchTarget(QWidget* parent, const QString& suggestedPath) override {
    return Chosen(QFileDialog::getSaveFileName(parent, LabelText("export_patch_label"),
                                               suggestedPath, PatchFileFilter(), nullptr,
                                               QFileDialog::DontUseNativeDialog));
  }
  PatchFilesAnswer AskPatchesToApply(QWidget* parent, const QString& directory) override {
    PatchFilesAnswer answer;
    for (const QString& path : QFileDialog::getOpenFileNames(parent, LabelText("apply_patch_label"),
                                                             directory, PatchFileFilter(), nullptr,
                                                             QFileDialog::DontUseNativeDialog)) {
      answer.paths.push_back(path.toUtf8().toStdString());
    }
    return answer;
  }
  OpenFileAnswer AskDatabaseToCompare(QWidget* parent, const QString& directory) override {
    return Chosen(QFileDialog::getOpenFileName(parent, LabelText("compare_other_label"), directory,
                                               DatabaseFileFilter(), nullptr,
                                               QFileDialog::DontUseNativeDialog));
  }
  bool Run(QDialog& dialog) override { return dialog.exec() == QDialog::Accepted; }
};

std::unique_ptr<PatchDialogs>& Slot() {
  static std::unique_ptr<PatchDialogs> dialogs = std::make_unique<QtPatchDialogs>();
  return dialogs;
}

QString SummaryText(const functions::PatchPlan& plan) {
  QString text = LabelWith(
      "patch_summary",
      {CountText("import_players_change", plan.players.size()),
       CountText("patch_to_apply", plan.applied), CountText("patch_already", plan.alreadyApplied),
       CountText("patch_in_conflict", plan.conflicts), CountText("patch_refused", plan.refused)});
  // A sentence of its own, though in Italian it starts with the verb ("cambiano 2 giocatori").
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

}  // namespace

PatchDialogs& CurrentPatchDialogs() {
  return *Slot();
}

std::unique_ptr<PatchDialogs> SetPatchDialogs(std::unique_ptr<PatchDialogs> dialogs) {
  if (!dialogs) dialogs = std::make_unique<QtPatchDialogs>();
  Slot().swap(dialogs);
  return dialogs;
}

QString PatchFileFilter() {
  return LabelText("patch_file_filter") + QStringLiteral(" (*.[pP][aA][tT][cC][hH]);;") +
         LabelText("all_files_filter") + QStringLiteral(" (*)");
}

QString PatchRefusalText(const functions::PatchRefusal& refusal,
                         std::span<const functions::NamedPatch> patches) {
  QString where = ToQString(refusal.where);
  if (where.isEmpty() && refusal.patch < patches.size()) {
    where = QFileInfo(ToQString(patches[refusal.patch].name)).fileName();
  }
  return LabelWith("patch_refusal_line",
                   {where, QString::number(refusal.line), MessageText(refusal.rule)});
}

PatchPreviewDialog::PatchPreviewDialog(const functions::PlayerDatabase& database,
                                       std::span<const functions::NamedPatch> patches,
                                       const functions::PatchPlan& plan, const QString& title,
                                       QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("patchPreview"));
  setWindowTitle(LabelText("patch_preview_title").arg(title));
  auto changes = std::make_shared<PreviewChangeIndex<functions::PatchedPlayer>>(plan.players);
  auto* changeModel = new LinesModel(
      PreviewRows(changes->Count()),
      [&database, changes](int row) {
        const auto [player, change] = changes->At(static_cast<std::size_t>(row));
        return LabelText("import_change_line")
            .arg(ToQString(database.FullNameAt(player->position)),
                 ToQString(database.IdAt(player->position)), FieldCaption(change->field),
                 ToQString(change->oldValue), ToQString(change->newValue));
      },
      this);
  // Conflicts first: they are what a modder carrying a mod to a new release looks at.
  auto conflicts = std::make_shared<std::vector<const functions::PatchRefusal*>>();
  auto refusals = std::make_shared<std::vector<const functions::PatchRefusal*>>();
  for (const functions::PatchRefusal& refusal : plan.refusals) {
    (refusal.conflict ? conflicts : refusals)->push_back(&refusal);
  }
  const auto refusalModel =
      [this, patches](std::shared_ptr<std::vector<const functions::PatchRefusal*>> lines) {
        const int rows = PreviewRows(lines->size());
        return new LinesModel(
            rows,
            [lines, patches](int row) {
              return PatchRefusalText(*(*lines)[static_cast<std::size_t>(row)], patches);
            },
            this);
      };
  auto* warningModel = new LinesModel(
      PreviewRows(plan.warnings.size()),
      // A warning starts with the patch's file name, which keeps its letter case.
      [&plan](int row) { return MessageText(plan.warnings[static_cast<std::size_t>(row)]); }, this);

  auto* summary = MakeLabel(QStringLiteral("patchSummary"), SummaryText(plan), false);
  summary->setWordWrap(true);
  auto* column = new QVBoxLayout(this);
  column->addWidget(summary);
  if (!plan.warnings.empty()) {
    column->addWidget(
        PreviewCaption("patchWarningsCaption", "import_warnings", plan.warnings.size()));
    // Few and long: wrapped, in a list no taller than they need.
    QListView* warnings = MakePreviewList("patchWarnings", warningModel);
    warnings->setUniformItemSizes(false);
    warnings->setWordWrap(true);
    warnings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    warnings->setMinimumHeight(warnings->fontMetrics().height() * 3);
    warnings->setMaximumHeight(warnings->fontMetrics().height() * 5);
    column->addWidget(warnings);
  }
  column->addWidget(PreviewCaption("patchChangesCaption", "import_changes", changes->Count()));
  column->addWidget(MakePreviewList("patchChanges", changeModel), 3);
  if (!conflicts->empty()) {
    column->addWidget(
        PreviewCaption("patchConflictsCaption", "patch_conflicts", conflicts->size()));
    column->addWidget(MakePreviewList("patchConflicts", refusalModel(conflicts)), 2);
  }
  if (!refusals->empty()) {
    column->addWidget(PreviewCaption("patchRefusalsCaption", "patch_refusals", refusals->size()));
    column->addWidget(MakePreviewList("patchRefusals", refusalModel(refusals)), 2);
  }

  AddPreviewButtons(*this, *column, "patch", !plan.writes.empty());
  resize(900, 560);
}

}  // namespace ui
