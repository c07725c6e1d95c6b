#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "sys/error.h"

class QMessageBox;
class QWidget;

namespace ui {

// What the file-open dialog produced: an error, a chosen path, or neither (cancelled).
struct OpenFileAnswer {
  std::optional<std::string> path;
  std::optional<functions::Error> error;
};

// The answers to "the form holds unsaved edits".
enum class UnsavedAnswer { kSave, kDiscard, kCancel };

// Every dialog the editor opens goes through this, so tests can answer without a modal loop.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // An error dialog over `parent` showing `message`.
  virtual void ShowError(QWidget* parent, const QString& message) = 0;
  // An information dialog over `parent`.
  virtual void ShowInformation(QWidget* parent, const QString& title, const QString& message) = 0;
  // An information dialog over `parent` with a "Do not show this again" check box; true when
  // it was ticked.
  virtual bool ShowInformationOffer(QWidget* parent, const QString& title,
                                    const QString& message) = 0;
  // The file-open dialog over `parent`, listing folders and files that match `filter`.
  virtual OpenFileAnswer AskOpenFile(QWidget* parent, const QString& filter) = 0;
  // Asks over `parent` whether to save, discard or keep the form's unsaved edits; Escape and
  // closing the dialog cancel.
  virtual UnsavedAnswer AskUnsavedEdits(QWidget* parent) = 0;
  // A dialog over `parent` showing `message` about a file, with a button that copies the
  // file's path; true when that button was chosen.
  virtual bool OfferPathCopy(QWidget* parent, const QString& message) = 0;
};

// The boxes the real dialogs show, built but not shown; the caller owns them.
QMessageBox* BuildErrorBox(QWidget* parent, const QString& message);
QMessageBox* BuildInformationBox(QWidget* parent, const QString& title, const QString& message);
// The same with the "Do not show this again" check box (object name "dontShowAgain").
QMessageBox* BuildInformationOfferBox(QWidget* parent, const QString& title,
                                      const QString& message);
// The path box's copy button is the one whose object name is "copyPathButton".
QMessageBox* BuildPathBox(QWidget* parent, const QString& message);

// The dialogs in use: QMessageBox and QFileDialog unless replaced.
Dialogs& CurrentDialogs();

// Puts `dialogs` in use and returns the previous ones; nullptr restores the real dialogs.
std::unique_ptr<Dialogs> SetDialogs(std::unique_ptr<Dialogs> dialogs);

// The filter of the database dialog, in the interface language (the dialog matches .fdi in
// any letter case).
QString DatabaseFileFilter();

}  // namespace ui
