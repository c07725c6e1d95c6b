#pragma once

#include <cstddef>
#include <vector>

class QWidget;

namespace ui {

class PlayerDetailsForm;

// Settles the unsaved edits of `form` (the one shown, or nullptr for none) before something
// would throw them away: asks "Save", "Discard" or "Cancel" over `window`. True to go ahead:
// nothing was unsaved, the edits were saved, or they are to be discarded; false when the user
// cancelled or the save failed (its message was shown), and then nothing may change.
bool SettleUnsavedEdits(QWidget* window, PlayerDetailsForm* form);

// The same, asking only when `form`'s player is one of `positions`.
bool SettleUnsavedEditsOf(QWidget* window, PlayerDetailsForm* form,
                          const std::vector<std::size_t>& positions);

}  // namespace ui
