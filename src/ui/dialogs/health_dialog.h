#pragma once

#include <QDialog>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "document/health_check.h"

class QLabel;
class QTableView;

namespace ui {

class EditorSession;
class HealthFindingsModel;

// Tools > Check database: the health check's findings in a dialog beside the window, one line
// each (player, field, value, problem), in the interface language. A double click (or Enter)
// on a line opens its player through `openPlayer`; a shared key's line opens its first holder.
// "Check again" runs `checkAgain`.
class HealthDialog final : public QDialog {
  Q_OBJECT

 public:
  HealthDialog(QWidget* window, const EditorSession& session,
               std::function<void(std::size_t position)> openPlayer,
               std::function<void()> checkAgain);

  // Shows the findings of `report`, made from the database the session held as
  // `documentSerial` with `players` players; `total` counts them all, also those the report
  // left out.
  void ShowReport(std::shared_ptr<const functions::HealthReport> report, std::size_t total,
                  std::uint64_t documentSerial, std::size_t players);
  // Says that the check was cancelled; the lines shown stay.
  void ShowCancelled();

  QTableView* FindingsView() const { return view_; }

 private:
  HealthFindingsModel* model_ = nullptr;
  QTableView* view_ = nullptr;
  QLabel* summary_ = nullptr;
};

}  // namespace ui
