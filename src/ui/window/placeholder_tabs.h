#pragma once

class QWidget;

namespace ui {

// The team modifications tab: a centred notice and a button that announces the feature.
QWidget* CreateTeamModificationsTab(QWidget* mainWindow);

// The new player tab: the same, under its own caption.
QWidget* CreateNewPlayerTab(QWidget* mainWindow);

}  // namespace ui
