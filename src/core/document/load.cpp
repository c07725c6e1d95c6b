#include "document/load.h"

#include "document/messages.h"

#include <algorithm>
#include <new>

#include "document/record_index.h"
#include "format/hex.h"
#include "format/reader.h"
#include "format/record_layout.h"
#include "format/writer.h"
#include "sys/files.h"

namespace golvara::document {

using models::Bytes;
using models::Player;

namespace {

// The players of the records `file` holds, in the document's list order; RawData views into
// `file`. Decoded in place: a Player is large, and a list may hold a million.
std::vector<Player> DecodeIndexed(const std::shared_ptr<const Bytes>& file) {
  const std::vector<RecordIndexEntry> entries = BuildRecordIndex(*file);
  std::vector<Player> players;
  players.reserve(entries.size());
  AdviseHugePages(players.data(), players.capacity() * sizeof(Player));
  for (const RecordIndexEntry& e : entries) {
    Player& player = players.emplace_back();
    format::detail::DecodeRecordInto(player, models::RawBytes(file, e.Start(), e.length));
    player.Offset = static_cast<std::int64_t>(e.Start());
  }
  return players;
}

// The five-byte key of a player: its Begin and Id decoded from hex.
Result<Bytes> PlayerKey(const Player& player) {
  auto begin = DecodeHex(player.Begin);
  if (!begin) return Errorf(msg::DecodingBegin, {begin.error()});
  auto id = DecodeHex(player.Id);
  if (!id) return Errorf(msg::DecodingId, {id.error()});
  Bytes key = std::move(*begin);
  key.insert(key.end(), id->begin(), id->end());
  return key;
}

// Where the record to write starts in `file`: the occurrence of `key` at the player's loaded
// offset, else its only occurrence anywhere in the file.
Result<std::size_t> FindRecord(std::span<const std::uint8_t> file,
                               std::span<const std::uint8_t> key, const Player& player) {
  auto matchesAt = [&](std::size_t at) {
    return at + key.size() <= file.size() &&
           std::equal(key.begin(), key.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
  };
  if (player.Offset >= 0 && matchesAt(static_cast<std::size_t>(player.Offset))) {
    return static_cast<std::size_t>(player.Offset);
  }
  const std::vector<std::size_t> hits = FindAllIndices(file, key);
  if (hits.size() == 1) return hits.front();
  if (hits.empty()) {
    return Errorf(msg::PlayerNotFound,
                  {std::string_view(player.Begin), std::string_view(player.Id)});
  }
  return Errorf(msg::PlayerOccursTimes,
                {std::string_view(player.Begin), std::string_view(player.Id),
                 static_cast<std::int64_t>(hits.size())});
}

// The list position of the player record starting at `start`.
std::optional<std::size_t> PositionAt(const PlayerDatabase& database, std::size_t start) {
  const std::span<const RecordIndexEntry> entries = database.Entries();
  const auto at = std::find_if(entries.begin(), entries.end(),
                               [start](const RecordIndexEntry& e) { return e.Start() == start; });
  if (at == entries.end()) return std::nullopt;
  return static_cast<std::size_t>(at - entries.begin());
}

}  // namespace

LoadOutcome LoadPlayerFile(const std::string& currentFilename) {
  PlayerDatabase::OpenOutcome opened = PlayerDatabase::Open(currentFilename);
  LoadOutcome outcome;
  outcome.toModifyFilename = std::move(opened.toModifyFilename);
  outcome.error = std::move(opened.error);
  if (!opened.database) return outcome;
  // A file that fits in memory can still hold more records than the list can: report it like
  // any other read failure instead of ending the program.
  try {
    std::vector<Player>& players = outcome.players.emplace();
    players.reserve(opened.database->Count());
    // The players' RawData keep the document's bytes alive once the document is gone.
    opened.database->ForEachPlayer([&players](const Player& p) { players.push_back(p); });
  } catch (const std::bad_alloc&) {
    outcome.players.reset();
    outcome.error = OutOfMemoryError(outcome.toModifyFilename);
  }
  return outcome;
}

std::vector<Player> ExtractPlayers(std::span<const std::uint8_t> data) {
  // The image behind a header, the way the index reads a file; the offsets it gives are then
  // the file's.
  auto file = std::make_shared<Bytes>();
  file->reserve(kHeaderSize + data.size());
  AdviseHugePages(file->data(), kHeaderSize + data.size());
  file->assign(kHeader.begin(), kHeader.end());
  file->insert(file->end(), data.begin(), data.end());
  return DecodeIndexed(file);
}

std::vector<Player> ExtractPlayersFromFile(std::shared_ptr<const Bytes> file) {
  if (!file || file->size() < kHeaderSize) return {};
  return DecodeIndexed(file);
}

Status UpdatePlayerInFile(const std::string& originalFilePath, const Player& player) {
  // An edit the record cannot hold is refused before the file is read.
  if (auto refused = format::detail::CheckEditFits(player)) return refused;
  auto database = PlayerDatabase::ReadToSaveInPlace(originalFilePath);
  if (!database) return database.error();
  auto key = PlayerKey(player);
  if (!key) return key.error();
  auto start = FindRecord((*database)->Image(), *key, player);
  if (!start) return start.error();
  const std::optional<std::size_t> position = PositionAt(**database, *start);
  if (!position) {
    // The key stands where the reader finds no player (a record too short or without a full
    // name, or inside other bytes): there is no record of the player to write.
    return Errorf(msg::NotAPlayerRecord,
                  {std::string_view(player.Begin), std::string_view(player.Id)});
  }
  return (*database)->SavePlayer(*position, player);
}

}  // namespace golvara::document
