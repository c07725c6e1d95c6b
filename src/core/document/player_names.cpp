#include "document/player_names.h"

#include <algorithm>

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

// The surname a part without kSurNameEnd holds: the full name's last word.
std::string_view LastWord(std::string_view fullName) {
  const std::size_t space = fullName.rfind(' ');
  return space == std::string_view::npos ? fullName : fullName.substr(space + 1);
}

void AppendNames(std::string& out, std::span<const std::uint8_t> file,
                 const RecordIndexEntry& entry) {
  const std::uint8_t* record = file.data() + entry.Start();
  const std::size_t start = out.size();
  AppendName(out, record, entry, FieldId::SurName);
  const std::size_t surnameEnd = out.size();
  AppendName(out, record, entry, FieldId::FullName);
  const std::string_view surname = std::string_view(out).substr(start, surnameEnd - start);
  const std::string_view fullName = std::string_view(out).substr(surnameEnd);
  if (LastWord(fullName) == surname) {
    // Most surnames are their full name's last word: the full name alone tells both.
    out.erase(start, surname.size());
  } else {
    out.insert(surnameEnd, 1, kSurNameEnd);
  }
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
  blockStarts_.reserve((entries.size() >> kBlockShift) + 1);
  for (const RecordIndexEntry& e : entries) {
    if ((ends_.size() & ((std::size_t{1} << kBlockShift) - 1)) == 0) {
      blockStarts_.push_back(text_.size());
    }
    AppendNames(text_, file, e);
    ends_.push_back(static_cast<std::uint32_t>(text_.size() - blockStarts_.back()));
  }
  text_.shrink_to_fit();
}

std::size_t PlayerNames::MemoryBytes() const {
  return text_.capacity() + ends_.capacity() * sizeof(std::uint32_t) +
         blockStarts_.capacity() * sizeof(std::size_t);
}

std::string_view PlayerNames::Part(std::size_t i) const {
  const std::size_t begin = i == 0 ? 0 : End(i - 1);
  return std::string_view(text_).substr(begin, End(i) - begin);
}

std::string_view PlayerNames::SurName(std::size_t i) const {
  const std::string_view part = Part(i);
  const std::size_t sep = part.find(kSurNameEnd);
  if (sep == std::string_view::npos) return LastWord(part.substr(0, part.size() - 1));
  return part.substr(0, sep);
}

std::string_view PlayerNames::FullName(std::size_t i) const {
  const std::string_view part = Part(i);
  const std::size_t sep = part.find(kSurNameEnd);
  const std::size_t begin = sep == std::string_view::npos ? 0 : sep + 1;
  return part.substr(begin, part.size() - begin - 1);
}

void PlayerNames::Update(std::size_t i, std::span<const std::uint8_t> file,
                         const RecordIndexEntry& entry) {
  std::string names;
  AppendNames(names, file, entry);
  const std::size_t begin = i == 0 ? 0 : End(i - 1);
  const std::size_t oldSize = End(i) - begin;
  text_.replace(begin, oldSize, names);
  // Same bytes stored, but accented letters take more room in UTF-8 than plain ones.
  const auto shift =
      static_cast<std::ptrdiff_t>(names.size()) - static_cast<std::ptrdiff_t>(oldSize);
  if (shift == 0) return;
  const std::size_t block = i >> kBlockShift;
  const std::size_t blockEnd = std::min(ends_.size(), (block + 1) << kBlockShift);
  for (std::size_t k = i; k < blockEnd; ++k) {
    ends_[k] = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(ends_[k]) + shift);
  }
  for (std::size_t b = block + 1; b < blockStarts_.size(); ++b) {
    blockStarts_[b] =
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(blockStarts_[b]) + shift);
  }
}

}  // namespace golvara::document
