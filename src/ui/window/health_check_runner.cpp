#include "ui/window/health_check_runner.h"

#include <utility>

#include "document/document.h"
#include "ui/dialogs/health_dialog.h"
#include "ui/form/widgets.h"
#include "ui/window/editor_session.h"
#include "ui/window/long_work.h"

namespace ui {

HealthCheckRunner::HealthCheckRunner(QWidget* window, EditorSession& session,
                                     std::function<bool(std::size_t position)> openPlayer)
    : QObject(window), window_(window), session_(session), openPlayer_(std::move(openPlayer)) {
  setObjectName(QStringLiteral("healthCheckRunner"));
  // The findings of another file mean nothing for this one.
  connect(&session_, &EditorSession::loaded, this, [this] {
    shown_.reset();
    CloseDialog();
  });
  connect(&session_, &EditorSession::recordsWritten, this, [this] {
    if (dialog_ && dialog_->isVisible()) Start();
  });
}

HealthDialog* HealthCheckRunner::Dialog() const {
  return dialog_;
}

HealthDialog* HealthCheckRunner::ShowDialog() {
  if (!dialog_) {
    dialog_ = new HealthDialog(
        window_, session_,
        [this](std::size_t position) {
          if (openPlayer_) openPlayer_(position);
        },
        [this] { Start(); });
    if (shown_) dialog_->ShowReport(shown_, shownTotal_, shownSerial_, shownPlayers_);
  }
  dialog_->show();
  dialog_->raise();
  return dialog_;
}

void HealthCheckRunner::CloseDialog() {
  if (!dialog_) return;
  // Deleted later (WA_DeleteOnClose); from now on it is no longer the window's dialog.
  HealthDialog* old = dialog_;
  dialog_ = nullptr;
  old->setObjectName(QString());
  old->close();
}

void HealthCheckRunner::Run() {
  if (session_.players() == nullptr) return;
  ShowDialog();
  Start();
}

void HealthCheckRunner::Retranslate() {
  if (!dialog_) return;
  const bool visible = dialog_->isVisible();
  CloseDialog();
  if (visible) ShowDialog();
}

void HealthCheckRunner::Start() {
  const functions::PlayerDatabase* players = session_.players();
  if (players == nullptr || running_) return;
  // Work that runs may be about to change the document, which the check reads: it starts
  // once that has ended.
  if (session_.work().Busy()) {
    if (!waiting_) {
      waiting_ = true;
      connect(&session_.work(), &LongWork::busyChanged, this, [this](bool busy) {
        if (busy || !waiting_) return;
        waiting_ = false;
        disconnect(&session_.work(), &LongWork::busyChanged, this, nullptr);
        Start();
      });
    }
    return;
  }
  running_ = true;
  auto report = std::make_shared<functions::HealthReport>();
  auto total = std::make_shared<std::size_t>(0);
  const std::uint64_t serial = session_.documentSerial();
  const std::size_t count = players->Count();
  QPointer<HealthCheckRunner> self(this);
  session_.work().Run(
      LabelText("work_checking"), true,
      [players, report, total](WorkProgress& progress) {
        // A file whose every byte is wrong has tens of findings a player: the list keeps the
        // first ones, the count all of them.
        std::vector<functions::HealthFinding> listed;
        *report = functions::CheckHealth(
            *players,
            [&progress](std::size_t done, std::size_t all) { return progress.Report(done, all); },
            [&listed, &total](const functions::HealthFinding& finding) {
              if (listed.size() < kListedFindings) listed.push_back(finding);
              ++*total;
            });
        *total += report->findings.size();
        listed.insert(listed.end(), report->findings.begin(), report->findings.end());
        report->findings = std::move(listed);
      },
      [self, report, total, serial, count] {
        if (self) self->Finished(report, *total, serial, count);
      },
      !IsLarge(count));
}

void HealthCheckRunner::Finished(std::shared_ptr<const functions::HealthReport> report,
                                 std::size_t total, std::uint64_t serial, std::size_t players) {
  running_ = false;
  if (serial != session_.documentSerial()) return;
  if (report->cancelled) {
    if (dialog_) dialog_->ShowCancelled();
    return;
  }
  shown_ = std::move(report);
  shownTotal_ = total;
  shownSerial_ = serial;
  shownPlayers_ = players;
  if (dialog_) dialog_->ShowReport(shown_, shownTotal_, shownSerial_, shownPlayers_);
}

}  // namespace ui
