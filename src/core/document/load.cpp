#include "document/load.h"

#include <memory>
#include <new>

#include "document/record_index.h"
#include "format/reader.h"
#include "sys/files.h"
#include "sys/safe_write.h"

namespace functions {

namespace {

WorkingCopyOutcome OpenWorkingCopyOrThrow(const std::string& currentFilename) {
  WorkingCopyOutcome outcome;
  const std::string workingCopy = WorkingCopyPath(currentFilename);
  if (PathExists(workingCopy)) {
    // Later openings read the working copy and its edits; the chosen file must still be
    // readable, but its bytes are not needed.
    if (auto err = CheckReadable(currentFilename)) {
      outcome.error = Errorf("Error reading file: %v", {*err});
      return outcome;
    }
    outcome.toModifyFilename = workingCopy;
  } else {
    auto chosen = ReadWholeFile(currentFilename);
    if (!chosen) {
      outcome.error = Errorf("Error reading file: %v", {chosen.error()});
      return outcome;
    }
    outcome.toModifyFilename = workingCopy;
    // A file that is not a database holding a player gets no working copy.
    if (!HasValidHeader(*chosen)) {
      outcome.error = Error{std::string(kInvalidHeaderMessage), nullptr};
      return outcome;
    }
    if (!HoldsAPlayer(*chosen)) {
      outcome.error = Error{std::string(kNoPlayersMessage), nullptr};
      return outcome;
    }
    // The chosen file is copied once, the first time it is opened: under the writers' lock
    // and only if no other process made the copy meanwhile, whose saves it would drop.
    const auto lock = FileLock::Acquire(workingCopy);
    if (PathExists(workingCopy)) {
      // Made by another process since the test above: read as a later opening reads it.
    } else if (auto err = WriteFileAtomic(outcome.toModifyFilename, *chosen)) {
      outcome.error = Errorf("Error reading file: %v", {*err});
      return outcome;
    }
  }

  auto working = ReadWholeFile(outcome.toModifyFilename);
  if (!working) {
    outcome.error = Errorf("Error reading file: %v", {working.error()});
    return outcome;
  }
  if (!HasValidHeader(*working)) {
    outcome.error = Error{std::string(kInvalidHeaderMessage), nullptr};
    return outcome;
  }
  outcome.file = std::move(*working);
  return outcome;
}

}  // namespace

Error OutOfMemoryError(const std::string& path) {
  return Errorf("Error reading file: read %s: cannot allocate memory", {std::string_view(path)});
}

WorkingCopyOutcome OpenWorkingCopy(const std::string& currentFilename) {
  try {
    return OpenWorkingCopyOrThrow(currentFilename);
  } catch (const std::bad_alloc&) {
    WorkingCopyOutcome outcome;
    outcome.toModifyFilename = WorkingCopyPath(currentFilename);
    outcome.error = OutOfMemoryError(outcome.toModifyFilename);
    return outcome;
  }
}

LoadOutcome LoadPlayerFile(const std::string& currentFilename) {
  WorkingCopyOutcome opened = OpenWorkingCopy(currentFilename);
  LoadOutcome outcome;
  outcome.toModifyFilename = std::move(opened.toModifyFilename);
  outcome.error = std::move(opened.error);
  if (!opened.file) return outcome;
  // A file that fits in memory can still hold more records than the list can: report it like
  // any other read failure instead of ending the program.
  try {
    auto image = std::make_shared<const models::Bytes>(std::move(*opened.file));
    outcome.players = ExtractPlayersFromFile(std::move(image));
    if (outcome.players->empty()) outcome.error = Error{std::string(kNoPlayersMessage), nullptr};
  } catch (const std::bad_alloc&) {
    outcome.players.reset();
    outcome.error = OutOfMemoryError(outcome.toModifyFilename);
  }
  return outcome;
}

}  // namespace functions
