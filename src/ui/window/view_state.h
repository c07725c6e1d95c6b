#pragma once

#include <cstdint>
#include <string>

#include "ui/table/table_state.h"

namespace ui {

// What the views of one editor window remember across rebuilds of its content (a language
// switch): the player open in the details form, the player table's header and filters, and
// the search text. The window owns it; the database itself is the session's.
struct ViewState {
  // List position of the player last opened in the details form, -1 for none.
  std::int64_t openPosition = -1;
  TableState table;
  // The search text exactly as typed.
  std::string searchText;
  // The table's width where the user dragged the divider, -1 until then (see EditorSplit).
  int tableWidth = -1;
};

}  // namespace ui
