#pragma once

// The whole-list entry points kept for callers that want every player at once or save one
// player into a file by its key. Each is a thin layer over PlayerDatabase, which alone opens,
// reads and writes a database file.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/namespace.h"
#include "format/player.h"
#include "sys/error.h"
#include "sys/paths.h"

namespace golvara::document {

// What opening a chosen file produced.
struct LoadOutcome {
  // Derived as soon as the chosen file was read; empty before that.
  std::string toModifyFilename;
  // Set once the working copy passed the header test (possibly empty): the new player list.
  std::optional<std::vector<models::Player>> players;
  // The message to show, if the load failed.
  std::optional<Error> error;
};

// PlayerDatabase::Open, then every player decoded into a list: reads the chosen file, creates
// the working copy beside it if it does not exist yet (the chosen file is never written),
// reads the working copy, tests its header and extracts its players. Messages: "Error reading
// file: %v", the header message, "No players found in file".
LoadOutcome LoadPlayerFile(const std::string& currentFilename);

// The players of a database image (the file's bytes after the header). Never fails. The
// players' RawData share one copy of `data`; Offset is the record's offset in the file, that
// is 8 plus its offset in `data`.
std::vector<models::Player> ExtractPlayers(std::span<const std::uint8_t> data);

// The players of a whole database file (header included, already tested). RawData views into
// `file` without copying; Offset is the record's offset in `file`.
std::vector<models::Player> ExtractPlayersFromFile(std::shared_ptr<const models::Bytes> file);

// Saves `player` into the file at `originalFilePath` itself through the document's write
// (CreatePlayerBytes, in place and at the same length, one safe write of the file). The record
// written is the one the player was loaded from (see Player::Offset), else the only record
// holding its Begin and Id; an edit that would put a record marker inside the record or does
// not fit in it is refused. Nothing is written on any error.
Status UpdatePlayerInFile(const std::string& originalFilePath, const models::Player& player);

}  // namespace golvara::document
