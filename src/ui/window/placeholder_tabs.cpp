#include "ui/window/placeholder_tabs.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialogs.h"
#include "ui/form/widgets.h"

namespace ui {

namespace {

// Both tabs give their label and button the same object names, so a search by name has to start
// from the tab's own widget, which carries `objectName`.
QWidget* ComingSoonTab(const QString& objectName, std::string_view firstKey, QWidget* mainWindow) {
  auto* notice =
      new QLabel(LabelText(firstKey) + QLatin1Char(' ') + LabelText("coming_soon_label"));
  notice->setObjectName(QStringLiteral("comingSoonLabel"));
  notice->setAlignment(Qt::AlignCenter);

  auto* button = new QPushButton(LabelText("placeholder_label"));
  button->setObjectName(QStringLiteral("placeholderButton"));
  QObject::connect(button, &QPushButton::clicked, button, [mainWindow] {
    // Looked up at the moment of the tap.
    CurrentDialogs().ShowInformation(mainWindow, QStringLiteral("Info"),
                                     LabelText("placeholder_label"));
  });

  // The inner widget exists so that notice and button are centred as one block; adding them to its
  // layout also makes it their parent.
  auto* pair = new QWidget;
  auto* column = new QVBoxLayout(pair);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(notice);
  column->addWidget(button);

  // The pair keeps its minimum size in the middle of the tab.
  auto* centre = new QWidget;
  centre->setObjectName(objectName);
  auto* grid = new QGridLayout(centre);
  grid->addWidget(pair, 0, 0, Qt::AlignCenter);
  return centre;
}

}  // namespace

QWidget* CreateTeamModificationsTab(QWidget* mainWindow) {
  return ComingSoonTab(QStringLiteral("teamModificationsContent"), "team_modifications_tab",
                       mainWindow);
}

QWidget* CreateNewPlayerTab(QWidget* mainWindow) {
  return ComingSoonTab(QStringLiteral("newPlayerContent"), "new_player_tab", mainWindow);
}

}  // namespace ui
