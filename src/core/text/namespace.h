#pragma once

// The text library's names live in golvara::text. Its code sees the names of the
// libraries below it unqualified; the older `functions` namespace, where
// the rest of the program looks the core's names up, reaches them too.

namespace golvara::sys {}
namespace golvara::format {}
namespace golvara::text {
using namespace golvara::sys;
using namespace golvara::format;
}  // namespace golvara::text
namespace functions {
using namespace golvara::text;
}  // namespace functions
