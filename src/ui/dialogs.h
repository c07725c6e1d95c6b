#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "core/error.h"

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
  // The file-open dialog over `parent`, listing folders and files that match `filter`.
  virtual OpenFileAnswer AskOpenFile(QWidget* parent, const QString& filter) = 0;
  // Asks over `parent` whether to save, discard or keep the form's unsaved edits; Escape and
  // closing the dialog cancel.
  virtual UnsavedAnswer AskUnsavedEdits(QWidget* parent) = 0;
};

// The dialogs in use: QMessageBox and QFileDialog unless replaced.
Dialogs& CurrentDialogs();

// Puts `dialogs` in use and returns the previous ones; nullptr restores the real dialogs.
std::unique_ptr<Dialogs> SetDialogs(std::unique_ptr<Dialogs> dialogs);

// The filter of the database dialog: .fdi in any letter case.
QString DatabaseFileFilter();

}  // namespace ui
