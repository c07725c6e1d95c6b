#pragma once

// The core's messages, written in English for the command-line tool, as the editor shows
// them: in the interface language, through the translation tables.

#include <QString>

#include <string_view>

namespace ui {

// `coreMessage` in the active language: a message the core is known to give is rebuilt from
// its translated form, with the parts it quotes (paths, numbers) kept and its causes
// translated the same way; anything else is shown as it is.
QString ShownMessage(std::string_view coreMessage);

// LabelText(key) with %1, %2, ... replaced by `args` in one pass, so an argument that holds
// "%2" itself stays as it is.
QString LabelWith(std::string_view key, std::initializer_list<QString> args);

}  // namespace ui
