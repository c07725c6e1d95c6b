#pragma once

#include <string_view>

#include "format/player.h"
#include "format/player_fields.h"
#include "sys/error.h"

namespace ui {

// What is wrong with `name` as the new value of the name field `id` (SurName or FullName) of
// `player`, as a message in the interface language, or nothing. The core's
// rules decide, as for `set` and the import: every character must be in the character table
// (the message names the first one that is not) and the name no longer than the stored
// length (the message gives the maximum); a shorter name is padded when saved. The name the
// record holds is always accepted.
functions::Status CheckNameEntry(functions::FieldId id, std::string_view name,
                                 const models::Player& player);

}  // namespace ui
