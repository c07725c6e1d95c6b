// The reader: any bytes through the header test and the extraction, with every property of the
// loaded list checked, and the result compared with the generator's own reading of the format.
#include <algorithm>
#include <cstring>

#include "document/bulk_edit.h"
#include "document/function.h"
#include "document/health_check.h"
#include "document/player_names.h"
#include "document/record_index.h"
#include "fuzz_support.h"
#include "gen/generator.h"
#include "support/health_oracle.h"
#include "support/index_check.h"

using models::Bytes;
using models::Player;

namespace {

void CheckHeaderTest(std::span<const std::uint8_t> input) {
  const bool want = input.size() >= 8 && std::memcmp(input.data(), "DMFIv1.0", 8) == 0;
  FUZZ_CHECK(functions::HasValidHeader(input) == want, "header test");
}

void CheckList(const std::vector<Player>& players, const Bytes& file) {
  const std::uint8_t* const fileBegin = file.data();
  const std::uint8_t* const fileEnd = file.data() + file.size();
  bool inAlternates = false;
  std::int64_t previous = -1;
  for (const Player& p : players) {
    FUZZ_CHECK(p.FullNameDigits != 0, "a player without full name length was kept");
    FUZZ_CHECK(p.RawData.size() >= functions::kMinRecordSize, "record under 50 bytes");
    // RawData views into the file it was loaded from, and sits at Offset there.
    FUZZ_CHECK(p.RawData.data() >= fileBegin && p.RawData.data() + p.RawData.size() <= fileEnd,
               "RawData outside the file image");
    FUZZ_CHECK(p.Offset >= static_cast<std::int64_t>(functions::kHeaderSize),
               "Offset inside the header");
    FUZZ_CHECK(p.RawData.data() == fileBegin + p.Offset, "Offset and RawData disagree");
    const bool alternate = p.RawData[2] == 0x01;
    FUZZ_CHECK(p.RawData[0] == 0xBC && p.RawData[1] == 0x02 && p.RawData[2] <= 0x01,
               "record does not start with a marker");
    FUZZ_CHECK(p.Begin == (alternate ? "BC0201" : "BC0200"), "Begin " + p.Begin);
    // Start-marker records first, then alternate ones, each group ascending.
    if (alternate && !inAlternates) {
      inAlternates = true;
      previous = -1;
    }
    FUZZ_CHECK(alternate == inAlternates, "a start-marker record after an alternate one");
    FUZZ_CHECK(p.Offset > previous, "records out of file order");
    previous = p.Offset;
    // A record runs to the next marker or to the end of the file, and holds no other marker.
    FUZZ_CHECK(!fuzzsupport::HasInnerMarker(p.RawData.span()), "marker inside a record");
    const std::size_t end = static_cast<std::size_t>(p.Offset) + p.RawData.size();
    FUZZ_CHECK(end == file.size() || (file[end] == 0xBC && end + 2 < file.size() &&
                                      file[end + 1] == 0x02 && file[end + 2] <= 0x01),
               "record ends before the next marker");
  }
}

void CheckAgainstGenerator(const std::vector<Player>& players, const Bytes& file) {
  const std::vector<std::size_t> markers = fuzzsupport::MarkerOffsets(file);
  const std::vector<Player> want = testgen::ExpectedPlayers(file, markers);
  FUZZ_CHECK(players.size() == want.size(), "extracted " + std::to_string(players.size()) +
                                                " players, the generator reads " +
                                                std::to_string(want.size()));
  for (std::size_t i = 0; i < want.size(); ++i) {
    const std::vector<std::string> diff = testgen::DiffPlayers(want[i], players[i]);
    FUZZ_CHECK(diff.empty(), "player " + std::to_string(i) + ": " + diff.front());
  }
}

// The compact index and the names buffer read every record as the reader does.
void CheckIndex(const std::vector<Player>& players, const Bytes& file) {
  const std::vector<functions::RecordIndexEntry> index = functions::BuildRecordIndex(file);
  FUZZ_CHECK(index.size() == players.size(), "the index holds " + std::to_string(index.size()) +
                                                 " records, the reader " +
                                                 std::to_string(players.size()));
  const functions::RecordPlaces places = functions::ListRecordPlaces(file);
  FUZZ_CHECK(places.size() == index.size(), "the places and the index count apart");
  for (std::size_t i = 0; i < index.size(); ++i) {
    FUZZ_CHECK(places[i].start == index[i].Start() && places[i].length == index[i].length,
               "the places and the index put record " + std::to_string(i) + " apart");
  }
  // The bulk preview's walk meets the same records, in the same order, with the same entries.
  std::size_t walked = 0;
  functions::ForEachListedRecord(file, [&](std::size_t i, std::span<const std::uint8_t> record,
                                           auto&& entry) {
    FUZZ_CHECK(i == walked++ && i < index.size(), "the walk counts apart from the index");
    FUZZ_CHECK(record.data() == file.data() + index[i].Start() && record.size() == index[i].length,
               "the walk and the index put record " + std::to_string(i) + " apart");
    const functions::RecordIndexEntry e = entry();
    FUZZ_CHECK(std::memcmp(&e, &index[i], sizeof e) == 0,
               "the walk's entry " + std::to_string(i) + " differs");
    return true;
  });
  FUZZ_CHECK(walked == index.size(), "the walk missed records");
  const functions::PlayerNames names(file, index);
  for (std::size_t i = 0; i < players.size(); ++i) {
    const std::vector<std::string> diff = indexcheck::Diff(index[i], players[i]);
    FUZZ_CHECK(diff.empty(), "index entry " + std::to_string(i) + ": " + diff.front());
    FUZZ_CHECK(names.SurName(i) == players[i].SurName, "surname in the names buffer");
    FUZZ_CHECK(names.FullName(i) == players[i].FullName, "full name in the names buffer");
  }
}

// The health check reads the records' bytes through the field table; it must find what
// decoding each player finds, and list every repeated key with all its holders.
void CheckHealthFindings(const Bytes& file) {
  functions::ListedRecords listed;
  listed.file = file;
  listed.places = functions::ListRecordPlaces(file);
  const functions::HealthReport report = functions::CheckHealth(listed);
  std::vector<std::string> found;
  std::size_t holders = 0;
  for (const functions::HealthFinding& finding : report.findings) {
    if (finding.kind == functions::HealthFinding::Kind::kSharedKey) {
      FUZZ_CHECK(finding.holderCount >= 2, "a shared key with one holder");
      holders += finding.holderCount;
      continue;
    }
    found.push_back(functions::FindingLine(report, finding));
  }
  FUZZ_CHECK(holders == report.holders.size(), "holders listed twice or not at all");
  // Handed over a few keys at a time, the shared keys are the report's, in its order.
  std::vector<std::string> whole;
  for (const functions::HealthFinding& finding : report.findings) {
    if (finding.kind == functions::HealthFinding::Kind::kSharedKey) {
      whole.push_back(functions::FindingLine(report, finding));
    }
  }
  std::vector<std::string> batched;
  functions::SharedKeyBatches batches;
  batches.bytes = 256;
  batches.visit = [&batched](const functions::HealthReport& batch) {
    for (const functions::HealthFinding& finding : batch.findings) {
      batched.push_back(functions::FindingLine(batch, finding));
    }
  };
  functions::CheckHealth(
      listed, {}, [](const functions::HealthFinding&) {}, batches);
  FUZZ_CHECK(batched == whole, "the shared keys in batches and in one report differ");
  std::vector<std::string> want = healthoracle::LinesByDecoding(listed);
  std::sort(found.begin(), found.end());
  std::sort(want.begin(), want.end());
  FUZZ_CHECK(found == want, "the health check and the decoder disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  CheckHeaderTest(input);

  const auto file = fuzzsupport::AsDatabase(data, size);
  const std::vector<Player> players = functions::ExtractPlayersFromFile(file);
  CheckList(players, *file);
  CheckAgainstGenerator(players, *file);
  CheckIndex(players, *file);
  CheckHealthFindings(*file);

  // The image-only entry point reads the same players from its own copy of the bytes.
  const std::span<const std::uint8_t> image = std::span<const std::uint8_t>(*file).subspan(8);
  const std::vector<Player> fromImage = functions::ExtractPlayers(image);
  FUZZ_CHECK(fromImage.size() == players.size(), "the two entry points disagree on the count");
  for (std::size_t i = 0; i < players.size(); ++i) {
    const std::vector<std::string> diff = testgen::DiffPlayers(players[i], fromImage[i]);
    FUZZ_CHECK(diff.empty(), "the two entry points disagree: " + diff.front());
  }
  return 0;
}
