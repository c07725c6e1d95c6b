#pragma once

#include <cstdint>
#include <string_view>

class QWidget;

namespace functions {

// The save refuses with this while a validated entry holds text that fails its rule.
inline constexpr std::string_view kFixValidationMessage =
    "Please fix validation errors before saving";
// The save refuses with this once another file has been chosen after the form was built.
inline constexpr std::string_view kStaleFormMessage =
    "Another database file has been opened since this player was shown. Select the player "
    "again to edit it.";
// The save refuses with this while the listed players do not come from the last chosen file
// (its load failed, so saves would go to the wrong working copy).
inline constexpr std::string_view kListNotCurrentMessage =
    "The players on display were not loaded from the last chosen file. Open a database again "
    "to save changes.";

// The details form of players[playerID] (State().players), wrapped in a scroll area; dialogs
// open over `mainWindow`. `playerID` must be a valid position when the form is built.
QWidget* CreatePlayerDetailsForm(std::int64_t playerID, QWidget* mainWindow);

}  // namespace functions
