#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace models {

// The name written into a code field whose stored code has no table entry.
inline constexpr std::string_view kUnknownCode = "Sconosciuto";

// A fixed table from one-byte codes to Italian names, searchable both ways.
class CodeTable final {
 public:
  struct Entry {
    std::uint8_t code;
    std::string name;
  };
  explicit CodeTable(std::vector<Entry> entries);

  // The name for `code`, or nullptr when the table has no entry for it.
  const std::string* Lookup(std::uint8_t code) const { return byCode_[code]; }
  // The code whose name equals `name` exactly, or nothing.
  std::optional<std::uint8_t> Search(std::string_view name) const;
  // Every entry; callers must not rely on the order.
  const std::vector<Entry>& Entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
  std::array<const std::string*, 256> byCode_{};
  // Open addressing over a cheap hash of the name: entry index + 1, 0 for an empty slot. A
  // table has at most 256 entries, so 512 slots keep the probes short.
  static std::size_t Slot(std::string_view name);
  std::array<std::uint16_t, 512> slots_{};
};

extern const CodeTable Positions;       // PlayerType
extern const CodeTable PlayerTypes;     // Role1..Role6
extern const CodeTable Nations;         // Nationality, NationOfBirth
extern const CodeTable SkinType;        // SkinColor
extern const CodeTable HairType;        // HairColor
extern const CodeTable FootPreference;  // PreferredFoot

// Ordered option lists for the editor form.
extern const std::vector<std::string> RoleOptions;
extern const std::vector<std::string> FootOptions;

}  // namespace models
