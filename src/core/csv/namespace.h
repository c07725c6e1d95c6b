#pragma once

// The csv library's names live in golvara::csv. Its code sees the names of the
// libraries below it unqualified; the older `functions` namespace, where
// the rest of the program looks the core's names up, reaches them too.

namespace golvara::sys {}
namespace golvara::format {}
namespace golvara::document {}
namespace golvara::patch {}
namespace golvara::csv {
using namespace golvara::sys;
using namespace golvara::format;
using namespace golvara::document;
using namespace golvara::patch;
}  // namespace golvara::csv
namespace functions {
using namespace golvara::csv;
}  // namespace functions
namespace golvara::csv::detail {}
namespace functions::detail {
using namespace golvara::csv::detail;
}  // namespace functions::detail
