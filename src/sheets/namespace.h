#pragma once

// The workbook library's names live in golvara::sheets; its code sees the core's names
// unqualified.

#include "csv/namespace.h"

namespace golvara::sheets {
using namespace golvara::csv;
}  // namespace golvara::sheets
