#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/model.h"

class QLabel;
class QPushButton;

namespace functions {

// Everything the editor keeps across rebuilds of the window content. Widgets die with a
// rebuild; this does not. Only the user-interface thread touches it.
struct UiState {
  // The loaded player list, in extraction order.
  std::vector<models::Player> players;
  // The file the user last chose, as the dialog reported it.
  std::string currentFilename;
  // The working copy beside it, which saves write into.
  std::string toModifyFilename;
  // The search text exactly as typed.
  std::string currentSearchText;
  // Index into `players` of the player last opened in the details form, -1 for none.
  std::int64_t selectedPlayerID = -1;
  // Refreshes the list of the current editor tab; replaced by every build of the tab.
  std::function<void()> refreshPlayerListFunc;
  // The "Save CSV" and "Show saved file" buttons of the current editor tab.
  QPointer<QPushButton> downloadButton;
  QPointer<QPushButton> folderButton;

  // The title line of the current editor tab, so a load can show its path at once.
  QPointer<QLabel> titleLabel;
  // The save button of the details form on display, so a load can retire it.
  QPointer<QPushButton> detailsSaveButton;
  // The chosen file whose players are in `players`; empty when none are loaded.
  std::string loadedFilename;
  // Counts the files chosen so far. A details form remembers the value it was built under and
  // refuses to save once another file has been chosen.
  std::uint64_t loadGeneration = 0;
  // Counts changes to `players` (loads and saves), so derived data such as the search index
  // knows when to rebuild.
  std::uint64_t playersRevision = 0;
};

// The one instance.
UiState& State();

// Back to the start-up values (tests).
void ResetState();

// True when players are loaded and they come from `currentFilename`: the export buttons and
// the save work only then.
bool LoadedListIsCurrent();

// Enables or disables both export buttons, where they exist.
void SetExportButtonsEnabled(bool enabled);

}  // namespace functions
