#pragma once

#include <QTableView>

namespace ui {

// The view of the player table. Taking the focus makes no row current by itself (a plain
// QTableView makes its first row current, without selecting it, when it gets the focus with
// none), so only a click, a key or the search field's Down picks a row. It tells when it has
// handled a click or a key, so that whoever opens rows can put the highlight back once the
// view has done with the selection.
class PlayerTableView final : public QTableView {
  Q_OBJECT

 public:
  using QTableView::QTableView;

  // Whether a mouse press, double click or key press is going through the view.
  bool HandlingInput() const { return handling_ > 0; }

 signals:
  // A mouse press, double click or key press went through the view.
  void inputHandled();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Runs `run`, which hands the event to the base view, then tells inputHandled.
  template <typename Run>
  void Handle(Run run);

  int handling_ = 0;
};

}  // namespace ui
