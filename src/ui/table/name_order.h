#pragma once

#include <QCollator>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace ui {

// The positions 0..count-1 ordered by `name(position)` (UTF-8) as `collator` orders them,
// ascending or descending, equal names in position order.
//
// A collator sort key for every name and a comparison sort over them would take seconds for
// a million names, so most names are ordered by a short key of their letters' primary ranks
// (a letter and its accented forms, in either case, share one) and of where their accented
// letters stand, worked out once per sort from the collator itself, and sorted by a radix
// sort whose time grows with the number of names alone. Names with a character whose place
// that key cannot tell (such as æ or ß) are ordered by their collator sort keys; names whose
// keys tie but that run past the key, or hold more accents than it tells, by their whole
// ranks. On Windows, whose collation the short keys do not follow, every name is ordered by
// the collator's comparison.
std::vector<std::uint32_t> CollatedOrder(std::size_t count,
                                         const std::function<std::string_view(std::size_t)>& name,
                                         const QCollator& collator, bool ascending);

}  // namespace ui
