#pragma once

#include <span>

#include "document/namespace.h"
#include "format/messages.h"

namespace golvara::msg {
#define GOLVARA_MESSAGE(name, text) inline constexpr sys::MessageFormat name{#name, text};
#include "document/messages.def"
#undef GOLVARA_MESSAGE
}  // namespace golvara::msg

namespace golvara::document {

// Every message of the document library.
std::span<const MessageFormat* const> DocumentMessages();

}  // namespace golvara::document
