#include "ui/window/editor_toolbar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <string_view>

#include "ui/form/widgets.h"
#include "ui/table/player_table_model.h"
#include "ui/window/csv_transfer.h"
#include "ui/window/editor_session.h"
#include "ui/window/editor_tab.h"

namespace ui {

namespace {

QString TitleText(const EditorSession& session) {
  return LabelText("title") + ToQString(session.currentFilename());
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

}  // namespace

QLabel* MakeTitleLabel(EditorSession& session) {
  QLabel* titleLabel = MakeLabel(QStringLiteral("titleLabel"), TitleText(session), true);
  titleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long path is cut at the window's edge rather than widening the window.
  titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  QObject::connect(&session, &EditorSession::fileChosen, titleLabel,
                   [titleLabel, &session] { titleLabel->setText(TitleText(session)); });
  return titleLabel;
}

QWidget* MakeEditorToolbar(QWidget* mainWindow, EditorSession& session) {
  auto* toolbar = new QWidget;
  toolbar->setObjectName(QStringLiteral("toolbar"));
  auto* openFileButton =
      ToolbarButton("openFileButton", "open_file_label",
                    ThemeIcon("document-open", "folder-open", QStyle::SP_DialogOpenButton));
  auto* downloadButton =
      ToolbarButton("downloadButton", "save_csv_label",
                    ThemeIcon("download", "document-save", QStyle::SP_DialogSaveButton));
  auto* folderButton = ToolbarButton("folderButton", "show_saved_file_label",
                                     ThemeIcon("folder-open", "folder", QStyle::SP_DirOpenIcon));
  auto* listedButton =
      ToolbarButton("listedCsvButton", "save_listed_csv_label",
                    ThemeIcon("document-save-as", "document-save", QStyle::SP_DialogSaveButton));
  auto* importButton =
      ToolbarButton("importCsvButton", "import_csv_label",
                    ThemeIcon("document-import", "document-open", QStyle::SP_ArrowDown));
  QObject::connect(openFileButton, &QPushButton::clicked, toolbar,
                   [mainWindow, &session] { openFileDialog(mainWindow, session); });
  QObject::connect(downloadButton, &QPushButton::clicked, &session, &EditorSession::ExportCsv);
  QObject::connect(folderButton, &QPushButton::clicked, &session, &EditorSession::ShowSavedFile);
  QObject::connect(listedButton, &QPushButton::clicked, toolbar, [mainWindow, &session] {
    // The rows of the table as it stands, filtered and sorted.
    if (const auto* model = mainWindow->findChild<PlayerTableModel*>()) {
      ExportListedCsv(mainWindow, session, model->filteredPlayers());
    }
  });
  QObject::connect(importButton, &QPushButton::clicked, toolbar,
                   [mainWindow, &session] { ImportCsv(mainWindow, session); });

  const auto setExportsEnabled = [=](bool enabled) {
    for (QPushButton* button : {downloadButton, listedButton, importButton, folderButton}) {
      button->setEnabled(enabled);
    }
  };
  // Also right in a tab rebuilt after a language switch.
  setExportsEnabled(session.ListIsCurrent());
  QObject::connect(&session, &EditorSession::loaded, toolbar,
                   [setExportsEnabled] { setExportsEnabled(true); });
  // A failed open keeps the loaded list, and with it the exports.
  QObject::connect(&session, &EditorSession::loadFailed, toolbar,
                   [setExportsEnabled, &session] { setExportsEnabled(session.ListIsCurrent()); });

  auto* toolbarRow = new QHBoxLayout(toolbar);
  toolbarRow->setContentsMargins(0, 0, 0, 0);
  toolbarRow->addWidget(openFileButton);
  toolbarRow->addWidget(downloadButton);
  toolbarRow->addWidget(listedButton);
  toolbarRow->addWidget(importButton);
  toolbarRow->addWidget(folderButton);
  toolbarRow->addStretch(1);
  return toolbar;
}

}  // namespace ui
