#pragma once

// The sys library's names live in golvara::sys. the older `functions` namespace, where
// the rest of the program looks the core's names up, reaches them too.

namespace golvara::sys {}
namespace functions {
using namespace golvara::sys;
}  // namespace functions
namespace golvara::sys::detail {}
namespace functions::detail {
using namespace golvara::sys::detail;
}  // namespace functions::detail
namespace golvara::sys::platform {}
namespace functions::platform {
using namespace golvara::sys::platform;
}  // namespace functions::platform
// The messages of every library, by identifier.
namespace golvara::msg {}
namespace functions {
namespace msg = ::golvara::msg;
}  // namespace functions
