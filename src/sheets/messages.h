#pragma once

#include <span>

#include "csv/messages.h"
#include "sheets/namespace.h"

namespace golvara::msg {
#define GOLVARA_MESSAGE(name, text) inline constexpr sys::MessageFormat name{#name, text};
#include "sheets/messages.def"
#undef GOLVARA_MESSAGE
}  // namespace golvara::msg

namespace golvara::sheets {

// Every message of the workbook library.
std::span<const MessageFormat* const> SheetsMessages();

}  // namespace golvara::sheets
