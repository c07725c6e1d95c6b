#pragma once

// Comparing two databases that need not hold the same list, and the patch file that carries
// the changes from one to the other.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"
#include "document/record_diff.h"
#include "format/player_fields.h"
#include "patch/namespace.h"

namespace golvara::patch {

// One player of either list: its positions in the first (`from`) and the second (`to`) list,
// one of them missing when the player is only in the other.
struct PlayerPair {
  std::optional<std::size_t> from;
  std::optional<std::size_t> to;
};

// The players of `from` and `to` paired: by list position when both lists hold the same
// Begin:Id at every position; otherwise each Begin:Id pairs its records in list order (the
// first in `from` with the first in `to`, and so on). In `from`'s order, then the players only
// in `to` in `to`'s order.
std::vector<PlayerPair> PairPlayers(const PlayerDatabase& from, const PlayerDatabase& to);

// `base` (the database chosen at `path`) with its players paired with `document`'s as `diff
// BASE DOCUMENT` pairs them, for the document's marks to compare with (CompareWithBase).
std::shared_ptr<const ComparisonBase> PairedBase(std::shared_ptr<const PlayerDatabase> base,
                                                 const PlayerDatabase& document, std::string path);

// "BEGIN:ID" of the player at a list position, upper-case hex.
std::string PlayerKeyText(const PlayerDatabase& players, std::size_t position);

// The lines `diff A B` prints: every change of the paired players as ChangeLine gives it (with
// `from`'s index), "#INDEX BEGIN:ID only in A" and "#INDEX BEGIN:ID only in B" for the others
// (the index in the file named).
void ForEachCompareLine(const PlayerDatabase& from, const PlayerDatabase& to,
                        std::span<const PlayerPair> pairs,
                        const std::function<void(const std::string& line)>& visit);

// A value as a patch writes it: in double quotes, with inner quotes doubled, when it is empty,
// holds " -> ", a double quote or a control character, or starts or ends with a space or a
// tab; as it stands otherwise.
std::string QuotePatchValue(std::string_view value);

// The value of `field` in `record` as a patch holds it: as `show` writes it, except that a code
// no table holds is "0xNN".
std::string PatchValue(std::span<const std::uint8_t> record, const models::Player& player,
                       const PlayerField& field);

// The changes from `before` to `after` (same Begin and Id) as a patch carries them: field by
// field when applying those values to `before` gives exactly `after`, else one RawData change
// of the two records in hex. Values unquoted.
std::vector<FieldChange> PatchChanges(std::span<const std::uint8_t> before,
                                      std::span<const std::uint8_t> after);

inline constexpr std::string_view kPatchFirstLine = "# golvara patch 1";

// Every line of the patch from `from` to `to`: the header (kPatchFirstLine, "# from: NAME"
// with `fromName`'s base name, "# sha256: HEX" of `from`'s file), then for each changed player
// "# player #INDEX BEGIN:ID FULLNAME" and its change lines; players in one list only as
// comments.
void ForEachPatchLine(const PlayerDatabase& from, const PlayerDatabase& to,
                      std::span<const PlayerPair> pairs, std::string_view fromName,
                      const std::function<void(const std::string& line)>& visit);

}  // namespace golvara::patch
