#pragma once

#include <Qt>

#include <cstdint>
#include <string_view>
#include <vector>

#include "document/document.h"

namespace ui {

// Every list position of `players` ordered by table column `column`, ascending or
// descending; equal values keep list order. Numbers compare as numbers; texts by a
// case-insensitive collator of `language` ("IT" or "EN"), accents beside their base letter.
// The sort keys are made once, before sorting.
std::vector<std::uint32_t> SortPositions(const functions::PlayerDatabase& players, int column,
                                         Qt::SortOrder order, std::string_view language);

}  // namespace ui
