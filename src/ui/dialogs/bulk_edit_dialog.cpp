#include "ui/dialogs/bulk_edit_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "format/rules.h"
#include "ui/dialogs/dialogs.h"
#include "ui/form/widgets.h"
#include "ui/text/counts.h"
#include "ui/text/messages.h"
#include "ui/text/step_names.h"
#include "ui/window/editor_session.h"
#include "ui/window/progress_runner.h"

namespace ui {

namespace {

enum ScopeChoice { kSelected = 0, kShown = 1 };
enum ModeChoice { kSet = 0, kAdd = 1 };

}  // namespace

BulkEditDialog::BulkEditDialog(EditorSession& session, std::vector<std::size_t> selected,
                               std::vector<std::size_t> shown, SettleUnsaved settleUnsaved,
                               QWidget* mainWindow)
    : QDialog(mainWindow),
      session_(session),
      settleUnsaved_(std::move(settleUnsaved)),
      mainWindow_(mainWindow),
      selected_(std::move(selected)),
      shown_(std::move(shown)) {
  setObjectName(QStringLiteral("bulkEditDialog"));
  setWindowTitle(LabelText("bulk_edit_title"));
  setAttribute(Qt::WA_DeleteOnClose);
  Build();
  // With one row selected (the open player), the rows shown are what is meant.
  scope_->setCurrentIndex(selected_.size() > 1 ? kSelected : kShown);
  Replan();
}

void BulkEditDialog::Build() {
  scope_ = new QComboBox;
  scope_->setObjectName(QStringLiteral("bulkScope"));
  scope_->addItem(LabelWith("bulk_scope_selected", {CountNumber(selected_.size())}));
  scope_->addItem(LabelWith("bulk_scope_shown", {CountNumber(shown_.size())}));
  field_ = new QComboBox;
  field_->setObjectName(QStringLiteral("bulkField"));
  for (const functions::EditableField& field : functions::EditableFields()) {
    field_->addItem(FieldCaption(field.name), ToQString(field.name));
  }
  mode_ = new QComboBox;
  mode_->setObjectName(QStringLiteral("bulkMode"));
  mode_->addItems({LabelText("bulk_mode_set"), LabelText("bulk_mode_add")});
  value_ = new QLineEdit;
  value_->setObjectName(QStringLiteral("bulkValue"));
  preview_ = new QLabel;
  preview_->setObjectName(QStringLiteral("bulkPreview"));
  preview_->setWordWrap(true);
  preview_->setMinimumWidth(360);

  auto* buttons = new QDialogButtonBox;
  apply_ = buttons->addButton(LabelText("bulk_apply"), QDialogButtonBox::AcceptRole);
  apply_->setObjectName(QStringLiteral("bulkApply"));
  QPushButton* cancel =
      buttons->addButton(LabelText("unsaved_cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("bulkCancel"));
  connect(apply_, &QPushButton::clicked, this, [this] {
    if (Apply()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(LabelText("bulk_scope"), scope_);
  form->addRow(LabelText("bulk_field"), field_);
  form->addRow(LabelText("bulk_mode"), mode_);
  form->addRow(LabelText("bulk_value"), value_);
  auto* column = new QVBoxLayout(this);
  column->addLayout(form);
  column->addWidget(preview_);
  column->addWidget(buttons);

  connect(scope_, &QComboBox::currentIndexChanged, this, &BulkEditDialog::Replan);
  connect(field_, &QComboBox::currentIndexChanged, this, &BulkEditDialog::Replan);
  connect(mode_, &QComboBox::currentIndexChanged, this, &BulkEditDialog::Replan);
  connect(value_, &QLineEdit::textChanged, this, &BulkEditDialog::Replan);
}

const std::vector<std::size_t>& BulkEditDialog::Scope() const {
  return scope_->currentIndex() == kSelected ? selected_ : shown_;
}

functions::BulkEdit BulkEditDialog::Edit(std::optional<QString>& problem) const {
  functions::BulkEdit edit;
  edit.field = functions::FindEditableField(ToStdString(field_->currentData().toString()));
  const std::string text = ToStdString(value_->text());
  if (mode_->currentIndex() == kAdd) {
    edit.mode = functions::BulkEdit::Mode::kAdd;
    if (edit.field != nullptr && edit.field->rule != functions::EditRule::Rating) {
      problem = LabelText("bulk_add_ratings_only");
      return edit;
    }
    bool ok = false;
    const qlonglong delta = value_->text().trimmed().toLongLong(&ok);
    if (!ok || delta < -99 || delta > 99) problem = LabelText("bulk_bad_number");
    edit.delta = delta;
  } else {
    edit.value = text;
  }
  return edit;
}

void BulkEditDialog::Replan() {
  std::optional<QString> problem;
  const functions::BulkEdit edit = Edit(problem);
  plan_ = {};
  if (!problem && session_.players() != nullptr) {
    plan_ = functions::PlanBulkEdit(*session_.players(), Scope(), edit);
    if (plan_.refusal) problem = LabelText("bulk_refused").arg(ShownMessage(*plan_.refusal));
  }
  if (problem) {
    preview_->setStyleSheet(QStringLiteral("color: #c62828;"));
    preview_->setText(*problem);
  } else {
    preview_->setStyleSheet(QString());
    preview_->setText(
        PluralText("bulk_count", plan_.writes.size(),
                   {CountNumber(plan_.writes.size()), CountText("count_players", Scope().size())}));
  }
  apply_->setEnabled(!problem && !plan_.writes.empty() && session_.ListIsCurrent());
}

bool BulkEditDialog::Apply() {
  std::vector<std::size_t> positions;
  for (const functions::RecordWrite& w : plan_.writes) positions.push_back(w.position);
  if (!settleUnsaved_(positions)) return false;
  // A save of the open player in between changed its record: plan on what is there now.
  Replan();
  if (!apply_->isEnabled()) return false;
  std::optional<QString> problem;
  const functions::BulkEdit edit = Edit(problem);
  const std::string detail = edit.mode == functions::BulkEdit::Mode::kAdd
                                 ? (edit.delta >= 0 ? "+" : "") + std::to_string(edit.delta)
                                 : "= " + edit.value;
  StepName name{"step_bulk", {}, detail, {}, 0, std::string(edit.field->name)};
  const BusyNotice busy(mainWindow_, LabelText("bulk_writing"),
                        plan_.writes.size() >= kManyPlayers);
  if (functions::Status error = session_.WriteStep(std::move(name), std::move(plan_.writes))) {
    CurrentDialogs().ShowError(mainWindow_, LabelText("bulk_failed").arg(ShownMessage(*error)));
    Replan();
    return false;
  }
  return true;
}

}  // namespace ui
