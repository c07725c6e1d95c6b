#pragma once

#include <QSplitter>

namespace ui {

struct ViewState;

// The table from a window this wide on gets at least kTableMinWidth pixels by default.
inline constexpr int kWideWindow = 1280;
inline constexpr int kTableMinWidth = 560;

// The table's pane beside the details pane. Until the user drags the divider, the table gets
// the width the form does not use (the form stops growing at kMaxFormWidth), at least
// kTableMinWidth from a kWideWindow window on, and on smaller windows a share the filter bar
// fits in. Once dragged, the table keeps the width it was given as the window is resized,
// across rebuilds of the window (kept in `view`) and runs (in the settings).
class EditorSplit final : public QSplitter {
  Q_OBJECT

 public:
  EditorSplit(QWidget* table, QWidget* details, ViewState& view);

  // The table's width by default for a split `width` pixels wide.
  int DefaultTableWidth(int width) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Place();

  ViewState& view_;
  bool placing_ = false;
};

}  // namespace ui
