#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/model.h"

namespace functions {

inline constexpr std::string_view kCsvHeader =
    "Id,Number,SurNameDigits,SurName,FullNameDigits,FullName,PlayerType,Role1,Role2,Role3,"
    "Role4,Role5,Role6,Position,Nationality,SkinColor,HairColor,PlayerType,DayOfBirth,"
    "MonthOfBirth,YearOfBirth,Height,Weight,NationOfBirth,Speed,Stamina,Aggression,Quality,"
    "Finishing,Dribbling,Passing,Shooting,Tackling,Handling,PreferredFoot,Penalties,"
    "LeftCorner,RightCorner,LeftFreeKick,RightFreeKick";

// The whole CSV text of `players`: header, then one 40-field line each, "\n" line ends.
std::string CsvText(const std::vector<models::Player>& players);

// Writes CsvText(players) to `filename` (safely: a failed write leaves any previous file).
Status ExportToCsv(const std::vector<models::Player>& players, const std::string& filename);

// ExportToCsv, then opens the system file browser on the folder of `filename`; the result
// reflects the export only.
Status ExportToCsvAndOpen(const std::vector<models::Player>& players, const std::string& filename);

// Starts the system file browser (explorer, xdg-open or open) on the folder part of
// `filePath`, without a shell and without waiting; no zombie is left behind.
Status OpenFileLocation(const std::string& filePath);

namespace detail {
// `field` unchanged unless it holds a comma or a double quote; then quoted, quotes doubled.
std::string sanitizeCsvField(std::string_view field);
// The folder OpenFileLocation opens for `filePath`: absolute, cleaned, native separators.
Result<std::string> FolderToOpen(const std::string& filePath);
// The program OpenFileLocation starts; tests may point it at a stand-in.
void SetFileBrowserProgram(std::string program);
const std::string& FileBrowserProgram();
}  // namespace detail

}  // namespace functions
