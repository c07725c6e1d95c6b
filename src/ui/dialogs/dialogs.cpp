/*
 * Shows the editor's message boxes, the database file dialog and the question about unsaved edits.
 * QtDialogs runs each one modally and turns the user's choice into a plain value. The Build
 * functions assemble most of the boxes without showing them, so their texts and buttons can be
 * examined without a modal loop. Slot holds the object in use, which CurrentDialogs returns and
 * SetDialogs exchanges.
 */
#include "ui/dialogs/dialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

#include "ui/form/widgets.h"

namespace ui {

namespace {

class QtDialogs final : public Dialogs {
 public:
  void ShowError(QWidget* parent, const QString& message) override {
    // The unique_ptr frees the box once it closes; otherwise it would live on as a child of
    // `parent` until that is destroyed.
    std::unique_ptr<QMessageBox>(BuildErrorBox(parent, message))->exec();
  }
  void ShowInformation(QWidget* parent, const QString& title, const QString& message) override {
    std::unique_ptr<QMessageBox>(BuildInformationBox(parent, title, message))->exec();
  }
  bool ShowInformationOffer(QWidget* parent, const QString& title,
                            const QString& message) override {
    std::unique_ptr<QMessageBox> box(BuildInformationOfferBox(parent, title, message));
    box->exec();
    // The tick is read after exec() and before the box, which owns the check box, is freed. It
    // counts however the box was closed.
    return box->checkBox()->isChecked();
  }
  bool OfferPathCopy(QWidget* parent, const QString& message) override {
    std::unique_ptr<QMessageBox> box(BuildPathBox(parent, message));
    box->exec();
    // The builder returns just the box, so the button is recognised by its object name, which must
    // stay the same as in BuildPathBox. The null test covers a box that closed without a clicked
    // button.
    const QAbstractButton* clicked = box->clickedButton();
    return clicked != nullptr && clicked->objectName() == QStringLiteral("copyPathButton");
  }
  OpenFileAnswer AskOpenFile(QWidget* parent, const QString& filter) override {
    // Qt's own dialog: it speaks the interface language (the desktop's follows the system)
    // and matches the filter in any letter case.
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), filter, nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    // An empty path means the user cancelled, reported as neither path nor error.
    if (path.isEmpty()) return {};
    // The file functions take UTF-8 paths on every system (Windows' 8-bit form is its code page).
    return {path.toUtf8().toStdString(), std::nullopt};
  }
  UnsavedAnswer AskUnsavedEdits(QWidget* parent) override {
    QMessageBox box(QMessageBox::Warning, LabelText("unsaved_title"), LabelText("unsaved_question"),
                    QMessageBox::NoButton, parent);
    QPushButton* save = box.addButton(LabelText("unsaved_save"), QMessageBox::AcceptRole);
    QPushButton* discard =
        box.addButton(LabelText("unsaved_discard"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(LabelText("unsaved_cancel"), QMessageBox::RejectRole);
    // Enter saves and Escape cancels, so neither key discards the edits.
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) return UnsavedAnswer::kSave;
    if (box.clickedButton() == discard) return UnsavedAnswer::kDiscard;
    // Whatever is not clearly save or discard ends here, which keeps the edits.
    return UnsavedAnswer::kCancel;
  }
};

// The static is made on the first call, so the real dialogs are in place unless SetDialogs has
// replaced them.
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
  // The swap leaves the previous object in `dialogs`, and returning it passes ownership to the
  // caller, who can put it back later with another SetDialogs.
  Slot().swap(dialogs);
  return dialogs;
}

QMessageBox* BuildErrorBox(QWidget* parent, const QString& message) {
  auto* box = new QMessageBox(QMessageBox::Critical, LabelText("error_title"), message,
                              QMessageBox::Ok, parent);
  return box;
}

QMessageBox* BuildInformationBox(QWidget* parent, const QString& title, const QString& message) {
  return new QMessageBox(QMessageBox::Information, title, message, QMessageBox::Ok, parent);
}

QMessageBox* BuildInformationOfferBox(QWidget* parent, const QString& title,
                                      const QString& message) {
  QMessageBox* box = BuildInformationBox(parent, title, message);
  // ShowInformationOffer reads this box back through checkBox(), so it must be set on every box
  // built here.
  auto* dontShow = new QCheckBox(LabelText("dont_show_again"), box);
  dontShow->setObjectName(QStringLiteral("dontShowAgain"));
  box->setCheckBox(dontShow);
  return box;
}

QMessageBox* BuildPathBox(QWidget* parent, const QString& message) {
  auto* box = new QMessageBox(QMessageBox::Warning, LabelText("show_saved_file_label"), message,
                              QMessageBox::Close, parent);
  // Lets the user select part of the message with the mouse, beside the button for the path.
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPushButton* copy = box->addButton(LabelText("copy_path"), QMessageBox::AcceptRole);
  copy->setObjectName(QStringLiteral("copyPathButton"));
  // Enter chooses the copy button rather than Close.
  box->setDefaultButton(copy);
  return box;
}

QString DatabaseFileFilter() {
  return LabelText("file_filter");
}

}  // namespace ui
