#pragma once

#include <QString>

class QWidget;

namespace ui {

class EditorSession;

// Why nothing can be written into the session's working copy (a read-only file or file
// system), as found when it was opened, for the tooltips of the commands that write; empty
// when it can be written.
QString WriteRefusalText(const EditorSession& session);

// The bar above the form: from every opening on it says that the working copy can be read but
// not saved, or (only a warning) that its folder cannot be written so saves write the file in
// place; hidden when neither holds.
QWidget* MakeWriteAccessBar(const EditorSession& session);

}  // namespace ui
