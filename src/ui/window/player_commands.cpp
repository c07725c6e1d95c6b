// The commands that move between players or carry values from one to others: copy and paste
// of values, previous and next player.

#include <QMainWindow>
#include <QStatusBar>

#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/paste_dialog.h"
#include "ui/form/details_form.h"
#include "ui/form/widgets.h"
#include "ui/text/messages.h"
#include "ui/window/editor_commands.h"
#include "ui/window/editor_controller.h"
#include "ui/window/editor_session.h"
#include "ui/window/editor_tab.h"

namespace ui {

namespace {

constexpr int kNavigationMessageMs = 5000;

}  // namespace

void EditorController::CopyValues() {
  const functions::PlayerDatabase* players = session_.players();
  if (players == nullptr || session_.work().Busy()) return;
  PlayerDetailsForm* form = ShownForm();
  if (form == nullptr || form->position() >= players->Count()) {
    ShowStatus(LabelText("copy_no_player"));
    return;
  }
  if (!SettleUnsavedEdits()) return;
  // Discard leaves the edits on screen; what is copied is what is stored, and the form shows
  // it again.
  const bool discarded = form->HasUnsavedEdits();
  const std::size_t position = form->position();
  const std::span<const std::uint8_t> record = players->Record(position);
  auto copied = std::make_shared<CopiedValues>();
  copied->record.assign(record.begin(), record.end());
  copied->fullName = players->FullNameAt(position);
  copied->surname = players->PlayerAt(position).SurName;
  copied->position = position;
  copied->documentSerial = session_.documentSerial();
  copied_ = std::move(copied);
  if (discarded && tab_) tab_->ReloadOpenForm();
  const QString name = ToQString(copied_->fullName);
  if (commands_) commands_->SetPasteSource(name);
  ShowStatus(LabelWith("copy_done", {name}));
}

void EditorController::PasteValues() {
  if (session_.players() == nullptr || !tab_ || session_.work().Busy()) return;
  if (!copied_) {
    ShowStatus(LabelText("paste_no_copy_tip"));
    return;
  }
  auto* dialog = new PasteValuesDialog(
      session_, copied_, tab_->SelectedPositions(), tab_->ShownPositions(),
      [this](const std::function<bool(std::size_t)>& changes) {
        PlayerDetailsForm* form = ShownForm();
        if (form == nullptr || !changes(form->position())) return true;
        return SettleUnsavedEdits();
      },
      [this](const QString& message) { ShowStatus(message); }, window_);
  dialog->open();
}

void EditorController::OpenPrevious() {
  OpenNeighbour(-1);
}

void EditorController::OpenNext() {
  OpenNeighbour(1);
}

void EditorController::OpenNeighbour(int step) {
  if (!tab_ || session_.players() == nullptr) return;
  switch (tab_->OpenNeighbour(step)) {
    case EditorTab::Step::kOpened:
    case EditorTab::Step::kKept:
      break;
    // For a while only: it no longer holds once the user moves back.
    case EditorTab::Step::kAtEnd:
      window_->statusBar()->showMessage(LabelText(step < 0 ? "nav_first" : "nav_last"),
                                        kNavigationMessageMs);
      break;
    case EditorTab::Step::kNoRows:
      window_->statusBar()->showMessage(LabelText("nav_no_rows"), kNavigationMessageMs);
      break;
  }
}

}  // namespace ui
