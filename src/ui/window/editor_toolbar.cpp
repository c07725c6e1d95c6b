#include "ui/window/editor_toolbar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/form/widgets.h"
#include "ui/window/editor_commands.h"
#include "ui/window/editor_session.h"

namespace ui {

namespace {

QString TitleText(const EditorSession& session) {
  return LabelText("title") + ToQString(session.currentFilename());
}

// A push button standing for `action`: its caption (the action's short text, its icon text,
// which is its text unless set), icon and state are the action's, and a click triggers it.
QPushButton* ActionButton(const char* objectName, QAction* action) {
  auto* button = new QPushButton(action->icon(), action->iconText());
  button->setObjectName(QString::fromLatin1(objectName));
  button->setEnabled(action->isEnabled());
  button->setToolTip(action->toolTip());
  // Where the row would make the window wider than a small screen, the buttons give way down
  // to their icons; from 1024 pixels on they show their whole texts.
  button->setSizePolicy(QSizePolicy::Preferred, button->sizePolicy().verticalPolicy());
  button->setMinimumWidth(button->iconSize().width() + 16);
  QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
  QObject::connect(action, &QAction::changed, button, [button, action] {
    button->setEnabled(action->isEnabled());
    button->setToolTip(action->toolTip());
    button->setText(action->iconText());
    button->setIcon(action->icon());
  });
  return button;
}

}  // namespace

QLabel* MakeTitleLabel(EditorSession& session) {
  QLabel* titleLabel = MakeLabel(QStringLiteral("titleLabel"), TitleText(session), true);
  titleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long path is cut at the window's edge rather than widening the window.
  titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The text is rebuilt from the session on each choice, so the handler needs no file name passed
  // in.
  QObject::connect(&session, &EditorSession::fileChosen, titleLabel,
                   [titleLabel, &session] { titleLabel->setText(TitleText(session)); });
  return titleLabel;
}

QWidget* MakeEditorToolbar(const EditorCommands& commands) {
  auto* toolbar = new QWidget;
  toolbar->setObjectName(QStringLiteral("toolbar"));
  auto* toolbarRow = new QHBoxLayout(toolbar);
  toolbarRow->setContentsMargins(0, 0, 0, 0);
  toolbarRow->addWidget(ActionButton("openFileButton", commands.open));
  toolbarRow->addWidget(ActionButton("downloadButton", commands.exportCsv));
  toolbarRow->addWidget(ActionButton("xlsxButton", commands.exportXlsx));
  toolbarRow->addWidget(ActionButton("listedCsvButton", commands.exportListedCsv));
  toolbarRow->addWidget(ActionButton("importCsvButton", commands.importCsv));
  toolbarRow->addWidget(ActionButton("folderButton", commands.showSavedFile));
  toolbarRow->addStretch(1);
  return toolbar;
}

}  // namespace ui
