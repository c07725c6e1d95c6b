#include "ui/window/file_location.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <utility>

#include "sys/error.h"
#include "sys/file_browser.h"
#include "sys/paths.h"
#include "ui/dialogs/dialogs.h"
#include "ui/form/widgets.h"
#include "ui/text/messages.h"
#include "ui/window/csv_transfer.h"

namespace ui {

namespace {

void OfferPath(QWidget* window, const QString& message, const QString& path) {
  if (CurrentDialogs().OfferPathCopy(window, message)) {
    QGuiApplication::clipboard()->setText(path);
    ShowStatus(window, LabelWith("path_copied", {path}));
  }
}

}  // namespace

void ShowFileLocation(QWidget* window, const std::string& file) {
  const QString path = ToQString(file);
  QPointer<QWidget> guard(window);
  // Called on the watching thread: the offer is made on this one, if the window is still there.
  auto failedLater = [guard, path](functions::Error error) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(
        app,
        [guard, path, error = std::move(error)] {
          functions::LogLine(functions::Format("The file browser failed: %v", {error}));
          if (!guard) return;
          OfferPath(guard, LabelWith("folder_browser_failed", {MessageText(error), path}), path);
        },
        Qt::QueuedConnection);
  };
  functions::Status error =
      functions::OpenFileLocation(functions::DirectoryPart(file), std::move(failedLater));
  if (!error) return;
  functions::LogLine(functions::Format("Could not open file location: %v", {*error}));
  OfferPath(window, LabelWith("folder_not_shown", {path}), path);
}

}  // namespace ui
