#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv/namespace.h"

namespace golvara::csv {

// What spreadsheets make of the export's cells when a file is opened with their defaults.

// The Ids (as numbers, 0 to 0xFFFF) that a spreadsheet may have written as `cell` after it
// read the exported Id as a number or a date: leading zeros lost (`0829` as `829`), E-notation
// taken as a number and written in full or in any scientific form (`97E4` as `970000`,
// `9.70E+05`, `9,7E+05`; `7E20` as `7E+020`), or a day and a month name taken as a date and
// written with `/`, `-` or `.` in any order of day, month and year (`4DEC` as `2026/12/04`,
// `12/04/2026`, `04.12.26`). A cell the spreadsheet left alone is none of these, so an exact
// Id only comes back when a plain number in full may also be another Id's (`4200` for `42E2`
// besides `4200` itself); empty for a cell no spreadsheet writes for an Id.
std::vector<std::int32_t> IdsSpreadsheetMayHaveWritten(std::string_view cell);

// Whether IdsSpreadsheetMayHaveWritten can give anything for `cell` besides the Id it spells:
// cheap, so that cells of letters and hex digits cost nothing.
bool MayBeSpreadsheetForm(std::string_view cell);

// A piece of `text` that looks like UTF-8 read as Windows-1252 and written again as UTF-8
// (`Ã«` for `ë`), and what it read as UTF-8.
struct MisreadPiece {
  std::string seen;
  std::string meant;
};
// The first such piece of `text`, if any.
std::optional<MisreadPiece> FindUtf8ReadAsWindows1252(std::string_view text);

}  // namespace golvara::csv
