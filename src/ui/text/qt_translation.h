#pragma once

#include <string>

namespace ui {

// Qt's own texts (standard buttons, the file dialog) in `language`: for "IT" the Italian
// catalogue qtbase_it.qm from Qt's translations folder is installed, for any other code it is
// removed and Qt speaks English. Returns false when Italian was asked for and the catalogue
// could not be loaded.
bool UseQtTranslation(const std::string& language);

}  // namespace ui
