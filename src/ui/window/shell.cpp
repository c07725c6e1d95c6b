#include "ui/window/shell.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialogs/history_dialog.h"
#include "ui/form/widgets.h"
#include "ui/table/player_table_model.h"
#include "ui/text/labels.h"
#include "ui/text/qt_translation.h"
#include "ui/window/edit_actions.h"
#include "ui/window/editor_session.h"
#include "ui/window/editor_tab.h"
#include "ui/window/placeholder_tabs.h"
#include "ui/window/unsaved_edits.h"

namespace ui {

namespace {

// The language line: a caption and the EN/IT selector, which rebuilds the content on a change.
QWidget* MakeLanguageBar(QMainWindow* mainWindow) {
  auto* languageSelect = new QComboBox;
  languageSelect->setObjectName(QStringLiteral("languageSelect"));
  languageSelect->addItems({QStringLiteral("EN"), QStringLiteral("IT")});
  languageSelect->setPlaceholderText(LabelText("select_one"));
  QObject::connect(
      languageSelect, &QComboBox::currentTextChanged, languageSelect,
      [mainWindow](const QString& code) { detail::changeLanguage(ToStdString(code), mainWindow); });
  // Fires the handler, which returns at once: the code is already the active one.
  languageSelect->setCurrentText(ToQString(functions::CurrentLanguage()));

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

}  // namespace

void ShowMultiTabInterface(QMainWindow* mainWindow) {
  UseQtTranslation(functions::CurrentLanguage());
  EditorSession& session = SessionOf(mainWindow);
  // The old content goes out of sight first, so that what it keeps in the session on hiding
  // (the table's header) is there for the new content.
  if (QWidget* old = mainWindow->centralWidget()) old->hide();
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("windowContent"));
  QWidget* languageContainer = MakeLanguageBar(mainWindow);

  auto* tabs = new QTabWidget;
  tabs->setObjectName(QStringLiteral("tabs"));
  QWidget* editorTab = CreatePlayerEditorTab(mainWindow, session);
  tabs->addTab(editorTab, LabelText("player_editor_tab"));
  tabs->addTab(CreateTeamModificationsTab(mainWindow), LabelText("team_modifications_tab"));
  tabs->addTab(CreateNewPlayerTab(mainWindow), LabelText("new_player_tab"));
  tabs->setCurrentIndex(0);
  auto* listModel = editorTab->findChild<PlayerTableModel*>();
  QObject::connect(
      tabs, &QTabWidget::currentChanged, listModel, [tabs, listModel, &session](int index) {
        if (tabs->tabText(index) == LabelText("player_editor_tab") && session.PlayerCount() > 0) {
          listModel->Refresh();
        }
      });

  auto* openShortcut = new QShortcut(QKeySequence::Open, content);
  QObject::connect(openShortcut, &QShortcut::activated, content,
                   [mainWindow, &session] { openFileDialog(mainWindow, session); });

  auto* column = new QVBoxLayout(content);
  column->addWidget(languageContainer);
  column->addWidget(tabs, 1);

  // The old content may be running the handler that got us here (the language selector), so
  // it goes after the current event; it leaves the window at once so lookups see only the new.
  if (QWidget* old = mainWindow->takeCentralWidget()) {
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  mainWindow->setCentralWidget(content);
  InstallMenuBar(mainWindow, session);
  RetranslateHistory(mainWindow, session);
}

std::unique_ptr<QMainWindow> CreateMainWindow() {
  auto window = std::make_unique<QMainWindow>();
  window->setObjectName(QStringLiteral("mainWindow"));
  window->setWindowTitle(QString::fromLatin1(kWindowTitle));
  // The preferred size, or the screen's free area when that is smaller.
  QSize size(kWindowWidth, kWindowHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    size = size.boundedTo(screen->availableGeometry().size());
  }
  window->resize(size);
  window->statusBar()->setObjectName(QStringLiteral("statusBar"));
  // The window owns its session, which outlives every rebuild of the content.
  SessionOf(window.get());
  ShowMultiTabInterface(window.get());
  GuardWindowClose(window.get());
  return window;
}

namespace detail {

void changeLanguage(const std::string& newLanguage, QMainWindow* mainWindow) {
  if (newLanguage == functions::CurrentLanguage()) return;
  // The rebuilt form shows the stored record: unsaved edits are settled first, and a cancel
  // puts the selector back.
  if (!SettleUnsavedEdits(mainWindow)) {
    if (auto* select = mainWindow->findChild<QComboBox*>(QStringLiteral("languageSelect"))) {
      const QSignalBlocker quiet(select);
      select->setCurrentText(ToQString(functions::CurrentLanguage()));
    }
    return;
  }
  if (!functions::SetLanguage(newLanguage)) return;
  ShowMultiTabInterface(mainWindow);
}

}  // namespace detail

}  // namespace ui
