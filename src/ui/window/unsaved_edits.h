#pragma once

#include <cstddef>
#include <vector>

class QMainWindow;
class QWidget;

namespace ui {

class PlayerDetailsForm;

// The details form shown in `mainWindow`'s editor tab, if one is.
PlayerDetailsForm* ShownForm(QWidget* mainWindow);

// Settles the unsaved edits of the form shown in `mainWindow` before something would throw
// them away: asks "Save", "Discard" or "Cancel". True to go ahead: nothing was unsaved, the
// edits were saved, or they are to be discarded; false when the user cancelled or the save
// failed (its message was shown), and then nothing may change.
bool SettleUnsavedEdits(QWidget* mainWindow);

// The same, asking only when the shown form's player is one of `positions`.
bool SettleUnsavedEditsOf(QWidget* mainWindow, const std::vector<std::size_t>& positions);

// Closing `mainWindow` first settles the unsaved edits; a cancel keeps the window open.
void GuardWindowClose(QMainWindow* mainWindow);

}  // namespace ui
