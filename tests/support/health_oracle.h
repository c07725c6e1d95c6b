#pragma once

// What the health check must find, told the slow way: every player decoded, each stored value
// put to its field's rule and the birth date to the edit check, as a save would. The core's
// tests and the reader's fuzz target compare the check with it.

#include <cstdio>
#include <string>
#include <vector>

#include "document/edit_check.h"
#include "document/record_diff.h"
#include "document/record_index.h"
#include "format/code_tables.h"
#include "format/player_fields.h"
#include "format/reader.h"

namespace healthoracle {

// The lines FindingLine gives for the players' findings (not the shared keys), players in
// list order.
inline std::vector<std::string> LinesByDecoding(const functions::ListedRecords& records) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < records.Count(); ++i) {
    const std::span<const std::uint8_t> record = records.Record(i);
    const models::Player player = functions::detail::parsePlayerData(models::RawBytes(record));
    const std::string head = "#" + std::to_string(i) + " " + player.Begin + ":" + player.Id + " ";
    const auto [n, a] = functions::NameLengths(record.data(), record.size());
    bool dayAndMonthPass = true;
    for (const functions::PlayerField& field : functions::AllPlayerFields()) {
      if (!functions::RecordHolds(field, n, a, record.size())) continue;
      if (field.kind == functions::FieldKind::Code) {
        if (player.*field.text != models::kUnknownCode) continue;
        const std::uint8_t byte = record[functions::FieldOffset(field, n, a, record.size())];
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(byte));
        lines.push_back(head + std::string(field.column) + ": " + hex + ": the " +
                        std::string(field.tableName()) + " table holds no such code");
        continue;
      }
      const functions::EditableField* editable = functions::FindEditableField(field.column);
      if (editable == nullptr || field.number == nullptr ||
          field.rule == functions::EditRule::Name) {
        continue;
      }
      const std::string value = std::to_string(player.*field.number);
      if (const functions::Status rule = functions::ValueRule(*editable, value)) {
        if (field.rule == functions::EditRule::Day || field.rule == functions::EditRule::Month) {
          dayAndMonthPass = false;
        }
        lines.push_back(head + std::string(field.column) + ": " + value + ": " + rule->message);
      }
      if (field.id == functions::FieldId::Year1OfBirth && dayAndMonthPass) {
        if (functions::CheckFieldsTogether({}, record)) {
          lines.push_back(head + "DayOfBirth: " + std::to_string(player.DayOfBirth) + "/" +
                          std::to_string(player.MonthOfBirth) + "/" +
                          std::to_string(player.Year1OfBirth) + ": This date does not exist");
        }
      }
    }
  }
  return lines;
}

}  // namespace healthoracle
