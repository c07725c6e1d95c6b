#pragma once

#include <cstdint>
#include <vector>

namespace models {

// A file image or a record's bytes.
using Bytes = std::vector<std::uint8_t>;

}  // namespace models
