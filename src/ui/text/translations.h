#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace models {

// One text of the interface in both languages.
struct TextRow {
  std::string_view key;
  std::string_view en;
  std::string_view it;
};

// Every text of the interface, one row each.
std::span<const TextRow> TextRows();

// Translation tables, built from the rows: key to display text.
using LabelTable = std::unordered_map<std::string, std::string>;
extern const LabelTable LangEN;
extern const LabelTable LangIT;

}  // namespace models
