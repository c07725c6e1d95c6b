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
// (a letter and its accented forms, in either case, share one), worked out once per sort from
// the collator itself. Names with a character whose place that key cannot tell (such as æ or
// ß), and names whose keys tie, are ordered by their collator sort keys. On Windows, whose
// collation the short keys do not follow, every name is ordered by the collator's comparison.
std::vector<std::uint32_t> CollatedOrder(std::size_t count,
                                         const std::function<std::string_view(std::size_t)>& name,
                                         const QCollator& collator, bool ascending);

}  // namespace ui
