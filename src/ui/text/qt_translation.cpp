/*
 * Installs or removes Qt's own Italian catalogue on the application, through one translator object
 * that keeps its catalogue loaded for later language switches.
 */
#include "ui/text/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "sys/error.h"

namespace ui {

namespace {

// Made at the first call and owned by the application object, so a QCoreApplication must exist
// before then.
QTranslator& Italian() {
  static QTranslator* translator = new QTranslator(QCoreApplication::instance());
  return *translator;
}

}  // namespace

bool UseQtTranslation(const std::string& language) {
  QTranslator& italian = Italian();
  if (language != "IT") {
    QCoreApplication::removeTranslator(&italian);
    return true;
  }
  if (italian.isEmpty() && !italian.load(QStringLiteral("qtbase_it"),
                                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    functions::LogLine("qtbase_it.qm not found: Qt's own texts stay in English");
    return false;
  }
  // Installing it again only moves it to the front.
  QCoreApplication::installTranslator(&italian);
  return true;
}

}  // namespace ui
