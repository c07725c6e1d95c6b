#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_tables.h"

class QComboBox;
class QLineEdit;

namespace ui {

// An object name given as Latin-1.
QString Name(const char* objectName);

// "%s: %d" with a caption and a number.
QString CaptionAndNumber(std::string_view key, std::int64_t value);

// The non-empty names of a code table, in table order.
std::vector<std::string> TableNames(const models::CodeTable& table);

// The nations a player can be given: the nation table's names without XXX, sorted byte-wise
// and without repeats.
std::vector<std::string> NationalityOptions();

// `options` without the empty ones.
std::vector<std::string> NonEmpty(const std::vector<std::string>& options);

// A select over `options` with the record's text chosen when it is one of them exactly;
// otherwise nothing is chosen and the placeholder shows.
QComboBox* MakeSelect(const char* objectName, const std::vector<std::string>& options,
                      const std::string& current);

// A text entry named `objectName` holding `text`.
QLineEdit* MakeEntry(const char* objectName, const QString& text);

}  // namespace ui
