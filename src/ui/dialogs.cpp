/*
 * Sends message boxes and the file picker through one replaceable Dialogs object, which shows Qt's
 * own dialogs until SetDialogs puts another in its place.
 */
#include "ui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace ui {

namespace {

class QtDialogs final : public Dialogs {
 public:
  void ShowError(QWidget* parent, const QString& message) override {
    QMessageBox::critical(parent, QStringLiteral("Error"), message);
  }
  void ShowInformation(QWidget* parent, const QString& title, const QString& message) override {
    QMessageBox::information(parent, title, message);
  }
  OpenFileAnswer AskOpenFile(QWidget* parent, const QString& filter) override {
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
    // An empty path means the user cancelled, and the answer is then a default one.
    if (path.isEmpty()) return {};
    // The file functions take UTF-8 paths on every system (Windows' 8-bit form is its code page).
    return {path.toUtf8().toStdString(), std::nullopt};
  }
};

std::unique_ptr<Dialogs>& Slot() {
  static std::unique_ptr<Dialogs> dialogs = std::make_unique<QtDialogs>();
  return dialogs;
}

}  // namespace

Dialogs& CurrentDialogs() {
  return *Slot();
}

// Null brings the Qt dialogs back, so the slot is never empty. The caller receives the previous
// object and owns it; references to it from CurrentDialogs end with it.
std::unique_ptr<Dialogs> SetDialogs(std::unique_ptr<Dialogs> dialogs) {
  if (!dialogs) dialogs = std::make_unique<QtDialogs>();
  Slot().swap(dialogs);
  return dialogs;
}

QString DatabaseFileFilter() {
  return QStringLiteral("Player database (*.[fF][dD][iI])");
}

}  // namespace ui
