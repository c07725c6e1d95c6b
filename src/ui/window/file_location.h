#pragma once

#include <string>

class QWidget;

namespace ui {

// Opens the folder of `file` in the system file browser and returns at once. When no browser
// can be started, or (not on Windows) the one started ends with a failure within a few
// seconds, a dialog over `window` says where the file is and offers to copy its path; the
// status bar says when it was copied.
void ShowFileLocation(QWidget* window, const std::string& file);

}  // namespace ui
