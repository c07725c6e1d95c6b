#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

namespace ui {

// A progress bar over a window for long work done on the event thread, which reports now and
// then how far it got. The bar shows once the work has taken half a second; each report lets
// the window repaint and answer, while the dialog, being window-modal, keeps the user from
// starting anything else in it. Its Cancel button makes the next report return false.
class ProgressRunner final {
 public:
  ProgressRunner(QWidget* window, const QString& label);
  ~ProgressRunner();
  ProgressRunner(const ProgressRunner&) = delete;
  ProgressRunner& operator=(const ProgressRunner&) = delete;

  // `done` of `total` is done; false once the user cancelled.
  bool Report(std::uint64_t done, std::uint64_t total);
  bool Cancelled() const;

 private:
  std::unique_ptr<QProgressDialog> dialog_;
  QElapsedTimer sinceEvents_;
};

// Called with the progress dialog at every report, for tests that press its Cancel button.
using ProgressObserver = std::function<void(QProgressDialog& dialog)>;
// Puts `observer` in use (an empty one removes it) and returns the previous one.
ProgressObserver SetProgressObserver(ProgressObserver observer);

// Runs `work` on another thread while a busy bar without a Cancel button shows over `window`
// (after half a second) and the window keeps repainting; returns when the work is done. The
// work must not touch anything the event thread uses meanwhile.
void RunBusy(QWidget* window, const QString& label, const std::function<void()>& work);

// A busy bar without a Cancel button over `window` for as long as it lives, for work on the
// event thread that reports no progress, such as one safe write of a large file. It shows at
// once, and only when `large`; the window does not repaint until the work is done.
class BusyNotice final {
 public:
  BusyNotice(QWidget* window, const QString& label, bool large);
  ~BusyNotice();
  BusyNotice(const BusyNotice&) = delete;
  BusyNotice& operator=(const BusyNotice&) = delete;

 private:
  std::unique_ptr<QProgressDialog> dialog_;
};

// Work on this many players or more gets a BusyNotice.
inline constexpr std::size_t kManyPlayers = 100000;

}  // namespace ui
