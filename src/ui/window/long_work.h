#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QThread;

namespace ui {

// How far a piece of long work got, written by the thread doing it and read by the window.
class WorkProgress final {
 public:
  // `done` of `total` is done; false once the user cancelled.
  bool Report(std::uint64_t done, std::uint64_t total) {
    done_.store(done, std::memory_order_relaxed);
    total_.store(total, std::memory_order_relaxed);
    return !Cancelled();
  }
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  std::uint64_t Done() const { return done_.load(std::memory_order_relaxed); }
  std::uint64_t Total() const { return total_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<bool> cancelled_{false};
};

// The window's one way to do long work: each piece runs on a thread of its own while the
// event thread goes on repainting and answering, and its ending is handed back to the event
// thread. The rule that keeps the document safe: other threads only read it, and it changes
// only on the event thread while no work runs — so every command that writes (or replaces the
// document) is disabled while Busy(), and readers may run side by side. WorkBar shows the
// progress. Small work (`small`) runs at once on the event thread, through the same code.
class LongWork final : public QObject {
  Q_OBJECT

 public:
  struct Task;

  explicit LongWork(QObject* parent = nullptr);
  ~LongWork() override;

  // Runs `work` on another thread, then `finish` on the event thread (not when this object
  // went first). `label` says what runs; `cancellable` offers Cancel, which makes the
  // progress's reports return false (only for work that has written nothing yet).
  void Run(const QString& label, bool cancellable, std::function<void(WorkProgress&)> work,
           std::function<void()> finish, bool small = false);

  // Whether any work runs; the commands that write wait for none.
  bool Busy() const { return !tasks_.empty(); }
  // What the latest running work is, and how far it got; null when none runs.
  const Task* Current() const { return tasks_.empty() ? nullptr : tasks_.back().get(); }
  QString CurrentLabel() const;
  WorkProgress* CurrentProgress() const;
  bool CurrentCancellable() const;

  // Runs events until no work runs (for closing the window and for tests).
  void WaitIdle();
  // Work at or above this many players runs off the event thread; tests lower it to 0 to run
  // everything the way a million players would.
  static std::size_t& OffThreadFrom();
  // Called with the progress of each cancellable work as it starts, for tests that cancel it.
  static std::function<void(WorkProgress&)>& StartObserver();

 signals:
  // Work started or ended: Busy() may have changed.
  void busyChanged(bool busy);

 private:
  void Finished(Task* task);

  std::vector<std::unique_ptr<Task>> tasks_;
};

// Whether work on `players` players goes off the event thread.
bool IsLarge(std::size_t players);

}  // namespace ui
