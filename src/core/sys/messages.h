#pragma once

#include <span>

#include "sys/error.h"
#include "sys/namespace.h"

// Every message a library can give is a MessageFormat declared once in its messages.def, in
// the one namespace golvara::msg, so the window can find each by identifier and a test can
// walk them all.
namespace golvara::msg {
#define GOLVARA_MESSAGE(name, text) inline constexpr sys::MessageFormat name{#name, text};
#include "sys/messages.def"
#undef GOLVARA_MESSAGE
}  // namespace golvara::msg

namespace golvara::sys {

// Every message of the sys library.
std::span<const MessageFormat* const> SysMessages();

}  // namespace golvara::sys
