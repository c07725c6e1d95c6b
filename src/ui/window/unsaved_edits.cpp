#include "ui/window/unsaved_edits.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QStackedWidget>

#include <algorithm>

#include "ui/dialogs/dialogs.h"
#include "ui/form/details_form.h"

namespace ui {

namespace {

class CloseGuard final : public QObject {
 public:
  explicit CloseGuard(QMainWindow* window) : QObject(window), window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || event->type() != QEvent::Close) return false;
    if (SettleUnsavedEdits(window_)) return false;
    event->ignore();
    return true;
  }

 private:
  QMainWindow* window_;
};

}  // namespace

PlayerDetailsForm* ShownForm(QWidget* mainWindow) {
  // The pane holds forms that are replaced but not deleted yet; only the current one counts.
  auto* pane = mainWindow->findChild<QStackedWidget*>(QStringLiteral("rightContent"));
  return pane != nullptr ? qobject_cast<PlayerDetailsForm*>(pane->currentWidget()) : nullptr;
}

bool SettleUnsavedEdits(QWidget* mainWindow) {
  PlayerDetailsForm* form = ShownForm(mainWindow);
  if (form == nullptr || !form->HasUnsavedEdits()) return true;
  switch (CurrentDialogs().AskUnsavedEdits(mainWindow)) {
    case UnsavedAnswer::kSave:
      return form->Save();
    case UnsavedAnswer::kDiscard:
      return true;
    case UnsavedAnswer::kCancel:
      break;
  }
  return false;
}

bool SettleUnsavedEditsOf(QWidget* mainWindow, const std::vector<std::size_t>& positions) {
  PlayerDetailsForm* form = ShownForm(mainWindow);
  if (form == nullptr ||
      std::find(positions.begin(), positions.end(), form->position()) == positions.end()) {
    return true;
  }
  return SettleUnsavedEdits(mainWindow);
}

void GuardWindowClose(QMainWindow* mainWindow) {
  mainWindow->installEventFilter(new CloseGuard(mainWindow));
}

}  // namespace ui
