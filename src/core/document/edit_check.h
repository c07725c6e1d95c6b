#pragma once

// The one check an edit passes before it is written, whichever door it comes through: the
// form's save, `set`, the CSV import and the bulk edit. Each value's own rule (ValueRule) is
// checked where the value is read; this adds the rules across fields, the room in the record
// and the marker check. No door adds a rule of its own.

#include <cstdint>
#include <span>

#include "document/namespace.h"
#include "format/player.h"
#include "sys/error.h"

namespace golvara::document {

// The rules across fields, on a record's bytes before and after an edit: when the edit
// changes the birth day, month or year, the date they give must exist. A stored date the edit
// leaves alone is kept as it is, real or not.
Status CheckFieldsTogether(std::span<const std::uint8_t> stored,
                           std::span<const std::uint8_t> updated);

// The check of new bytes for a record, for a planner that builds them without decoding a
// Player: the same length as the stored record, the rules across fields, and no record marker
// inside. The messages name the player by the key in `stored`.
Status CheckRecordEdit(std::span<const std::uint8_t> stored, std::span<const std::uint8_t> updated);

// The whole check of `edited`, a player decoded from its record (RawData) and then changed:
// the rules across fields, the room for every edited value in the record (CheckEditFits) and
// no record marker created inside it (CheckRecordEdit of the bytes it encodes to). Gives the
// record's new bytes.
Result<models::Bytes> CheckEdit(const models::Player& edited);

}  // namespace golvara::document
