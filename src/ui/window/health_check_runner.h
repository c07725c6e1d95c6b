#pragma once

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "document/health_check.h"

class QWidget;

namespace ui {

class EditorSession;
class HealthDialog;

// Tools > Check database: runs the health check on the session's database as long work (off
// the event thread for a large one) and shows its findings in one dialog per window. While the
// dialog is open it checks again after every write, so fixed players leave the list; opening
// another file closes it.
class HealthCheckRunner final : public QObject {
  Q_OBJECT

 public:
  // `openPlayer` opens a list position in the form (after the unsaved-edits question).
  HealthCheckRunner(QWidget* window, EditorSession& session,
                    std::function<bool(std::size_t position)> openPlayer);

  // How many of the players' findings the dialog lists at most (40 bytes each).
  static constexpr std::size_t kListedFindings = 1'000'000;

  // Shows the dialog and checks the database.
  void Run();
  // Rebuilds an open dialog in the active language, with the findings it showed.
  void Retranslate();

  // The dialog, while it exists.
  HealthDialog* Dialog() const;

 private:
  HealthDialog* ShowDialog();
  void CloseDialog();
  // Checks now, or once the work that runs has ended.
  void Start();
  void Finished(std::shared_ptr<const functions::HealthReport> report, std::size_t total,
                std::uint64_t serial, std::size_t players);

  QWidget* window_;
  EditorSession& session_;
  std::function<bool(std::size_t)> openPlayer_;
  QPointer<HealthDialog> dialog_;
  std::shared_ptr<const functions::HealthReport> shown_;
  std::size_t shownTotal_ = 0;
  std::uint64_t shownSerial_ = 0;
  std::size_t shownPlayers_ = 0;
  bool running_ = false;
  bool waiting_ = false;
};

}  // namespace ui
