#pragma once

#include <string>
#include <unordered_map>

namespace models {

// Translation tables: key to display text.
using LabelTable = std::unordered_map<std::string, std::string>;
extern const LabelTable LangEN;
extern const LabelTable LangIT;

}  // namespace models
