#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace ui {

class EditorSession;

// Asks for a CSV file (starting in the database's folder), reads and checks it against the
// session's database under a progress bar that can cancel, and shows what it would change.
// Once the user applies the preview, the accepted changes are written in one safe write, as
// one step that undo takes back; the status bar says what was done. Errors open a dialog and
// write nothing. Before the plan is made, `settleUnsaved` (when given) settles the unsaved
// edits of the player shown in the details form; false stops the import.
void ImportCsv(QWidget* window, EditorSession& session,
               const std::function<bool()>& settleUnsaved = {});

// Asks where to save (starting in the database's folder) and writes the CSV of the players at
// `positions`, in that order, in the export's format; says in the status bar what was saved
// and gives its path to `saved`.
void ExportListedCsv(QWidget* window, EditorSession& session,
                     const std::vector<std::uint32_t>& positions,
                     const std::function<void(const std::string&)>& saved = {});

// Shows `text` in the window's status bar, when the window is a main window.
void ShowStatus(QWidget* window, const QString& text);

}  // namespace ui
