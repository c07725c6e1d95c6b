#pragma once

class QWidget;

namespace ui {

class PlayerTableModel;
struct PlayerFilter;

// The filter bar over the player table: nationality, nation of birth, a role (any of the
// six), player type, preferred foot, an age range, rating conditions, changed players and
// players with a finding of the health check, all combined, and
// a button clearing them. It shows `filter`, changes it as the user edits it, and every change
// refilters `model`. `filter` must outlive the bar.
QWidget* MakeFilterBar(PlayerFilter& filter, PlayerTableModel* model);

}  // namespace ui
