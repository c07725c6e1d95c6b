#include "ui/dialogs/paste_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialogs/dialogs.h"
#include "ui/form/widgets.h"
#include "ui/text/counts.h"
#include "ui/text/messages.h"
#include "ui/window/editor_session.h"

namespace ui {

namespace {

enum ScopeChoice { kSelected = 0, kShown = 1 };

// The groups as the dialog and the messages show them, in the order of PasteGroup.
struct GroupText {
  functions::PasteGroup group;
  const char* objectName;
  const char* caption;  // the check box: what the group holds
  const char* name;     // in a list of groups
};
constexpr GroupText kGroupTexts[] = {
    {functions::PasteGroup::kRatings, "pasteRatings", "paste_group_ratings", "paste_name_ratings"},
    {functions::PasteGroup::kPhysical, "pastePhysical", "paste_group_physical",
     "paste_name_physical"},
    {functions::PasteGroup::kRoles, "pasteRoles", "paste_group_roles", "paste_name_roles"},
    {functions::PasteGroup::kNations, "pasteNations", "paste_group_nations", "paste_name_nations"},
    {functions::PasteGroup::kBirthDate, "pasteBirthDate", "paste_group_birth_date",
     "paste_name_birth_date"},
};
static_assert(std::size(kGroupTexts) == functions::kPasteGroupCount);

// The groups ticked last time, as PasteGroups::to_string writes them.
constexpr const char* kGroupsKey = "paste/groups";

}  // namespace

QString PasteGroupsText(const functions::PasteGroups& groups) {
  QStringList names;
  for (const GroupText& text : kGroupTexts) {
    if (functions::Holds(groups, text.group)) names.push_back(LabelText(text.name));
  }
  return names.join(QStringLiteral(", "));
}

std::size_t& PasteValuesDialog::CountUpTo() {
  static std::size_t players = 100'000;
  return players;
}

PasteValuesDialog::PasteValuesDialog(EditorSession& session,
                                     std::shared_ptr<const CopiedValues> copied,
                                     std::vector<std::size_t> selected,
                                     std::vector<std::size_t> shown, SettleUnsaved settleUnsaved,
                                     ShowStatus showStatus, QWidget* mainWindow)
    : QDialog(mainWindow),
      session_(session),
      copied_(std::move(copied)),
      settleUnsaved_(std::move(settleUnsaved)),
      showStatus_(std::move(showStatus)),
      mainWindow_(mainWindow),
      selected_(std::move(selected)),
      shown_(std::move(shown)) {
  setObjectName(QStringLiteral("pasteValuesDialog"));
  setWindowTitle(LabelText("paste_title"));
  setAttribute(Qt::WA_DeleteOnClose);
  Build();
  // The selected rows are meant, unless the only one is the copied player itself: pasting
  // onto it changes nothing, so then it is every row shown.
  const bool onlyTheCopied = selected_.size() == 1 && selected_[0] == copied_->position &&
                             copied_->documentSerial == session_.documentSerial();
  scope_->setCurrentIndex(selected_.empty() || onlyTheCopied ? kShown : kSelected);
  Replan();
}

void PasteValuesDialog::Build() {
  auto* intro = new QLabel(LabelWith("paste_intro", {ToQString(copied_->fullName)}));
  intro->setObjectName(QStringLiteral("pasteIntro"));
  intro->setWordWrap(true);
  scope_ = new QComboBox;
  scope_->setObjectName(QStringLiteral("pasteScope"));
  scope_->addItem(LabelWith("bulk_scope_selected", {CountNumber(selected_.size())}));
  scope_->addItem(LabelWith("bulk_scope_shown", {CountNumber(shown_.size())}));

  auto* groupsColumn = new QVBoxLayout;
  // The groups ticked last time; ratings at first, and nothing for a setting edited by hand.
  const std::string ticked =
      QSettings().value(QString::fromLatin1(kGroupsKey)).toString().toStdString();
  functions::PasteGroups last = functions::GroupsOf({functions::PasteGroup::kRatings});
  if (!ticked.empty()) {
    const bool readable = ticked.size() == functions::kPasteGroupCount &&
                          ticked.find_first_not_of("01") == std::string::npos;
    last = readable ? functions::PasteGroups(ticked) : functions::PasteGroups();
  }
  for (std::size_t i = 0; i < functions::kPasteGroupCount; ++i) {
    const GroupText& text = kGroupTexts[i];
    auto* box = new QCheckBox(LabelText(text.caption));
    box->setObjectName(QString::fromLatin1(text.objectName));
    // A group the copied record lacks (its names run over those fields) cannot be pasted.
    const bool held = functions::RecordHoldsGroup(copied_->record, text.group);
    box->setEnabled(held);
    box->setChecked(held && functions::Holds(last, text.group));
    if (!held) box->setToolTip(LabelText("paste_group_missing"));
    connect(box, &QCheckBox::toggled, this, &PasteValuesDialog::Replan);
    groupsColumn->addWidget(box);
    groups_[i] = box;
  }

  preview_ = new QLabel;
  preview_->setObjectName(QStringLiteral("pastePreview"));
  preview_->setWordWrap(true);
  preview_->setMinimumWidth(360);
  // Two lines whatever the message, so that the buttons stay where they are.
  preview_->setMinimumHeight(2 * preview_->fontMetrics().lineSpacing());

  auto* buttons = new QDialogButtonBox;
  apply_ = buttons->addButton(LabelText("paste_apply"), QDialogButtonBox::AcceptRole);
  apply_->setObjectName(QStringLiteral("pasteApply"));
  QPushButton* cancel =
      buttons->addButton(LabelText("unsaved_cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("pasteCancel"));
  connect(apply_, &QPushButton::clicked, this, [this] {
    if (Apply()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(LabelText("bulk_scope"), scope_);
  form->addRow(LabelText("paste_groups"), groupsColumn);
  auto* column = new QVBoxLayout(this);
  column->addWidget(intro);
  column->addLayout(form);
  column->addWidget(preview_);
  column->addWidget(buttons);
  connect(scope_, &QComboBox::currentIndexChanged, this, &PasteValuesDialog::Replan);
}

functions::PasteGroups PasteValuesDialog::Groups() const {
  functions::PasteGroups groups;
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    groups.set(static_cast<std::size_t>(kGroupTexts[i].group),
               groups_[i]->isEnabled() && groups_[i]->isChecked());
  }
  return groups;
}

const std::vector<std::size_t>& PasteValuesDialog::Scope() const {
  return scope_->currentIndex() == kSelected ? selected_ : shown_;
}

void PasteValuesDialog::ShowProblem(const QString& problem) {
  preview_->setStyleSheet(QStringLiteral("color: #c62828;"));
  preview_->setText(problem);
  apply_->setEnabled(false);
}

void PasteValuesDialog::Replan() {
  const functions::PlayerDatabase* players = session_.players();
  const functions::PasteGroups groups = Groups();
  if (groups.none()) return ShowProblem(LabelText("paste_choose"));
  if (players == nullptr) return ShowProblem(ShownMessage(functions::Errorf(msg::NoDatabaseOpen)));
  // What is refused whatever the players is told at once.
  if (const functions::PastePlanner planner(*players, copied_->record, groups); planner.Refusal()) {
    return ShowProblem(LabelText("bulk_refused").arg(ShownMessage(*planner.Refusal())));
  }
  const std::vector<std::size_t>& scope = Scope();
  preview_->setStyleSheet(QString());
  if (scope.size() >= CountUpTo()) {
    preview_->setText(LabelWith("paste_large", {CountText("count_players", scope.size())}));
    apply_->setEnabled(session_.ListIsCurrent());
    return;
  }
  const functions::PasteCount count =
      functions::CountPaste(*players, scope, copied_->record, groups);
  if (count.refusal) {
    return ShowProblem(LabelText("bulk_refused").arg(ShownMessage(*count.refusal)));
  }
  preview_->setText(
      PluralText("bulk_count", count.changes,
                 {CountNumber(count.changes), CountText("count_players", scope.size())}));
  apply_->setEnabled(count.changes > 0 && session_.ListIsCurrent());
}

bool PasteValuesDialog::Apply() {
  if (!apply_->isEnabled() || !session_.CanWrite()) return false;
  const functions::PasteGroups groups = Groups();
  const std::vector<std::size_t> scope = Scope();
  const std::shared_ptr<const CopiedValues> copied = copied_;
  // The open player's unsaved edits are settled first when the paste changes that player.
  const auto changes = [this, &scope, &groups, &copied](std::size_t position) {
    if (std::find(scope.begin(), scope.end(), position) == scope.end()) return false;
    const functions::PastePlanner planner(*session_.players(), copied->record, groups);
    models::Bytes bytes;
    const functions::Result<bool> changed = planner.Plan(position, bytes);
    return !changed || *changed;
  };
  if (!settleUnsaved_(changes)) return false;
  if (!session_.ListIsCurrent() || !session_.CanWrite()) {
    Replan();
    return false;
  }
  QSettings().setValue(QString::fromLatin1(kGroupsKey), QString::fromStdString(groups.to_string()));
  StepName name{"step_paste", {}, copied->surname, {}, 0, groups.to_string()};
  auto written = std::make_shared<std::size_t>(0);
  auto failed = std::make_shared<bool>(false);
  QPointer<PasteValuesDialog> self(this);
  QPointer<QWidget> window(mainWindow_);
  const QString what = PasteGroupsText(groups);
  const QString from = ToQString(copied->fullName);
  // Planned again on the records as they stand (a save in between may have changed the open
  // player's) and written as one step; both off the event thread for a large list.
  session_.PlanStepInBackground(
      std::move(name),
      [copied, scope, groups, written](const functions::PlayerDatabase& players)
          -> functions::Result<std::vector<functions::RecordWrite>> {
        functions::PastePlan plan = functions::PlanPaste(players, scope, copied->record, groups);
        if (plan.refusal) return *plan.refusal;
        *written = plan.writes.size();
        return std::move(plan.writes);
      },
      [self, window, failed, written, status = showStatus_, what, from](functions::Status error) {
        if (error) {
          *failed = true;
          if (window) {
            CurrentDialogs().ShowError(window, LabelText("paste_failed").arg(ShownMessage(*error)));
          }
          if (self) self->Replan();
          return;
        }
        if (!status) return;
        status(*written == 0
                   ? LabelText("paste_nothing")
                   : PluralText("paste_done", *written, {what, from, CountNumber(*written)}));
      });
  // A small list was written already; a refusal keeps the dialog open.
  return !*failed;
}

}  // namespace ui
