#pragma once

#include <QByteArray>

#include "ui/table/player_filter.h"

namespace ui {

// What the player table of a window remembers across rebuilds of the window's content: the
// header (columns shown, widths, sort) and the filters. The window's ViewState holds it.
struct TableState {
  // QHeaderView::saveState of the table's header; empty until the table was first built.
  QByteArray header;
  // Whether the user set a column's width; until then the columns are fitted to the table.
  bool userWidths = false;
  PlayerFilter filter;
};

}  // namespace ui
