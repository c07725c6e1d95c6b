#pragma once

#include <optional>
#include <string>
#include <vector>

#include "format/player.h"
#include "sys/error.h"
#include "sys/paths.h"

namespace functions {

inline constexpr std::string_view kInvalidHeaderMessage =
    "Invalid file format - expected DMFIv1.0 header";
inline constexpr std::string_view kNoPlayersMessage = "No players found in file";

// What opening a chosen file produced.
struct LoadOutcome {
  // Derived as soon as the chosen file was read; empty before that.
  std::string toModifyFilename;
  // Set once the working copy passed the header test (possibly empty): the new player list.
  std::optional<std::vector<models::Player>> players;
  // The message to show, if the load failed.
  std::optional<Error> error;
};

// Reads the chosen file, creates the working copy beside it if it does not exist yet (the
// chosen file is never written), reads the working copy, tests its header and extracts its
// players. Messages: "Error reading file: %v", the header message, "No players found in file".
LoadOutcome LoadPlayerFile(const std::string& currentFilename);

// The message of a file too large for this machine's memory.
Error OutOfMemoryError(const std::string& path);

// The first steps of LoadPlayerFile, up to the header test: the working copy's whole file.
struct WorkingCopyOutcome {
  std::string toModifyFilename;
  // Set once the working copy passed the header test.
  std::optional<models::Bytes> file;
  std::optional<Error> error;
};
WorkingCopyOutcome OpenWorkingCopy(const std::string& currentFilename);

}  // namespace functions
