#pragma once

// The document library's names live in golvara::document. Its code sees the names of the
// libraries below it unqualified; the older `functions` namespace, where
// the rest of the program looks the core's names up, reaches them too.

namespace golvara::sys {}
namespace golvara::format {}
namespace golvara::document {
using namespace golvara::sys;
using namespace golvara::format;
}  // namespace golvara::document
namespace functions {
using namespace golvara::document;
}  // namespace functions
