#pragma once

#include <span>
#include <vector>

#include "csv/namespace.h"
#include "patch/messages.h"

namespace golvara::msg {
#define GOLVARA_MESSAGE(name, text) inline constexpr sys::MessageFormat name{#name, text};
#include "csv/messages.def"
#undef GOLVARA_MESSAGE
}  // namespace golvara::msg

namespace golvara::csv {

// Every message of the csv library.
std::span<const MessageFormat* const> CsvMessages();

// Every message the core can give: those of all five libraries.
std::vector<const MessageFormat*> CoreMessages();

}  // namespace golvara::csv
