#pragma once

// Counts as the interface shows them: grouped with the language's thousands separator, and
// in a text's singular form for one.

#include <QString>

#include <initializer_list>
#include <string_view>

namespace ui {

// The mark that names a text's form for a count of one: "step_players#one" is the singular of
// "step_players".
inline constexpr std::string_view kSingularSuffix = "#one";

// `count` with the active language's thousands separator ("1.000.000", "1,000,000").
QString CountNumber(unsigned long long count);

// The text of `key` in its singular form when `count` is 1 and the key has one, else the text
// itself, with %1, %2, ... replaced by `args` (the counts among them made with CountNumber).
QString PluralText(std::string_view key, unsigned long long count,
                   std::initializer_list<QString> args);

// PluralText with the grouped `count` as %1.
QString CountText(std::string_view key, unsigned long long count);

}  // namespace ui
