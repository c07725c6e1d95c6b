#pragma once

class QLabel;
class QWidget;

namespace ui {

class EditorSession;

// The title line: the caption and the chosen file, renewed as soon as a file is chosen.
QLabel* MakeTitleLabel(EditorSession& session);

// The row of "Open File", "Save CSV" and "Show saved file". The two export buttons work
// whenever the listed players are those of the chosen file, and follow the session's loads.
QWidget* MakeEditorToolbar(QWidget* mainWindow, EditorSession& session);

}  // namespace ui
