/*
 * Runs pieces of work on threads of their own and brings each ending back to the thread this
 * object lives in. Run records a task and starts its thread; the thread's finished signal is
 * queued to Finished, which removes the task and calls its ending. The task list is touched only
 * on that thread, while the worker shares just the atomic progress.
 */
#include "ui/window/long_work.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <utility>

namespace ui {

// Held by unique_ptr, so its address stays valid for the running thread while the list grows or
// shrinks.
struct LongWork::Task {
  QString label;
  bool cancellable = false;
  WorkProgress progress;
  std::function<void()> finish;
  QThread* thread = nullptr;
};

LongWork::LongWork(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("longWork"));
}

LongWork::~LongWork() {
  // Work still running must not outlive what it reads: it is asked to stop and waited for.
  for (const auto& task : tasks_) {
    task->progress.Cancel();
    task->finish = nullptr;
  }
  // Waiting starts only after all tasks were told to cancel, so they wind down side by side.
  for (const auto& task : tasks_) {
    task->thread->wait();
    delete task->thread;
  }
}

std::size_t& LongWork::OffThreadFrom() {
  static std::size_t players = 20000;
  return players;
}

std::function<void(WorkProgress&)>& LongWork::StartObserver() {
  static std::function<void(WorkProgress&)> observer;
  return observer;
}

// The limit itself counts as large: with 20000, 19999 players is small and 20000 is large.
bool IsLarge(std::size_t players) {
  return players >= LongWork::OffThreadFrom();
}

void LongWork::Run(const QString& label, bool cancellable, std::function<void(WorkProgress&)> work,
                   std::function<void()> finish, bool small) {
  // Small work and its ending are over before Run returns; no task is listed and busyChanged is
  // not emitted.
  if (small) {
    WorkProgress progress;
    if (cancellable && StartObserver()) StartObserver()(progress);
    work(progress);
    if (finish) finish();
    return;
  }
  auto task = std::make_unique<Task>();
  task->label = label;
  task->cancellable = cancellable;
  task->finish = std::move(finish);
  Task* raw = task.get();
  if (cancellable && StartObserver()) StartObserver()(raw->progress);
  raw->thread = QThread::create([raw, work = std::move(work)] { work(raw->progress); });
  connect(
      raw->thread, &QThread::finished, this, [this, raw] { Finished(raw); }, Qt::QueuedConnection);
  tasks_.push_back(std::move(task));
  raw->thread->start();
  // Only the step from idle to one task is announced; a second task running beside it emits
  // nothing.
  if (tasks_.size() == 1) emit busyChanged(true);
}

void LongWork::Finished(Task* task) {
  const auto found =
      std::find_if(tasks_.begin(), tasks_.end(), [task](const auto& t) { return t.get() == task; });
  if (found == tasks_.end()) return;
  // Taken out of the list before the ending runs, since that may call Run and add to the list.
  std::unique_ptr<Task> done = std::move(*found);
  tasks_.erase(found);
  done->thread->wait();
  delete done->thread;
  // The ending runs with the work counted out, so that it may start more or write.
  if (tasks_.empty()) emit busyChanged(false);
  if (done->finish) done->finish();
}

QString LongWork::CurrentLabel() const {
  return tasks_.empty() ? QString() : tasks_.back()->label;
}

WorkProgress* LongWork::CurrentProgress() const {
  return tasks_.empty() ? nullptr : &tasks_.back()->progress;
}

bool LongWork::CurrentCancellable() const {
  return !tasks_.empty() && tasks_.back()->cancellable;
}

// Endings arrive as queued events, so this must run events rather than just wait for threads. An
// ending that starts more work keeps the loop going.
void LongWork::WaitIdle() {
  while (Busy()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
}

}  // namespace ui
