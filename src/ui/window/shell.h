#pragma once

#include <memory>
#include <string>

class QMainWindow;

namespace ui {

// The fixed window title, the same in every language.
inline constexpr const char* kWindowTitle = "Golvara Player Editor";
inline constexpr int kWindowWidth = 1440;
inline constexpr int kWindowHeight = 900;

// Builds the whole window content (language bar over the three tabs) in the active language
// on the window's session (SessionOf) and installs it in `mainWindow`, replacing what was
// there; the session, and with it the loaded database, the search and the selection, stays.
void ShowMultiTabInterface(QMainWindow* mainWindow);

// The editor's window: title, size, its session and the content, not yet shown.
std::unique_ptr<QMainWindow> CreateMainWindow();

namespace detail {
// Makes `newLanguage` active and rebuilds the content; does nothing when it already is.
void changeLanguage(const std::string& newLanguage, QMainWindow* mainWindow);
}  // namespace detail

}  // namespace ui
