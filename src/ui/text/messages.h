#pragma once

// The core's errors as the editor shows them: in the interface language, each found by its
// message's identifier in the window's own texts, with the arguments it was made from.

#include <QString>

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "sys/error.h"

namespace ui {

// The window's own errors, which it shows like the core's.
namespace msg {
inline constexpr functions::MessageFormat NoDatabaseOpen{"NoDatabaseOpen", "no database is open"};
inline constexpr functions::MessageFormat StepNoLongerApplies{
    "StepNoLongerApplies",
    "the record of player %s at list position %d is no longer what this step left; nothing was "
    "written"};
inline constexpr functions::MessageFormat WorkRunning{
    "WorkRunning", "the database is busy with other work; try again when it has finished"};
}  // namespace msg

// `error` in the active language, beginning with a capital letter: its message's text with
// the paths, numbers and values it names kept, field and table names under their captions,
// and the errors it wraps told the same way. An error the window has no text for (none the
// core gives) is shown as the core wrote it.
QString ShownMessage(const functions::Error& error);
// The same as it stands inside a sentence, after a colon: not capitalised.
QString MessageText(const functions::Error& error);

// The window's own messages (those of ui::msg).
std::span<const functions::MessageFormat* const> WindowMessages();

// The translation key the window shows `format` with, or nullptr when it has none.
const char* MessageKey(const functions::MessageFormat& format);

// LabelText(key) with %1, %2, ... replaced by `args` in one pass, so an argument that holds
// "%2" itself stays as it is.
QString LabelWith(std::string_view key, std::initializer_list<QString> args);
QString LabelWith(std::string_view key, const std::vector<QString>& args);

}  // namespace ui
