#pragma once

// The format library's names live in golvara::format. Its code sees the names of the
// libraries below it unqualified; the older `functions` namespace, where
// the rest of the program looks the core's names up, reaches them too.

namespace golvara::sys {}
namespace golvara::format {
using namespace golvara::sys;
}  // namespace golvara::format
namespace functions {
using namespace golvara::format;
}  // namespace functions
namespace golvara::format::detail {}
namespace functions::detail {
using namespace golvara::format::detail;
}  // namespace functions::detail
