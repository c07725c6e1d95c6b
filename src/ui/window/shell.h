#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <string>

class QCloseEvent;
class QComboBox;

namespace ui {

class EditorCommands;
class EditorController;
class EditorSession;
struct ViewState;

// The fixed window title, the same in every language.
inline constexpr const char* kWindowTitle = "Golvara Player Editor";
inline constexpr int kWindowWidth = 1440;
// Where the settings keep the files opened last, most recent first, and how many.
inline constexpr const char* kRecentFilesKey = "recentFiles";
inline constexpr int kRecentFilesKept = 10;
inline constexpr int kWindowHeight = 900;

// The editor's window. It owns the session (the loaded database), the state of its views and
// the controller that runs its commands; all three outlive every rebuild of the content.
class EditorWindow final : public QMainWindow {
  Q_OBJECT

 public:
  EditorWindow();
  ~EditorWindow() override;

  EditorSession& session() const { return *session_; }
  ViewState& view() const { return *view_; }
  EditorController& controller() const { return *controller_; }

  // Builds the whole content (language bar over the three tabs) and the menu bar in the
  // active language and installs them, replacing what was there; the session, and with it
  // the loaded database, and the views' state (search, filters, open player) stay.
  void ShowMultiTabInterface();
  // Makes `newLanguage` active and rebuilds the content; does nothing when it already is.
  void ChangeLanguage(const std::string& newLanguage);

 protected:
  // Closing first settles the unsaved edits; a cancel keeps the window open.
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* MakeLanguageBar();
  // "sample.fdi[*] — Golvara Player Editor" for the listed file, the bare name with none; the
  // "[*]" shows as "*" while the form holds unsaved edits.
  void ShowTitle();
  // The menu bar, with the recent files from the settings.
  void ShowMenus();
  // Puts the file just loaded first in the recent files (kRecentFilesKept at most).
  void RememberLoadedFile();

  EditorSession* session_;
  std::unique_ptr<ViewState> view_;
  EditorController* controller_;
  QPointer<QComboBox> languageSelect_;
  QPointer<EditorCommands> commands_;
};

// The editor's window: title, size, its session and the content, not yet shown.
std::unique_ptr<QMainWindow> CreateMainWindow();

// Shows `window` at its size, or maximized where that size and a title bar would not fit the
// screen's free area: the window manager would otherwise push the status bar off the bottom.
void ShowOnScreen(QMainWindow& window);

// The session and the views' state of `window`, which must be a window CreateMainWindow made;
// for tests and tools.
EditorSession& SessionOf(QWidget* window);
ViewState& ViewOf(QWidget* window);

}  // namespace ui
