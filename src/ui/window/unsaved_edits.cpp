#include "ui/window/unsaved_edits.h"

#include <algorithm>

#include "ui/dialogs/dialogs.h"
#include "ui/form/details_form.h"

namespace ui {

bool SettleUnsavedEdits(QWidget* window, PlayerDetailsForm* form) {
  if (form == nullptr || !form->HasUnsavedEdits()) return true;
  switch (CurrentDialogs().AskUnsavedEdits(window)) {
    case UnsavedAnswer::kSave:
      return form->SaveNow();
    case UnsavedAnswer::kDiscard:
      return true;
    case UnsavedAnswer::kCancel:
      break;
  }
  return false;
}

bool SettleUnsavedEditsOf(QWidget* window, PlayerDetailsForm* form,
                          const std::vector<std::size_t>& positions) {
  if (form == nullptr ||
      std::find(positions.begin(), positions.end(), form->position()) == positions.end()) {
    return true;
  }
  return SettleUnsavedEdits(window, form);
}

}  // namespace ui
