#include "ui/window/shell.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/form/widgets.h"
#include "ui/text/labels.h"
#include "ui/text/qt_translation.h"
#include "ui/window/edit_actions.h"
#include "ui/window/editor_commands.h"
#include "ui/window/editor_controller.h"
#include "ui/window/editor_session.h"
#include "ui/window/editor_tab.h"
#include "ui/window/placeholder_tabs.h"
#include "ui/window/view_state.h"
#include "ui/window/work_bar.h"

namespace ui {

EditorWindow::EditorWindow()
    : session_(new EditorSession(this)),
      view_(std::make_unique<ViewState>()),
      controller_(new EditorController(this, *session_)) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QString::fromLatin1(kWindowTitle));
  // The preferred size, or the screen's free area when that is smaller.
  QSize size(kWindowWidth, kWindowHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    size = size.boundedTo(screen->availableGeometry().size());
  }
  resize(size);
  statusBar()->setObjectName(QStringLiteral("statusBar"));
  statusBar()->addPermanentWidget(new WorkBar(session_->work(), statusBar()));
  connect(session_, &EditorSession::loaded, this, &EditorWindow::ShowTitle);
  connect(session_, &EditorSession::loaded, this, &EditorWindow::RememberLoadedFile);
  ShowMultiTabInterface();
}

QStringList RecentFiles() {
  return QSettings().value(QString::fromLatin1(kRecentFilesKey)).toStringList();
}

void EditorWindow::ShowMenus() {
  if (!commands_) return;
  InstallMenuBar(this, *commands_, RecentFiles(),
                 [this](const QString& path) { controller_->OpenRecent(ToStdString(path)); });
}

void EditorWindow::RememberLoadedFile() {
  const QString file = ToQString(session_->loadedFilename());
  if (file.isEmpty()) return;
  QStringList recent = RecentFiles();
  recent.removeAll(file);
  recent.prepend(file);
  while (recent.size() > kRecentFilesKept) recent.removeLast();
  QSettings().setValue(QString::fromLatin1(kRecentFilesKey), recent);
  ShowMenus();
}

void EditorWindow::ShowTitle() {
  const std::string& file = session_->loadedFilename();
  setWindowFilePath(ToQString(file));
  if (file.empty()) {
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    return;
  }
  setWindowTitle(QFileInfo(ToQString(file)).fileName() + QStringLiteral("[*] \u2014 ") +
                 QString::fromLatin1(kWindowTitle));
}

EditorWindow::~EditorWindow() {
  // The content keeps what it shows in the views' state, also when it goes out of sight: it
  // goes while that state is still there.
  delete takeCentralWidget();
}

// The language line: a caption and the EN/IT selector, which rebuilds the content on a change.
QWidget* EditorWindow::MakeLanguageBar() {
  auto* languageSelect = new QComboBox;
  languageSelect->setObjectName(QStringLiteral("languageSelect"));
  languageSelect->addItems({QStringLiteral("EN"), QStringLiteral("IT")});
  languageSelect->setPlaceholderText(LabelText("select_one"));
  connect(languageSelect, &QComboBox::currentTextChanged, languageSelect,
          [this](const QString& code) { ChangeLanguage(ToStdString(code)); });
  // Fires the handler, which returns at once: the code is already the active one.
  languageSelect->setCurrentText(ToQString(functions::CurrentLanguage()));
  languageSelect_ = languageSelect;

  auto* languageContainer = new QWidget;
  languageContainer->setObjectName(QStringLiteral("languageContainer"));
  auto* languageRow = new QHBoxLayout(languageContainer);
  languageRow->setContentsMargins(0, 0, 0, 0);
  languageRow->addWidget(
      MakeLabel(QStringLiteral("languageLabel"), LabelText("language_label"), false));
  languageRow->addWidget(languageSelect);
  languageRow->addStretch(1);
  return languageContainer;
}

void EditorWindow::ShowMultiTabInterface() {
  UseQtTranslation(functions::CurrentLanguage());
  // The old content goes out of sight first, so that what it keeps in the views' state on
  // hiding (the table's header) is there for the new content.
  if (QWidget* old = centralWidget()) old->hide();
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("windowContent"));
  // The commands, in the active language, go with the content they serve.
  auto* commands = new EditorCommands(*session_, content);
  // Ctrl+O opens a file from every tab.
  content->addAction(commands->open);
  content->addAction(commands->save);
  QWidget* languageContainer = MakeLanguageBar();

  auto* tabs = new QTabWidget;
  tabs->setObjectName(QStringLiteral("tabs"));
  auto* editorTab = new EditorTab(this, *session_, *view_, *commands);
  tabs->addTab(editorTab, LabelText("player_editor_tab"));
  tabs->addTab(CreateTeamModificationsTab(this), LabelText("team_modifications_tab"));
  tabs->addTab(CreateNewPlayerTab(this), LabelText("new_player_tab"));
  tabs->setCurrentIndex(0);
  connect(tabs, &QTabWidget::currentChanged, editorTab, [this, tabs, editorTab](int index) {
    if (tabs->widget(index) == editorTab && session_->PlayerCount() > 0) editorTab->RefreshList();
  });
  controller_->SetEditorTab(editorTab);
  controller_->Connect(*commands);

  auto* column = new QVBoxLayout(content);
  column->addWidget(languageContainer);
  column->addWidget(tabs, 1);

  // The old content may be running the handler that got us here (the language selector), so
  // it goes after the current event; it leaves the window at once.
  if (QWidget* old = takeCentralWidget()) {
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  setCentralWidget(content);
  commands_ = commands;
  ShowMenus();
  controller_->RetranslateHistory();
}

void EditorWindow::ChangeLanguage(const std::string& newLanguage) {
  if (newLanguage == functions::CurrentLanguage()) return;
  // The rebuilt form shows the stored record: unsaved edits are settled first, and a cancel
  // puts the selector back.
  if (!controller_->SettleUnsavedEdits()) {
    if (languageSelect_) {
      const QSignalBlocker quiet(languageSelect_);
      languageSelect_->setCurrentText(ToQString(functions::CurrentLanguage()));
    }
    return;
  }
  if (!functions::SetLanguage(newLanguage)) return;
  ShowMultiTabInterface();
}

void EditorWindow::closeEvent(QCloseEvent* event) {
  if (!controller_->SettleUnsavedEdits()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

std::unique_ptr<QMainWindow> CreateMainWindow() {
  return std::make_unique<EditorWindow>();
}

void ShowOnScreen(QMainWindow& window) {
  // The frame is unknown until the window is shown; this is room for a usual title bar.
  constexpr int kFrameWidth = 16;
  constexpr int kFrameHeight = 48;
  const QScreen* screen = window.screen();
  if (screen != nullptr) {
    const QSize room = screen->availableGeometry().size();
    if (room.width() < kWindowWidth + kFrameWidth || room.height() < kWindowHeight + kFrameHeight) {
      window.showMaximized();
      return;
    }
  }
  window.show();
}

EditorSession& SessionOf(QWidget* window) {
  return qobject_cast<EditorWindow*>(window)->session();
}

ViewState& ViewOf(QWidget* window) {
  return qobject_cast<EditorWindow*>(window)->view();
}

}  // namespace ui
