#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/csv.h"
#include "core/document.h"
#include "core/error.h"

namespace functions {

// The players at `positions` of `database`, in that order, as a source for the CSV functions.
PlayerSource PlayersAt(const PlayerDatabase& database, std::vector<std::uint32_t> positions);

// Writes the CSV of the players at `positions` of `database`, in that order and in the format
// of the whole list's export, to `filename`; refuses to write over a database
// (CheckCsvTarget).
Status ExportCsvOf(const PlayerDatabase& database, std::vector<std::uint32_t> positions,
                   const std::string& filename);

}  // namespace functions
