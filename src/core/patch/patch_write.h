#pragma once

// Writing a patch file: the lines ForEachPatchLine makes, in one safe write, never over a
// player database.

#include <cstddef>
#include <string>
#include <string_view>

#include "document/document.h"
#include "patch/namespace.h"
#include "sys/error.h"

namespace golvara::patch {

// Refuses `output` when it is `database`, its working copy, or any other file holding a player
// database; a patch goes anywhere else.
Status CheckPatchTarget(const std::string& output, const std::string& database);

// Writes the patch from `from` to `to` (ForEachPatchLine with `fromName`) into `output`, as
// `diff --patch` prints it; returns how many players it changes. Fails with "Error writing
// patch file: %v" and leaves what was at `output`.
Result<std::size_t> WritePatchFile(const PlayerDatabase& from, const PlayerDatabase& to,
                                   std::string_view fromName, const std::string& output);

}  // namespace golvara::patch
