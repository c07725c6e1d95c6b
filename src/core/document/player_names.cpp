#include "document/player_names.h"

#include "format/reader.h"
#include "format/record_layout.h"

namespace golvara::document {

namespace {

// Appends the name stored at `record[from, from + size)` as decodePlayerName gives it, or
// nothing when the record does not hold all of it.
void AppendName(std::string& out, const std::uint8_t* record, const RecordIndexEntry& entry,
                FieldId name) {
  if (const auto place = NamePlace(entry, name)) {
    format::detail::AppendDecodedName(out, {record + place->first, place->second});
  }
}

void AppendNames(std::string& out, std::span<const std::uint8_t> file,
                 const RecordIndexEntry& entry) {
  const std::uint8_t* record = file.data() + entry.Start();
  AppendName(out, record, entry, FieldId::SurName);
  out += kNameEnd;
  AppendName(out, record, entry, FieldId::FullName);
  out += kNameEnd;
}

}  // namespace

PlayerNames::PlayerNames(std::span<const std::uint8_t> file,
                         std::span<const RecordIndexEntry> entries) {
  // Most names are plain ASCII: room for the stored bytes, grown where accents need more.
  std::size_t stored = 0;
  for (const RecordIndexEntry& e : entries) {
    stored += e.Byte(IndexedField::SurNameDigits) + e.Byte(IndexedField::FullNameDigits) + 2u;
  }
  text_.reserve(stored + stored / 8);
  ends_.reserve(entries.size());
  for (const RecordIndexEntry& e : entries) {
    AppendNames(text_, file, e);
    ends_.push_back(text_.size());
  }
  text_.shrink_to_fit();
}

std::string_view PlayerNames::Part(std::size_t i) const {
  const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(text_).substr(begin, ends_[i] - begin);
}

std::string_view PlayerNames::SurName(std::size_t i) const {
  const std::string_view part = Part(i);
  return part.substr(0, part.find(kNameEnd));
}

std::string_view PlayerNames::FullName(std::size_t i) const {
  const std::string_view part = Part(i);
  const std::size_t sep = part.find(kNameEnd);
  return part.substr(sep + 1, part.size() - sep - 2);
}

void PlayerNames::Update(std::size_t i, std::span<const std::uint8_t> file,
                         const RecordIndexEntry& entry) {
  std::string names;
  AppendNames(names, file, entry);
  const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
  const std::size_t oldSize = ends_[i] - begin;
  text_.replace(begin, oldSize, names);
  // Same bytes stored, but accented letters take more room in UTF-8 than plain ones.
  const auto shift =
      static_cast<std::ptrdiff_t>(names.size()) - static_cast<std::ptrdiff_t>(oldSize);
  if (shift == 0) return;
  for (std::size_t k = i; k < ends_.size(); ++k) {
    ends_[k] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(ends_[k]) + shift);
  }
}

}  // namespace golvara::document
