#include "ui/dialogs/bulk_edit_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <thread>

#include "format/rules.h"
#include "ui/dialogs/dialogs.h"
#include "ui/form/widgets.h"
#include "ui/text/counts.h"
#include "ui/text/messages.h"
#include "ui/text/step_names.h"
#include "ui/window/editor_session.h"

namespace ui {

namespace {

// The values of both enums are item positions in the combo boxes, so they must match the order in
// which Build adds the items.
enum ScopeChoice { kSelected = 0, kShown = 1 };
enum ModeChoice { kSet = 0, kAdd = 1 };

// The count split in two halves, one on a thread of its own: the first refusal in list order
// wins, as in one count.
functions::BulkCount CountInTwo(const functions::PlayerDatabase& players,
                                std::span<const std::size_t> positions,
                                const functions::BulkEdit& edit, const std::atomic<bool>* stop) {
  // With 100,001 positions half is 50,000: this thread counts the first 50,000 and the worker the
  // other 50,001. The worker writes `second` by reference, so it must not be read before join().
  const std::size_t half = positions.size() / 2;
  functions::BulkCount second;
  std::thread worker(
      [&] { second = functions::CountBulkEdit(players, positions.subspan(half), edit, stop); });
  functions::BulkCount first = functions::CountBulkEdit(players, positions.first(half), edit, stop);
  worker.join();
  if (first.refusal) return first;
  if (second.refusal) return second;
  first.changes += second.changes;
  return first;
}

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
  // Build creates scope_, so it has to run before the index is set.
  Build();
  // With one row selected (the open player), the rows shown are what is meant.
  scope_->setCurrentIndex(selected_.size() > 1 ? kSelected : kShown);
  // Setting the index signals a change just when it differs from the initial 0, so a dialog opened
  // on the selected rows would show no count without this call.
  Replan();
}

// The workers' spans point into selected_ and shown_, which are destroyed right after this body,
// so it must not return while a count is running.
BulkEditDialog::~BulkEditDialog() {
  StopCounting();
}

// A task started by QtConcurrent::run cannot be cancelled through its future, hence the flag.
// Raising the current one is enough, because Replan raises the previous flag before it makes a new
// one.
void BulkEditDialog::StopCounting() {
  if (stop_) stop_->store(true);
  for (Counting& counting : running_) counting.future.waitForFinished();
  running_.clear();
}

// Entries are added in order of generation, so the last is the one that can match generation_. Its
// result is shown directly, since the watcher's signal needs the event loop, which is blocked
// while this waits. When a later Replan answered without workers, the last entry is stale and is
// dropped.
void BulkEditDialog::FinishCounting() {
  for (Counting& counting : running_) counting.future.waitForFinished();
  if (!running_.empty() && running_.back().generation == generation_) {
    ShowCount(running_.back().future.result());
  }
  running_.clear();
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
  // Room for a refusal of a few lines from the start, the text at its top, so that the value
  // field above stays where it is as the message changes.
  preview_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  preview_->setMinimumHeight(preview_->fontMetrics().lineSpacing() * 4);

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
  column->addStretch(1);
  column->addWidget(buttons);

  connect(scope_, &QComboBox::currentIndexChanged, this, &BulkEditDialog::Replan);
  connect(field_, &QComboBox::currentIndexChanged, this, &BulkEditDialog::Replan);
  connect(mode_, &QComboBox::currentIndexChanged, this, &BulkEditDialog::Replan);
  connect(value_, &QLineEdit::textChanged, this, &BulkEditDialog::Replan);
}

const std::vector<std::size_t>& BulkEditDialog::Scope() const {
  return scope_->currentIndex() == kSelected ? selected_ : shown_;
}

// When `problem` is set the returned edit is not usable, so callers must look at `problem` first.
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
    // " -3 " is trimmed and gives -3; "abc" and an empty text do not parse; "100" parses but lies
    // outside -99 to 99.
    if (!ok || delta < -99 || delta > 99) problem = LabelText("bulk_bad_number");
    edit.delta = delta;
  } else {
    edit.value = text;
  }
  return edit;
}

void BulkEditDialog::Replan() {
  // Raised before any early return, so that a worker still busy with older input no longer matches
  // and its count is dropped.
  ++generation_;
  if (stop_) stop_->store(true);
  // Unfinished counts stay listed although they were told to stop: they may still be reading the
  // document and have to be waited for.
  std::erase_if(running_, [](const Counting& c) { return c.future.isFinished(); });
  std::optional<QString> problem;
  const functions::BulkEdit edit = Edit(problem);
  const functions::PlayerDatabase* players = session_.players();
  if (problem) {
    count_ = {};
    ShowProblem(*problem);
    return;
  }
  if (players == nullptr) {
    ShowCount({});
    return;
  }
  // A value the field's rule refuses is told at once, whatever the players.
  if (const functions::BulkPlanner planner(*players, edit); planner.Refusal()) {
    ShowCount({0, planner.Refusal()});
    return;
  }
  if (Scope().size() < kCountOnWorkers) {
    // Counted only: the writes are built when Apply needs them.
    ShowCount(functions::CountBulkEdit(*players, Scope(), edit));
    return;
  }
  // Until the workers answer, the count on screen is an older one: Apply waits for them.
  apply_->setEnabled(false);
  // Each count gets a fresh flag, since lowering the old one would let a superseded worker carry
  // on. The task holds its own shared_ptr, so its flag survives when stop_ is replaced.
  stop_ = std::make_shared<std::atomic<bool>>(false);
  const std::span<const std::size_t> scope = Scope();
  QFuture<functions::BulkCount> future = QtConcurrent::run([players, scope, edit, stop = stop_] {
    return CountInTwo(*players, scope, edit, stop.get());
  });
  running_.push_back({generation_, future});
  auto* watcher = new QFutureWatcher<functions::BulkCount>(this);
  // The generation is copied now and compared on arrival: if count 7 is running and the user types
  // again, generation_ becomes 8 and the result of 7 is ignored. The connection is made before
  // setFuture so that the finished signal cannot be missed.
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation = generation_] {
    watcher->deleteLater();
    if (generation == generation_) ShowCount(watcher->result());
  });
  watcher->setFuture(future);
}

void BulkEditDialog::ShowProblem(const QString& problem) {
  preview_->setStyleSheet(QStringLiteral("color: #c62828;"));
  preview_->setText(problem);
  apply_->setEnabled(false);
}

void BulkEditDialog::ShowCount(const functions::BulkCount& count) {
  count_ = count;
  if (count_.refusal) {
    ShowProblem(LabelText("bulk_refused").arg(ShownMessage(*count_.refusal)));
    return;
  }
  // Clears the red that ShowProblem may have left.
  preview_->setStyleSheet(QString());
  preview_->setText(
      PluralText("bulk_count", count_.changes,
                 {CountNumber(count_.changes), CountText("count_players", Scope().size())}));
  // Apply() reads this enabled state back as its own precondition, so the conditions here also
  // guard direct calls to it.
  apply_->setEnabled(count_.changes > 0 && session_.ListIsCurrent());
}

functions::BulkPlan BulkEditDialog::Plan() const {
  std::optional<QString> problem;
  const functions::BulkEdit edit = Edit(problem);
  if (problem || session_.players() == nullptr) return {};
  return functions::PlanBulkEdit(*session_.players(), Scope(), edit);
}

bool BulkEditDialog::Apply() {
  // The count on screen must be the one of what the widgets say, and no worker may read the
  // document while it is written.
  FinishCounting();
  if (!apply_->isEnabled() || session_.players() == nullptr) return false;
  std::optional<QString> problem;
  const functions::BulkEdit edit = Edit(problem);
  if (problem) return false;
  const std::vector<std::size_t> scope = Scope();
  // The open player's unsaved edits are settled first when the edit changes that player.
  const auto changes = [this, &edit, &scope](std::size_t position) {
    if (std::find(scope.begin(), scope.end(), position) == scope.end()) return false;
    const functions::BulkPlanner planner(*session_.players(), edit);
    models::Bytes bytes;
    const functions::Result<bool> changed = planner.Plan(position, bytes);
    return !changed || *changed;
  };
  if (!settleUnsaved_(changes)) return false;
  // Settling may have saved the open player. If the session's list is no longer current after
  // that, nothing is written; the count is renewed and the dialog stays open.
  if (!session_.ListIsCurrent()) {
    Replan();
    return false;
  }
  // The detail shown with the step: a delta of 5 gives "+5", -3 gives "-3" with the sign from
  // to_string, and setting 80 gives "= 80".
  const std::string detail = edit.mode == functions::BulkEdit::Mode::kAdd
                                 ? (edit.delta >= 0 ? "+" : "") + std::to_string(edit.delta)
                                 : "= " + edit.value;
  StepName name{"step_bulk", {}, detail, {}, 0, std::string(edit.field->name)};
  // Planned again, on the records as they stand (a save in between may have changed the open
  // player's), and written as one step; both off the event thread for a large list.
  auto failed = std::make_shared<bool>(false);
  // The completion callback can run after this dialog has closed and deleted itself, so it holds
  // guarded pointers and shares `failed` instead of referring to a local. If the work is still
  // running when Apply returns, `failed` is false and the dialog closes; a later error is then
  // shown over the main window.
  QPointer<BulkEditDialog> self(this);
  QPointer<QWidget> window(mainWindow_);
  session_.PlanStepInBackground(
      std::move(name),
      [edit, scope](const functions::PlayerDatabase& players)
          -> functions::Result<std::vector<functions::RecordWrite>> {
        functions::BulkPlan plan = functions::PlanBulkEdit(players, scope, edit);
        if (plan.refusal) return *plan.refusal;
        return std::move(plan.writes);
      },
      [self, window, failed](functions::Status error) {
        if (!error) return;
        *failed = true;
        if (window) {
          CurrentDialogs().ShowError(window, LabelText("bulk_failed").arg(ShownMessage(*error)));
        }
        if (self) self->Replan();
      });
  // A small list was written already; a refusal keeps the dialog open.
  return !*failed;
}

}  // namespace ui
