#pragma once

class QLabel;
class QWidget;

namespace ui {

class EditorCommands;
class EditorSession;

// The title line: the caption and the chosen file, renewed as soon as a file is chosen.
QLabel* MakeTitleLabel(EditorSession& session);

// The row of "Open File", "Save CSV", "Save CSV of listed players", "Import CSV" and "Show
// saved file": one button for each of those `commands`, enabled with it and triggering it.
QWidget* MakeEditorToolbar(const EditorCommands& commands);

}  // namespace ui
