#pragma once

#include <span>

#include "document/messages.h"
#include "patch/namespace.h"

namespace golvara::msg {
#define GOLVARA_MESSAGE(name, text) inline constexpr sys::MessageFormat name{#name, text};
#include "patch/messages.def"
#undef GOLVARA_MESSAGE
}  // namespace golvara::msg

namespace golvara::patch {

// Every message of the patch library.
std::span<const MessageFormat* const> PatchMessages();

}  // namespace golvara::patch
