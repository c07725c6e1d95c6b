#include "ui/state.h"

#include <QPushButton>

namespace functions {

UiState& State() {
  static UiState state;
  return state;
}

void ResetState() {
  State() = UiState{};
}

bool LoadedListIsCurrent() {
  const UiState& s = State();
  return !s.players.empty() && s.loadedFilename == s.currentFilename;
}

void SetExportButtonsEnabled(bool enabled) {
  UiState& s = State();
  if (s.downloadButton) s.downloadButton->setEnabled(enabled);
  if (s.folderButton) s.folderButton->setEnabled(enabled);
}

}  // namespace functions
