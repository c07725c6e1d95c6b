#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;

namespace ui {

class LongWork;

// The one progress presentation of the window's long work, in its status bar: what runs, a
// bar (busy when the work cannot tell how far it got) and Cancel where the work allows it. It
// shows once the work has taken 300 ms and hides when none runs.
class WorkBar final : public QWidget {
  Q_OBJECT

 public:
  explicit WorkBar(LongWork& work, QWidget* parent = nullptr);

  static constexpr int kShowAfterMs = 300;

 private:
  void OnBusyChanged(bool busy);
  void Update();

  LongWork& work_;
  QLabel* label_;
  QProgressBar* bar_;
  QToolButton* cancel_;
  QTimer timer_;
  QElapsedTimer since_;
};

}  // namespace ui
