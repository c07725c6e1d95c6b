// Runs the editor tests inside one QApplication on the offscreen platform.

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Qt and fontconfig keep caches until exit; the leak checker would count them.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

namespace {

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform warns about a window-manager hint it cannot pass on; every other
// message goes through.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message == QStringLiteral("This plugin does not support propagateSizeHints()")) return;
  if (defaultHandler != nullptr) defaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  defaultHandler = qInstallMessageHandler(QuietHandler);
  QApplication app(argc, argv);
  // The tests keep their settings apart from the user's, in a folder of their own.
  QStandardPaths::setTestModeEnabled(true);
  QTemporaryDir settingsDir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
  QCoreApplication::setOrganizationName(QStringLiteral("GolvaraTests"));
  QCoreApplication::setApplicationName(QStringLiteral("golvara-ui-tests"));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  return RUN_ALL_TESTS();
}
