#pragma once

class QLabel;
class QWidget;

namespace ui {

class EditorSession;

// The title line: the caption and the chosen file, renewed as soon as a file is chosen.
QLabel* MakeTitleLabel(EditorSession& session);

// The row of "Open File", "Save CSV", "Save CSV of listed players", "Import CSV" and "Show
// saved file". All but the first work whenever the listed players are those of the chosen
// file, and follow the session's loads.
QWidget* MakeEditorToolbar(QWidget* mainWindow, EditorSession& session);

}  // namespace ui
