#include "csv/csv_listed.h"

#include <memory>
#include <utility>

namespace golvara::csv {

PlayerSource PlayersAt(const PlayerDatabase& database, std::vector<std::uint32_t> positions) {
  auto shared = std::make_shared<const std::vector<std::uint32_t>>(std::move(positions));
  return [&database, shared](const PlayerVisitor& visit) {
    for (const std::uint32_t position : *shared) {
      if (position < database.Count()) visit(database.PlayerAt(position));
    }
  };
}

Status ExportCsv(const PlayerDatabase& database, const std::string& filename) {
  if (auto refused = CheckCsvTarget(filename, database.ChosenPath())) return refused;
  return ExportToCsv(database.Players(), filename);
}

Status WriteCsv(const PlayerDatabase& database,
                const std::function<Status(std::string_view piece)>& sink) {
  return WriteCsv(database.Players(), sink);
}

Status ExportCsvOf(const PlayerDatabase& database, std::vector<std::uint32_t> positions,
                   const std::string& filename) {
  if (Status error = CheckCsvTarget(filename, database.ChosenPath())) return error;
  return ExportToCsv(PlayersAt(database, std::move(positions)), filename);
}

}  // namespace golvara::csv
