#pragma once

#include <string>
#include <string_view>

#include "ui/text/translations.h"

namespace ui::text {

// The active translation table (LangIT at start) and its language code ("IT" at start).
const models::LabelTable& CurrentLabels();
const std::string& CurrentLanguage();

// Makes `code` the active language: "IT" selects LangIT, anything else LangEN. Returns false,
// changing nothing, when `code` is already the active language.
bool SetLanguage(const std::string& code);

// The text of `key` in the active language, else in English, else `key` itself.
std::string GetLabel(std::string_view key);

}  // namespace ui::text

// Where the rest of the program and the tests look these names up.
namespace functions {
using namespace ui::text;
}  // namespace functions
