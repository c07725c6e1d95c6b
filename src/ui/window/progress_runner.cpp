#include "ui/window/progress_runner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>

#include <algorithm>
#include <utility>

namespace ui {

namespace {

// The bar counts in steps of a thousandth, so that any total fits its int range.
constexpr int kSteps = 1000;
// The bar appears once the work has taken this long.
constexpr int kShowAfterMs = 500;
// Reports closer together than this do not stop the work for events.
constexpr int kEventsEveryMs = 30;

ProgressObserver& Observer() {
  static ProgressObserver observer;
  return observer;
}

std::unique_ptr<QProgressDialog> MakeDialog(QWidget* window, const QString& label,
                                            bool cancellable) {
  auto dialog = std::make_unique<QProgressDialog>(window);
  dialog->setObjectName(QStringLiteral("progressDialog"));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setLabelText(label);
  dialog->setMinimumDuration(kShowAfterMs);
  dialog->setAutoClose(false);
  dialog->setAutoReset(false);
  if (!cancellable) dialog->setCancelButton(nullptr);
  return dialog;
}

}  // namespace

ProgressRunner::ProgressRunner(QWidget* window, const QString& label)
    : dialog_(MakeDialog(window, label, true)) {
  dialog_->setRange(0, kSteps);
  dialog_->setValue(0);
  sinceEvents_.start();
}

ProgressRunner::~ProgressRunner() {
  dialog_->close();
}

bool ProgressRunner::Report(std::uint64_t done, std::uint64_t total) {
  const std::uint64_t step = total == 0 ? kSteps : std::min(done, total) * kSteps / total;
  if (Observer()) Observer()(*dialog_);
  if (sinceEvents_.elapsed() >= kEventsEveryMs) {
    dialog_->setValue(static_cast<int>(step));
    // Until the bar shows, nothing keeps the user from the window: input waits till the end.
    QCoreApplication::processEvents(dialog_->isVisible() ? QEventLoop::AllEvents
                                                         : QEventLoop::ExcludeUserInputEvents);
    sinceEvents_.restart();
  }
  return !dialog_->wasCanceled();
}

bool ProgressRunner::Cancelled() const {
  return dialog_->wasCanceled();
}

ProgressObserver SetProgressObserver(ProgressObserver observer) {
  std::swap(Observer(), observer);
  return observer;
}

void RunBusy(QWidget* window, const QString& label, const std::function<void()>& work) {
  const std::unique_ptr<QProgressDialog> dialog = MakeDialog(window, label, false);
  dialog->setRange(0, 0);
  QEventLoop loop;
  QThread* thread = QThread::create(work);
  QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
  thread->start();
  // Input to the window is blocked by the modal bar; anything else runs meanwhile.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  thread->wait();
  delete thread;
  dialog->close();
}

BusyNotice::BusyNotice(QWidget* window, const QString& label, bool large) {
  if (!large) return;
  dialog_ = MakeDialog(window, label, false);
  dialog_->setRange(0, 0);
  dialog_->setMinimumDuration(0);
  dialog_->show();
  // Once, so that the bar is drawn before the work holds the event thread.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyNotice::~BusyNotice() {
  if (dialog_) dialog_->close();
}

}  // namespace ui
