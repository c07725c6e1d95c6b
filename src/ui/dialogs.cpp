#include "ui/dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "ui/widgets.h"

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
    if (path.isEmpty()) return {};
    // The local 8-bit form is what the file functions open.
    return {QFile::encodeName(path).toStdString(), std::nullopt};
  }
  UnsavedAnswer AskUnsavedEdits(QWidget* parent) override {
    QMessageBox box(QMessageBox::Warning, LabelText("unsaved_title"), LabelText("unsaved_question"),
                    QMessageBox::NoButton, parent);
    QPushButton* save = box.addButton(LabelText("unsaved_save"), QMessageBox::AcceptRole);
    QPushButton* discard =
        box.addButton(LabelText("unsaved_discard"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(LabelText("unsaved_cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) return UnsavedAnswer::kSave;
    if (box.clickedButton() == discard) return UnsavedAnswer::kDiscard;
    return UnsavedAnswer::kCancel;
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

std::unique_ptr<Dialogs> SetDialogs(std::unique_ptr<Dialogs> dialogs) {
  if (!dialogs) dialogs = std::make_unique<QtDialogs>();
  Slot().swap(dialogs);
  return dialogs;
}

QString DatabaseFileFilter() {
  return QStringLiteral("Player database (*.[fF][dD][iI])");
}

}  // namespace ui
