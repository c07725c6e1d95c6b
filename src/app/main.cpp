// Starts the editor: application metadata, the Fusion style, the icon and the one window.

#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QStyleFactory>

#include "ui/window/shell.h"

int main(int argc, char** argv) {
  QApplication::setApplicationName(QStringLiteral("golvara-editor"));
  QApplication::setApplicationVersion(QStringLiteral("0.0.1"));
  QApplication::setOrganizationDomain(QStringLiteral("golvara.org"));
  // The reverse-domain identifier; it also names the installed .desktop file.
  QApplication::setDesktopFileName(QStringLiteral("org.golvara.PlayerEditor"));
  QApplication app(argc, argv);
  app.setProperty("buildNumber", 1);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/golvara/golvara-editor.png")));

  const auto window = ui::CreateMainWindow();
  ui::ShowOnScreen(*window);
  return QApplication::exec();
}
