#pragma once

// Reading a patch file: the text `diff --patch` writes, perhaps edited by hand.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "patch/messages.h"
#include "patch/namespace.h"
#include "sys/error.h"

namespace golvara::patch {

// No line of a patch is longer: the longest is a RawData line of two records in hex.
inline constexpr std::size_t kMaxPatchLineLength = 1 << 20;

// One change line, "#INDEX BEGIN:ID FIELD: OLD -> NEW", its values unquoted.
struct PatchChange {
  std::size_t line = 0;    // in the file, from 1
  std::size_t index = 0;   // the player's list position in the database the patch was made from
  std::string key;         // "BEGIN:ID", upper-case hex
  std::string_view field;  // a field's column name (the field table's own text), or "RawData"
  std::string oldValue;
  std::string newValue;
  // The "# player" line (in Patch::players) that heads this player's lines, if any.
  std::optional<std::size_t> player;
};

// A "# player #INDEX BEGIN:ID FULLNAME" line.
struct PatchPlayer {
  std::size_t index = 0;
  std::string key;
  std::string fullName;
};

// A line that is neither a comment nor a change; the rule names the line.
struct UnreadableLine {
  std::size_t line = 0;
  Error rule;
};

struct Patch {
  std::string from;                  // "# from:" of the header, empty when absent
  std::string sha256;                // "# sha256:" of the header, lower case, empty when absent
  std::vector<PatchChange> changes;  // in file order
  std::vector<PatchPlayer> players;
  std::vector<UnreadableLine> unreadable;
};

// Reads a patch: UTF-8 text, "\n" or "\r\n" line ends. Lines starting with "# " (or a lone
// "#") are comments, among them the header and the "# player" lines; empty lines and diff's
// "#INDEX BEGIN:ID only in A" (or B) lines are skipped.
// A value in double quotes (inner quotes doubled) is read exactly; one without is read
// without the spaces around it. Fails when the text is not UTF-8, a line is longer than
// kMaxPatchLineLength, or the first line names another version.
Result<Patch> ReadPatch(std::span<const std::uint8_t> text);

// ReadPatch of the file at `path`; a file that cannot be read fails with "Error reading patch
// file: %v".
Result<Patch> ReadPatchFile(const std::string& path);

}  // namespace golvara::patch
