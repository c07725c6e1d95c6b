#pragma once

// Reading a patch file: the text `diff --patch` writes, perhaps edited by hand.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "patch/messages.h"
#include "patch/namespace.h"
#include "sys/error.h"
#include "sys/files.h"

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

// What a patch says of itself, read without keeping its lines.
struct PatchHeader {
  std::string from;    // as Patch::from
  std::string sha256;  // as Patch::sha256
  // Whether its change lines name their players under ever larger #INDEXes, as diff writes
  // them, so that each player's lines follow one another.
  bool playersInOrder = true;
};

// The checks ReadPatch makes of the text as a whole (UTF-8, line lengths, the version), and
// the header.
Result<PatchHeader> ReadPatchHeader(std::span<const std::uint8_t> text);

// Takes the lines of a patch one at a time, in file order.
class PatchVisitor {
 public:
  virtual ~PatchVisitor() = default;
  // A change line, and the "# player" line before it when that names the same #INDEX and
  // Begin:Id (Patch::changes' `player`). The change lives only for the call. False stops.
  virtual bool Change(const PatchChange& change, const PatchPlayer* player) = 0;
  virtual void Player(const PatchPlayer& player) = 0;
  virtual void Unreadable(UnreadableLine line) = 0;
};

// Where the reading of a patch has come to: every byte before `offset` has been read, and the
// reading goes on from there. Called about once a megabyte, for handing back what lies behind.
using PatchReadTo = std::function<void(std::size_t offset)>;

// The lines of a text ReadPatchHeader accepted, read as ReadPatch reads them, handed to
// `visitor` without being kept; `readTo`, when set, is told how far the reading has come.
void VisitPatch(std::span<const std::uint8_t> text, PatchVisitor& visitor,
                const PatchReadTo& readTo = {});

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

// The file at `path` mapped to be read only (ReadOnlyFile), failing as ReadPatchFile does.
Result<ReadOnlyFile> MapPatchFile(const std::string& path,
                                  ReadOnlyFile::Reading reading = ReadOnlyFile::Reading::kAnyOrder);

}  // namespace golvara::patch
