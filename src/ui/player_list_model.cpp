#include "ui/player_list_model.h"

#include <QChar>
#include <QFont>

#include <array>
#include <cstdint>
#include <cstring>

#include "ui/state.h"
#include "ui/widgets.h"

namespace functions {

namespace {

char32_t SimpleLowerCodePoint(char32_t cp) {
  // QChar leaves characters with a multi-character full mapping alone; the simple mapping of
  // U+0130 (capital I with dot above) is a plain i.
  if (cp == 0x130) return U'i';
  return QChar::toLower(cp);
}

// Lower-case forms of the first code points, where every name character of the database
// lies; built once.
constexpr char32_t kTableSize = 0x2200;
const std::array<char32_t, kTableSize>& LowerTable() {
  static const std::array<char32_t, kTableSize> table = [] {
    std::array<char32_t, kTableSize> t{};
    for (char32_t cp = 0; cp < kTableSize; ++cp) t[cp] = SimpleLowerCodePoint(cp);
    return t;
  }();
  return table;
}

// Writes `cp` as UTF-8 at `out` and returns the end.
char* WriteUtf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Room WriteSimpleLower may need for `bytes` bytes of input: a stray byte becomes the
// three bytes of U+FFFD.
constexpr std::size_t LowerRoom(std::size_t bytes) {
  return 3 * bytes;
}

// Writes `utf8` lower-cased at `out` (LowerRoom(size) bytes available) and returns the end;
// the search index runs this twice per player. A malformed sequence becomes U+FFFD, as in
// the core's decoder.
char* WriteSimpleLower(std::string_view utf8, char* out) {
  const auto& table = LowerTable();
  const char* in = utf8.data();
  const char* const end = in + utf8.size();
  while (in < end) {
    // Eight ASCII bytes at a time: set bit 5 of every byte from 'A' to 'Z'. No byte below
    // 0x80 carries into its neighbour when 0x3F or 0x25 is added.
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    while (end - in >= 8) {
      std::uint64_t word;
      std::memcpy(&word, in, 8);
      if ((word & kHigh) != 0) break;
      const std::uint64_t atLeastA = word + (0x80 - 'A') * kOnes;
      const std::uint64_t pastZ = word + (0x80 - 'Z' - 1) * kOnes;
      word |= ((atLeastA & ~pastZ) & kHigh) >> 2;
      std::memcpy(out, &word, 8);
      in += 8;
      out += 8;
    }
    if (in == end) break;
    const auto lead = static_cast<unsigned char>(*in);
    if (lead < 0x80) {
      *out++ = (lead >= 'A' && lead <= 'Z') ? static_cast<char>(lead + ('a' - 'A'))
                                            : static_cast<char>(lead);
      ++in;
      continue;
    }
    std::ptrdiff_t extra = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      cp = lead & 0x1Fu;
      least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0Fu;
      least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07u;
      least = 0x10000;
    }
    bool ok = extra > 0 && end - in > extra;
    for (std::ptrdiff_t k = 1; ok && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(in[k]);
      ok = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3Fu);
    }
    if (!ok || cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out = WriteUtf8(out, 0xFFFD);
      ++in;
      continue;
    }
    out = WriteUtf8(out, cp < kTableSize ? table[cp] : SimpleLowerCodePoint(cp));
    in += extra + 1;
  }
  return out;
}

}  // namespace

std::string SimpleLower(std::string_view utf8) {
  std::string out(LowerRoom(utf8.size()), '\0');
  out.resize(static_cast<std::size_t>(WriteSimpleLower(utf8, out.data()) - out.data()));
  return out;
}

PlayerSearchIndex::PlayerSearchIndex(const std::vector<models::Player>& players) {
  std::size_t input = 0;
  for (const models::Player& player : players)
    input += player.SurName.size() + player.FullName.size();
  names_.resize(LowerRoom(input) + 2 * players.size());
  ends_.reserve(players.size());
  char* const begin = names_.data();
  char* out = begin;
  for (const models::Player& player : players) {
    // 0xFF never occurs in UTF-8, so no match runs from one name into the next.
    out = WriteSimpleLower(player.SurName, out);
    *out++ = '\xFF';
    out = WriteSimpleLower(player.FullName, out);
    *out++ = '\xFF';
    ends_.push_back(static_cast<std::size_t>(out - begin));
  }
  names_.resize(static_cast<std::size_t>(out - begin));
  names_.shrink_to_fit();
}

std::vector<std::uint32_t> PlayerSearchIndex::Matches(std::string_view searchText) const {
  // A database holds far fewer than 2^32 records (each takes 50 bytes or more).
  std::vector<std::uint32_t> result;
  if (searchText.empty()) {
    result.resize(ends_.size());
    for (std::size_t i = 0; i < ends_.size(); ++i) result[i] = static_cast<std::uint32_t>(i);
    return result;
  }
  const std::string needle = SimpleLower(searchText);
  const std::string_view names(names_);
  std::size_t player = 0;
  std::size_t at = names.find(needle);
  while (at != std::string_view::npos) {
    while (ends_[player] <= at) ++player;
    result.push_back(static_cast<std::uint32_t>(player));
    at = names.find(needle, ends_[player]);
  }
  return result;
}

std::vector<std::uint32_t> FilterPlayers(const std::vector<models::Player>& players,
                                         std::string_view searchText) {
  return PlayerSearchIndex(players).Matches(searchText);
}

PlayerListModel::PlayerListModel(QObject* parent) : QAbstractListModel(parent) {}

int PlayerListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(filteredPlayers_.size());
}

const models::Player* PlayerListModel::PlayerAt(int row) const {
  const auto position = PlayerIndexAt(row);
  return position ? &State().players[*position] : nullptr;
}

QVariant PlayerListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const models::Player* player = PlayerAt(index.row());
  if (player == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      return ToQString(player->FullName);
    case Qt::FontRole:
      if (selectedId_ && player->Id == *selectedId_) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    case IdRole:
      return ToQString(player->Id);
    default:
      return {};
  }
}

void PlayerListModel::Refresh() {
  beginResetModel();
  const UiState& s = State();
  if (s.currentSearchText.empty()) {
    filteredPlayers_.resize(s.players.size());
    for (std::size_t i = 0; i < s.players.size(); ++i) {
      filteredPlayers_[i] = static_cast<std::uint32_t>(i);
    }
  } else {
    const std::pair<std::uint64_t, std::size_t> key(s.playersRevision, s.players.size());
    if (indexKey_ != key) {
      index_ = PlayerSearchIndex(s.players);
      indexKey_ = key;
    }
    filteredPlayers_ = index_.Matches(s.currentSearchText);
  }
  endResetModel();
}

std::optional<std::size_t> PlayerListModel::PlayerIndexAt(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= filteredPlayers_.size()) return std::nullopt;
  const std::size_t position = filteredPlayers_[static_cast<std::size_t>(row)];
  // `players` can be replaced between a load and the next refresh.
  if (position >= State().players.size()) return std::nullopt;
  return position;
}

void PlayerListModel::SetSelectedId(std::optional<std::string> id) {
  selectedId_ = std::move(id);
  if (!filteredPlayers_.empty()) {
    emit dataChanged(index(0), index(rowCount() - 1), {Qt::FontRole});
  }
}

}  // namespace functions
