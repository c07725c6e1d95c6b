#include "ui/editor_tab.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "core/csv.h"
#include "core/files.h"
#include "core/labels.h"
#include "core/load.h"
#include "ui/details_form.h"
#include "ui/dialogs.h"
#include "ui/player_list_model.h"
#include "ui/state.h"
#include "ui/widgets.h"

namespace functions {

namespace {

QString TitleText() {
  return LabelText("title") + ToQString(State().currentFilename);
}

QIcon ThemeIcon(const char* name, const char* alternative, QStyle::StandardPixmap fallback) {
  const QIcon standard = QApplication::style()->standardIcon(fallback);
  return QIcon::fromTheme(QString::fromLatin1(name),
                          QIcon::fromTheme(QString::fromLatin1(alternative), standard));
}

QPushButton* ToolbarButton(const char* objectName, std::string_view key, const QIcon& icon) {
  auto* button = new QPushButton(icon, LabelText(key));
  button->setObjectName(QString::fromLatin1(objectName));
  return button;
}

// The per-build part of the tab: the list, its model and the details pane.
struct EditorBuild {
  QWidget* mainWindow = nullptr;
  QListView* playerList = nullptr;
  PlayerListModel* model = nullptr;
  QStackedWidget* rightContent = nullptr;
};

// Opens the player shown at `row` in the details pane.
void openRow(const EditorBuild& build, int row) {
  UiState& s = State();
  const auto position = build.model->PlayerIndexAt(row);
  if (!position) return;
  const std::string id = s.players[*position].Id;
  build.model->SetSelectedId(id);
  std::size_t originalIndex = 0;
  while (originalIndex < s.players.size() && s.players[originalIndex].Id != id) ++originalIndex;
  if (originalIndex == s.players.size()) return;
  s.selectedPlayerID = static_cast<std::int64_t>(originalIndex);

  QWidget* form = CreatePlayerDetailsForm(s.selectedPlayerID, build.mainWindow);
  if (QWidget* old = build.rightContent->widget(0)) {
    build.rightContent->removeWidget(old);
    old->deleteLater();
  }
  build.rightContent->addWidget(form);
  build.rightContent->setCurrentWidget(form);
}

}  // namespace

QWidget* CreatePlayerEditorTab(QWidget* mainWindow) {
  UiState& s = State();
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("playerEditorContent"));
  EditorBuild build;
  build.mainWindow = mainWindow;

  auto* searchEntry = new QLineEdit;
  searchEntry->setObjectName(QStringLiteral("searchEntry"));
  searchEntry->setPlaceholderText(LabelText("search_placeholder"));

  build.model = new PlayerListModel(content);
  build.playerList = new QListView;
  build.playerList->setObjectName(QStringLiteral("playerList"));
  build.playerList->setUniformItemSizes(true);
  build.playerList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  build.playerList->setSelectionMode(QAbstractItemView::SingleSelection);
  build.playerList->setModel(build.model);

  const QPointer<PlayerListModel> model(build.model);
  s.refreshPlayerListFunc = [model] {
    if (model) model->Refresh();
  };
  s.refreshPlayerListFunc();
  if (!s.currentSearchText.empty()) searchEntry->setText(ToQString(s.currentSearchText));

  auto* clearButton = new QPushButton(QString(QChar(0x2715)));
  clearButton->setObjectName(QStringLiteral("clearButton"));
  clearButton->setFixedWidth(clearButton->sizeHint().height() + 8);
  auto* searchContainer = new QWidget;
  searchContainer->setObjectName(QStringLiteral("searchContainer"));
  auto* searchRow = new QHBoxLayout(searchContainer);
  searchRow->setContentsMargins(0, 0, 0, 0);
  searchRow->addWidget(searchEntry, 1);
  searchRow->addWidget(clearButton);

  build.rightContent = new QStackedWidget;
  build.rightContent->setObjectName(QStringLiteral("rightContent"));
  QLabel* prompt =
      MakeLabel(QStringLiteral("rightContentPrompt"), LabelText("rightContent_lable"), false);
  prompt->setAlignment(Qt::AlignCenter);
  prompt->setWordWrap(true);
  build.rightContent->addWidget(prompt);

  // A click opens a row, and so does Enter (the view's "activated"); where the style already
  // activates on a single click, the click is left to that signal.
  QObject::connect(build.playerList, &QListView::activated, content,
                   [build](const QModelIndex& index) { openRow(build, index.row()); });
  QObject::connect(
      build.playerList, &QListView::clicked, content, [build](const QModelIndex& index) {
        if (!build.playerList->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick,
                                                  nullptr, build.playerList)) {
          openRow(build, index.row());
        }
      });
  QObject::connect(searchEntry, &QLineEdit::textChanged, content, [build](const QString& text) {
    UiState& state = State();
    state.currentSearchText = ToStdString(text);
    build.playerList->clearSelection();
    if (state.refreshPlayerListFunc) state.refreshPlayerListFunc();
  });
  QObject::connect(clearButton, &QPushButton::clicked, content, [build, searchEntry] {
    {
      const QSignalBlocker quiet(searchEntry);
      searchEntry->clear();
    }
    UiState& state = State();
    state.currentSearchText.clear();
    build.playerList->clearSelection();
    if (state.refreshPlayerListFunc) state.refreshPlayerListFunc();
  });
  auto* findShortcut = new QShortcut(QKeySequence::Find, content);
  QObject::connect(findShortcut, &QShortcut::activated, searchEntry, [searchEntry] {
    searchEntry->setFocus(Qt::ShortcutFocusReason);
    searchEntry->selectAll();
  });

  auto* openFileButton =
      ToolbarButton("openFileButton", "open_file_label",
                    ThemeIcon("document-open", "folder-open", QStyle::SP_DialogOpenButton));
  auto* downloadButton =
      ToolbarButton("downloadButton", "save_csv_label",
                    ThemeIcon("download", "document-save", QStyle::SP_DialogSaveButton));
  auto* folderButton = ToolbarButton("folderButton", "show_saved_file_label",
                                     ThemeIcon("folder-open", "folder", QStyle::SP_DirOpenIcon));
  QObject::connect(openFileButton, &QPushButton::clicked, content,
                   [mainWindow] { openFileDialog(mainWindow); });
  QObject::connect(downloadButton, &QPushButton::clicked, content, [mainWindow] {
    const UiState& state = State();
    if (Status error = ExportToCsvAndOpen(state.players, state.currentFilename + ".csv")) {
      CurrentDialogs().ShowError(mainWindow, ToQString(error->message));
    }
  });
  QObject::connect(folderButton, &QPushButton::clicked, content, [mainWindow] {
    if (Status error = OpenFileLocation(DirectoryPart(State().currentFilename))) {
      CurrentDialogs().ShowError(mainWindow, ToQString(error->message));
    }
  });
  s.downloadButton = downloadButton;
  s.folderButton = folderButton;
  // The export buttons work whenever the listed players are those of the chosen file, also
  // in a tab rebuilt after a language switch.
  SetExportButtonsEnabled(LoadedListIsCurrent());

  auto* toolbar = new QWidget;
  toolbar->setObjectName(QStringLiteral("toolbar"));
  auto* toolbarRow = new QHBoxLayout(toolbar);
  toolbarRow->setContentsMargins(0, 0, 0, 0);
  toolbarRow->addWidget(openFileButton);
  toolbarRow->addWidget(downloadButton);
  toolbarRow->addWidget(folderButton);
  toolbarRow->addStretch(1);

  auto* leftPanel = new QWidget;
  leftPanel->setObjectName(QStringLiteral("leftPanel"));
  auto* leftColumn = new QVBoxLayout(leftPanel);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  leftColumn->addWidget(searchContainer);
  auto* listPadding = new QWidget;
  auto* padded = new QVBoxLayout(listPadding);
  padded->setContentsMargins(4, 4, 4, 4);
  padded->addWidget(build.playerList);
  leftColumn->addWidget(listPadding, 1);

  QLabel* titleLabel = MakeLabel(QStringLiteral("titleLabel"), TitleText(), true);
  titleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long path is cut at the window's edge rather than widening the window.
  titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  s.titleLabel = titleLabel;

  auto* split = new QSplitter(Qt::Horizontal);
  split->setObjectName(QStringLiteral("split"));
  split->setChildrenCollapsible(false);
  split->addWidget(leftPanel);
  split->addWidget(build.rightContent);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 3);
  split->setSizes({1000, 3000});

  auto* column = new QVBoxLayout(content);
  column->addWidget(titleLabel);
  column->addWidget(toolbar);
  column->addWidget(split, 1);
  return content;
}

void openFileDialog(QWidget* window) {
  const OpenFileAnswer answer = CurrentDialogs().AskOpenFile(window, DatabaseFileFilter());
  if (answer.error) {
    CurrentDialogs().ShowError(window, ToQString(answer.error->message));
    SetExportButtonsEnabled(false);
    return;
  }
  if (!answer.path || answer.path->empty()) return;
  LoadChosenFile(*answer.path, window);
}

void LoadChosenFile(const std::string& path, QWidget* window) {
  UiState& s = State();
  s.currentFilename = path;
  // Forms built for the previous list must not save into whatever comes next.
  ++s.loadGeneration;
  if (s.detailsSaveButton) {
    s.detailsSaveButton->setEnabled(false);
    s.detailsSaveButton->setToolTip(ToQString(kStaleFormMessage));
  }
  if (s.titleLabel) s.titleLabel->setText(TitleText());

  LoadOutcome outcome = LoadPlayerFile(path);
  if (!outcome.toModifyFilename.empty()) s.toModifyFilename = outcome.toModifyFilename;
  if (outcome.players) {
    s.players = std::move(*outcome.players);
    ++s.playersRevision;
    s.loadedFilename = s.players.empty() ? std::string() : path;
    // The rows point into `players`, so the list follows a replaced list at once, also when
    // the new one is empty.
    if (outcome.error && s.refreshPlayerListFunc) s.refreshPlayerListFunc();
  }
  if (outcome.error) {
    CurrentDialogs().ShowError(window, ToQString(outcome.error->message));
    SetExportButtonsEnabled(false);
    return;
  }
  if (s.downloadButton) {
    SetExportButtonsEnabled(true);
    LogLine("Bottoni 'Save CSV' e 'Show saved file' abilitati.");
  }
  if (s.refreshPlayerListFunc) {
    LogLine(Format("File caricato con successo. Chiamo refreshPlayerListFunc. Numero giocatori: %d",
                   {static_cast<std::int64_t>(s.players.size())}));
    s.refreshPlayerListFunc();
  } else {
    LogLine(
        "Attenzione: refreshPlayerListFunc è nil. La lista giocatori potrebbe non aggiornarsi "
        "automaticamente.");
  }
}

}  // namespace functions
