/*
 * Follows a LongWork by polling it. When busyChanged reports a start, a stopwatch and a repeating
 * timer begin; each tick reads the label, progress and cancel state from the work and refreshes
 * the widgets. The end of the work stops the timer and hides the bar. The work is held by
 * reference, so it must outlive the widget.
 */
#include "ui/window/work_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include "ui/form/widgets.h"
#include "ui/window/long_work.h"

namespace ui {

namespace {

// The bar counts in thousandths, so that any total fits its int range.
constexpr int kSteps = 1000;
constexpr int kUpdateMs = 50;

}  // namespace

WorkBar::WorkBar(LongWork& work, QWidget* parent)
    : QWidget(parent),
      work_(work),
      label_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      cancel_(new QToolButton(this)) {
  setObjectName(QStringLiteral("workBar"));
  label_->setObjectName(QStringLiteral("workLabel"));
  bar_->setObjectName(QStringLiteral("workProgress"));
  cancel_->setObjectName(QStringLiteral("workCancel"));
  bar_->setMaximumWidth(200);
  bar_->setTextVisible(false);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  layout->addWidget(cancel_);
  connect(cancel_, &QToolButton::clicked, this, [this] {
    if (WorkProgress* progress = work_.CurrentProgress()) progress->Cancel();
    cancel_->setEnabled(false);
  });
  timer_.setInterval(kUpdateMs);
  connect(&timer_, &QTimer::timeout, this, &WorkBar::Update);
  connect(&work_, &LongWork::busyChanged, this, &WorkBar::OnBusyChanged);
  hide();
  // Work may already be running when the bar is made, with its busyChanged signal gone by, so the
  // state is read once here.
  OnBusyChanged(work_.Busy());
}

void WorkBar::OnBusyChanged(bool busy) {
  if (busy) {
    since_.start();
    timer_.start();
  } else {
    timer_.stop();
    hide();
  }
}

void WorkBar::Update() {
  if (!work_.Busy()) {
    timer_.stop();
    hide();
    return;
  }
  if (since_.elapsed() < kShowAfterMs) return;
  label_->setText(work_.CurrentLabel());
  const WorkProgress* progress = work_.CurrentProgress();
  const std::uint64_t total = progress != nullptr ? progress->Total() : 0;
  // The total is also 0 when there is no progress object, so the else branch can use the pointer
  // and divide.
  if (total == 0) {
    bar_->setRange(0, 0);
  } else {
    bar_->setRange(0, kSteps);
    // The min keeps a Done above the total within the range. For example, 250 of 400 gives 250 *
    // 1000 / 400 = 625.
    bar_->setValue(static_cast<int>(std::min(progress->Done(), total) * kSteps / total));
  }
  // In the language active now, which may have changed since the bar was made.
  cancel_->setText(LabelText("work_cancel"));
  const bool cancellable = work_.CurrentCancellable();
  cancel_->setVisible(cancellable);
  if (cancellable && progress != nullptr) cancel_->setEnabled(!progress->Cancelled());
  show();
}

}  // namespace ui
