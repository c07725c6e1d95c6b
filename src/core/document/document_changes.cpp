// The document against its original: the untouched chosen file, read once, its records, and
// which players differ from them.

#include <algorithm>

#include "document/document.h"

#include "document/messages.h"
#include "sys/files.h"

namespace golvara::document {

using models::Bytes;

namespace {

std::string BeginText(const RecordIndexEntry& e) {
  return e.alternate != 0 ? "BC0201" : "BC0200";
}

}  // namespace

Status PlayerDatabase::LoadOriginal() const {
  if (original_) return std::nullopt;
  Result<Bytes> file = ReadWholeFile(chosenPath_);
  if (!file) return Errorf(msg::ErrorReadingOriginal, {file.error()});
  original_ = std::make_shared<const Bytes>(std::move(*file));
  return std::nullopt;
}

bool PlayerDatabase::OriginalHolds(std::size_t position) const {
  // Saves never move a record, so the original stands at the same place, under the same key.
  const RecordIndexEntry& e = entries_[position];
  const std::span<const std::uint8_t> current = Record(position);
  const Bytes& original = *original_;
  return e.Start() + e.length <= original.size() &&
         std::equal(current.begin(), current.begin() + 5,
                    original.begin() + static_cast<std::ptrdiff_t>(e.Start()));
}

Result<Bytes> PlayerDatabase::OriginalRecord(std::size_t position) const {
  if (position >= entries_.size()) {
    return Errorf(msg::NoPosition, {static_cast<std::int64_t>(position)});
  }
  if (auto err = LoadOriginal()) return *err;
  const RecordIndexEntry& e = entries_[position];
  if (!OriginalHolds(position)) {
    return Errorf(msg::NotAtSamePlace,
                  {std::string_view(BeginText(e)), std::string_view(IdAt(position))});
  }
  const auto from = original_->begin() + static_cast<std::ptrdiff_t>(e.Start());
  return Bytes(from, from + e.length);
}

Status PlayerDatabase::FindChanges() {
  changesKnown_ = false;
  if (auto err = LoadOriginal()) return err;
  std::vector<bool> changed(entries_.size(), false);
  std::size_t count = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!OriginalHolds(i)) {
      return Errorf(msg::ChosenNotPaired,
                    {std::string_view(chosenPath_), std::string_view(workingPath_)});
    }
    const std::span<const std::uint8_t> now = Record(i);
    changed[i] = !std::equal(now.begin(), now.end(),
                             original_->begin() + static_cast<std::ptrdiff_t>(entries_[i].Start()));
    if (changed[i]) ++count;
  }
  changed_ = std::move(changed);
  changedCount_ = count;
  changesKnown_ = true;
  return std::nullopt;
}

void PlayerDatabase::MarkChange(std::size_t position) {
  if (!changesKnown_) return;
  const std::span<const std::uint8_t> now = Record(position);
  const bool changed =
      !OriginalHolds(position) ||
      !std::equal(now.begin(), now.end(),
                  original_->begin() + static_cast<std::ptrdiff_t>(entries_[position].Start()));
  if (changed == changed_[position]) return;
  changed_[position] = changed;
  changedCount_ = changed ? changedCount_ + 1 : changedCount_ - 1;
}

}  // namespace golvara::document
