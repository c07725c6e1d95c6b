#pragma once

// What is wrong with the players of a database that reading it lets pass: stored values that a
// save would refuse, and record keys held by more than one record. The tool's `check` and the
// window's Tools menu both list these findings.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "document/namespace.h"
#include "format/player_fields.h"
#include "sys/error.h"

namespace golvara::document {

class PlayerDatabase;
struct ListedRecords;

// One thing wrong with a player, or with a record key.
struct HealthFinding {
  enum class Kind : std::uint8_t {
    kValueRefused,  // a stored number its field's rule refuses (a rating above 99)
    kDateMissing,   // a birth date the calendar lacks (31 April); `field` is the day
    kUnknownCode,   // a code byte that the field's table does not hold
    kSharedKey,     // a Begin and Id held by more than one record
  };
  Kind kind = Kind::kValueRefused;
  FieldId field = FieldId::Begin;
  // The record's marker and Id, as stored.
  std::array<std::uint8_t, 5> key{};
  // The player's list position; for kSharedKey the first record holding the key.
  std::size_t position = 0;
  // kValueRefused: the stored number; kUnknownCode: the code byte; kDateMissing: day + 256 *
  // month + 65536 * year. FindingValueText tells it.
  std::int64_t value = 0;
  // kSharedKey: the records holding the key are HealthReport::holders[firstHolder, +holderCount).
  std::size_t firstHolder = 0;
  std::size_t holderCount = 0;
};

struct HealthReport {
  // The players' findings in list order (a player's in record order), unless they went to a
  // visitor, then one kSharedKey finding per key held more than once, in the order of the
  // key's first holder (unless they went to SharedKeyBatches).
  std::vector<HealthFinding> findings;
  // The holders of the shared keys, in list order per key. 32-bit: a list of more players
  // would take a file of over 200 GB, and ten million holders take 40 MB.
  std::vector<std::uint32_t> holders;
  // The progress asked to stop; the findings are those of the players checked before.
  bool cancelled = false;

  bool Empty() const { return findings.empty(); }
};

// Called now and then while the players are checked; returning false stops the check.
using HealthProgress = std::function<bool(std::size_t done, std::size_t total)>;
// Takes each player's finding as it is found, instead of the report: the tool prints them as
// they come, so a file whose every byte is wrong needs no memory for its findings.
using FindingVisitor = std::function<void(const HealthFinding& finding)>;

// Takes the keys held more than once instead of the report, a few keys at a time: each batch
// is a report of some keys' findings, in the order of their first holders, and their holders.
// The tool prints them so, and never holds every holder of a big file at once.
struct SharedKeyBatches {
  std::function<void(const HealthReport& batch)> visit;
  // The most memory a batch's findings and holders take (a key that takes more comes alone);
  // each batch walks the players' keys once more (their Ids, two bytes a player kept while
  // they are checked), not their records. A million players take one batch.
  std::size_t bytes = std::size_t{8} << 20;
};

// Checks every player of the list: each stored number against its field's edit rule (the rule
// a save applies), the birth date against the calendar (when day and month pass their rules),
// each code against its table, and the record keys for repeats. Read from the records' bytes
// through the field table, as the decoder reads them: a field a short record lacks is not
// looked at.
HealthReport CheckHealth(const ListedRecords& records, const HealthProgress& progress = {},
                         const FindingVisitor& visit = {}, const SharedKeyBatches& shared = {});
HealthReport CheckHealth(const PlayerDatabase& players, const HealthProgress& progress = {},
                         const FindingVisitor& visit = {}, const SharedKeyBatches& shared = {});

// The value as the line shows it: a number in decimal, a code as "0x5C", a date as
// "31/4/1980"; empty for a shared key.
std::string FindingValueText(const HealthFinding& finding);

// "BC0200:00AB", the finding's key as upper-case hex.
std::string FindingKeyText(const HealthFinding& finding);

// What is wrong, as a message the window can tell in its own language: the field's rule
// ("must be a whole number between 0-99"), "This date does not exist", the table that lacks
// the code, or the positions holding a shared key ("held by #3, #17").
Error FindingProblem(const HealthReport& report, const HealthFinding& finding);

// The line the tool prints for a finding: "#INDEX BEGIN:ID FIELD: VALUE: PROBLEM", FIELD
// being the CSV column name, or "BEGIN:ID: held by #3, #17" for a shared key.
std::string FindingLine(const HealthReport& report, const HealthFinding& finding);
// The same line added to the end of `out`.
void AppendFindingLine(std::string& out, const HealthReport& report, const HealthFinding& finding);

// Whether each list position of a list of `count` players has a finding (shared keys count for
// every holder).
std::vector<bool> PlayersWithFindings(const HealthReport& report, std::size_t count);
// The same, checking `players` without keeping their findings.
std::vector<bool> PlayersWithFindings(const PlayerDatabase& players);

}  // namespace golvara::document
