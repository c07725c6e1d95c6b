#pragma once

#include <span>

#include "format/namespace.h"
#include "sys/messages.h"

namespace golvara::msg {
#define GOLVARA_MESSAGE(name, text) inline constexpr sys::MessageFormat name{#name, text};
#include "format/messages.def"
#undef GOLVARA_MESSAGE
}  // namespace golvara::msg

namespace golvara::format {

// Every message of the format library.
std::span<const MessageFormat* const> FormatMessages();

}  // namespace golvara::format
