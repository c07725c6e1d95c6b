#pragma once

// The patch library's names live in golvara::patch. Its code sees the names of the libraries
// below it unqualified; the older `functions` namespace, where the rest of the program looks
// the core's names up, reaches them too.

namespace golvara::sys {}
namespace golvara::format {}
namespace golvara::document {}
namespace golvara::patch {
using namespace golvara::sys;
using namespace golvara::format;
using namespace golvara::document;
}  // namespace golvara::patch
namespace functions {
using namespace golvara::patch;
}  // namespace functions
