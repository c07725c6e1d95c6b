#include "patch/patch_file.h"

#include <algorithm>
#include <cstring>

#include "format/hex.h"
#include "format/player_fields.h"
#include "sys/files.h"

namespace golvara::patch {

namespace {

constexpr std::string_view kArrow = " -> ";
constexpr std::string_view kVersionPrefix = "# golvara patch ";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Whether `text` is well-formed UTF-8: no stray or missing continuation byte, no overlong
// form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // A patch is nearly all ASCII: eight bytes of it at a time.
    if (i + 8 <= text.size()) {
      std::uint64_t eight = 0;
      std::memcpy(&eight, text.data() + i, sizeof eight);
      if ((eight & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t cp = lead;
    if (lead >= 0x80) {
      if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
      } else {
        return false;
      }
      if (i + length > text.size()) return false;
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return false;
        cp = cp << 6 | (next & 0x3F);
      }
      const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
      if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    }
    i += length;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Reads a quoted value at the start of `text` (which starts with '"') into `value`; what
// follows the closing quote stays in `text`. False when the quote is not closed.
bool TakeQuoted(std::string_view& text, std::string& value) {
  value.clear();
  // Starts after the opening quote. From "a ""b""" -> x it reads a "b" and leaves the arrow and x
  // in `text`; when the quote is not closed, `text` stays as it was.
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] != '"') {
      value += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '"') {
      value += '"';
      ++i;
    } else {
      text.remove_prefix(i + 1);
      return true;
    }
  }
  return false;
}

// "#INDEX BEGIN:ID " at the start of `text`, taken off it.
bool TakeKey(std::string_view& text, std::size_t& index, std::string& key) {
  if (text.size() < 2 || text[0] != '#') return false;
  std::size_t i = 1;
  index = 0;
  // Up to 18 digits, so the number cannot overflow.
  while (i < text.size() && i <= 18 && text[i] >= '0' && text[i] <= '9') {
    index = index * 10 + static_cast<std::size_t>(text[i] - '0');
    ++i;
  }
  if (i == 1 || i + 13 > text.size() || text[i] != ' ') return false;
  if (text[i + 7] != ':' || (i + 13 < text.size() && text[i + 12] != ' ')) return false;
  key.assign(text.data() + i + 1, 11);
  for (std::size_t k = 0; k < key.size(); ++k) {
    if (k == 6) continue;
    const char c = key[k];
    if (c >= 'a' && c <= 'f') {
      key[k] = static_cast<char>(c - 'a' + 'A');
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  text.remove_prefix(std::min(text.size(), i + 13));
  return true;
}

// The field table's own text for a column name, or "RawData".
std::optional<std::string_view> KnownField(std::string_view name) {
  // The result refers to the table's text or a literal, not to the line passed in, so it does not
  // depend on the patch text staying in memory.
  if (name == "RawData") return std::string_view("RawData");
  for (const CsvColumn& column : CsvColumns()) {
    if (column.header == name) return column.header;
  }
  return std::nullopt;
}

// Reads lines into a visitor: a change line into one PatchChange whose storage is reused from
// line to line, so that a patch need not be held whole.
class LineReader final {
 public:
  explicit LineReader(PatchVisitor& visitor) : visitor_(visitor) {}

  // False when the visitor asks to stop.
  bool Line(std::size_t number, std::string_view line) {
    if (Trimmed(line).empty()) return true;
    if (line == "#" || line.starts_with("# ")) {
      Comment(line);
      return true;
    }
    PatchChange& change = change_;
    change.line = number;
    change.player.reset();
    std::string_view rest = line;
    if (!TakeKey(rest, change.index, change.key)) {
      return Unreadable(number, Errorf(msg::PatchLineUnreadable, {Number(number)}));
    }
    // diff A B's lines for players in one file only carry no change.
    if (rest == "only in A" || rest == "only in B") return true;
    const std::size_t colon = rest.find(": ");
    if (colon == std::string_view::npos) {
      return Unreadable(number, Errorf(msg::PatchLineUnreadable, {Number(number)}));
    }
    const std::string_view name = rest.substr(0, colon);
    // Lines of one field follow one another in a patch.
    if (field_.empty() || name != field_) {
      const std::optional<std::string_view> field = KnownField(name);
      if (!field) {
        return Unreadable(number, Errorf(msg::PatchFieldUnknown, {Number(number), name}));
      }
      field_ = *field;
    }
    change.field = field_;
    rest.remove_prefix(colon + 2);
    if (!Values(number, rest, change)) return true;
    if (change.field == "RawData" &&
        (!DecodeHex(change.oldValue).ok() || !DecodeHex(change.newValue).ok())) {
      return Unreadable(number, Errorf(msg::PatchRawDataNotHex, {Number(number)}));
    }
    const bool headed = hasPlayer_ && player_.index == change.index && player_.key == change.key;
    return visitor_.Change(change, headed ? &player_ : nullptr);
  }

 private:
  static std::int64_t Number(std::size_t n) { return static_cast<std::int64_t>(n); }

  bool Unreadable(std::size_t number, Error rule) {
    visitor_.Unreadable({number, std::move(rule)});
    return true;
  }

  // "OLD -> NEW" into the change; false (and the line refused) when a quote is not closed.
  bool Values(std::size_t number, std::string_view rest, PatchChange& change) {
    rest = Trimmed(rest);
    if (rest.starts_with('"')) {
      if (!TakeQuoted(rest, change.oldValue) || !rest.starts_with(kArrow)) {
        Unreadable(number, Errorf(msg::PatchQuoteNotClosed, {Number(number)}));
        return false;
      }
      rest.remove_prefix(kArrow.size());
    } else {
      const std::size_t arrow = rest.find(kArrow);
      if (arrow == std::string_view::npos) {
        Unreadable(number, Errorf(msg::PatchLineUnreadable, {Number(number)}));
        return false;
      }
      change.oldValue.assign(Trimmed(rest.substr(0, arrow)));
      rest.remove_prefix(arrow + kArrow.size());
    }
    rest = Trimmed(rest);
    if (rest.starts_with('"')) {
      if (!TakeQuoted(rest, change.newValue) || !Trimmed(rest).empty()) {
        Unreadable(number, Errorf(msg::PatchQuoteNotClosed, {Number(number)}));
        return false;
      }
    } else {
      change.newValue.assign(rest);
    }
    return true;
  }

  void Comment(std::string_view line) {
    constexpr std::string_view kPlayer = "# player ";
    if (!line.starts_with(kPlayer)) return;
    std::string_view rest = line.substr(kPlayer.size());
    PatchPlayer player;
    if (!TakeKey(rest, player.index, player.key)) return;  // a comment like any other
    rest = Trimmed(rest);
    if (rest.starts_with('"')) {
      if (!TakeQuoted(rest, player.fullName)) return;
    } else {
      player.fullName = rest;
    }
    player_ = std::move(player);
    hasPlayer_ = true;
    visitor_.Player(player_);
  }

  PatchVisitor& visitor_;
  PatchChange change_;
  std::string_view field_;
  // The last "# player" line read.
  PatchPlayer player_;
  bool hasPlayer_ = false;
};

// Calls `line(number, text)` for each line of `all` that passes the checks of the whole text
// (length, UTF-8 when `checkText`, the version on the first line, CR LF ends taken off), and
// stops at the first that fails or when `line` returns false.
template <typename Visit>
Status ForEachLine(std::string_view all, bool checkText, Visit&& line) {
  std::size_t number = 0;
  for (std::size_t at = 0; at < all.size();) {
    ++number;
    const void* found = std::memchr(all.data() + at, '\n', all.size() - at);
    const std::size_t end =
        found == nullptr ? all.size()
                         : static_cast<std::size_t>(static_cast<const char*>(found) - all.data());
    std::string_view text = all.substr(at, end - at);
    at = end + 1;
    if (text.size() > kMaxPatchLineLength) {
      return Errorf(msg::PatchLineTooLong, {static_cast<std::int64_t>(number),
                                            static_cast<std::int64_t>(kMaxPatchLineLength)});
    }
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (checkText && !IsUtf8(text)) {
      return Errorf(msg::PatchNotText, {static_cast<std::int64_t>(number)});
    }
    if (number == 1 && text.starts_with(kVersionPrefix) &&
        Trimmed(text.substr(kVersionPrefix.size())) != "1") {
      return Errorf(msg::PatchVersionUnknown, {Trimmed(text.substr(kVersionPrefix.size()))});
    }
    if (!line(number, text)) break;
  }
  return std::nullopt;
}

// Keeps every line in a Patch.
class PatchKeeper final : public PatchVisitor {
 public:
  explicit PatchKeeper(Patch& patch) : patch_(patch) {}

  bool Change(const PatchChange& change, const PatchPlayer* player) override {
    PatchChange& kept = patch_.changes.emplace_back(change);
    if (player != nullptr) kept.player = patch_.players.size() - 1;
    return true;
  }
  void Player(const PatchPlayer& player) override { patch_.players.push_back(player); }
  void Unreadable(UnreadableLine line) override { patch_.unreadable.push_back(std::move(line)); }

 private:
  Patch& patch_;
};

std::string_view AsText(std::span<const std::uint8_t> text) {
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

}  // namespace

Result<PatchHeader> ReadPatchHeader(std::span<const std::uint8_t> text) {
  PatchHeader header;
  // The #INDEX of the last change line's player, and whether a line named another player
  // under an #INDEX already passed.
  std::optional<std::size_t> last;
  std::string lastKey;
  std::size_t index = 0;
  std::string key;
  const Status status = ForEachLine(AsText(text), true, [&](std::size_t, std::string_view line) {
    constexpr std::string_view kFrom = "# from: ";
    constexpr std::string_view kSha = "# sha256: ";
    if (line.starts_with(kFrom)) {
      header.from = Trimmed(line.substr(kFrom.size()));
    } else if (line.starts_with(kSha)) {
      header.sha256 = Trimmed(line.substr(kSha.size()));
      for (char& c : header.sha256) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
      }
    } else if (header.playersInOrder && line.starts_with('#') && !line.starts_with("# ")) {
      std::string_view rest = line;
      if (TakeKey(rest, index, key)) {
        if (last && (index < *last || (index == *last && key != lastKey))) {
          header.playersInOrder = false;
        }
        last = index;
        lastKey = key;
      }
    }
    return true;
  });
  if (status) return *status;
  return header;
}

void VisitPatch(std::span<const std::uint8_t> text, PatchVisitor& visitor,
                const PatchReadTo& readTo) {
  constexpr std::size_t kStep = std::size_t{1} << 20;
  LineReader reader(visitor);
  const std::string_view all = AsText(text);
  std::size_t next = kStep;
  // The text passed ReadPatchHeader's checks already.
  (void)ForEachLine(all, false, [&](std::size_t number, std::string_view line) {
    const auto offset = static_cast<std::size_t>(line.data() - all.data());
    if (readTo && offset >= next) {
      readTo(offset);
      next = offset + kStep;
    }
    return reader.Line(number, line);
  });
}

Result<Patch> ReadPatch(std::span<const std::uint8_t> text) {
  Result<PatchHeader> header = ReadPatchHeader(text);
  if (!header) return header.error();
  Patch patch;
  patch.from = std::move(header->from);
  patch.sha256 = std::move(header->sha256);
  // Room for a change per line up front: a patch may hold a million.
  const std::string_view all = AsText(text);
  patch.changes.reserve(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
  PatchKeeper keeper(patch);
  VisitPatch(text, keeper);
  return patch;
}

Result<Patch> ReadPatchFile(const std::string& path) {
  const Result<models::Bytes> text = ReadWholeFile(path);
  // The file error is passed along inside the message, so the reason for the failed read is kept.
  if (!text) return Errorf(msg::ErrorReadingPatch, {text.error()});
  return ReadPatch(*text);
}

Result<ReadOnlyFile> MapPatchFile(const std::string& path, ReadOnlyFile::Reading reading) {
  Result<ReadOnlyFile> file = ReadOnlyFile::Open(path, reading);
  if (!file) return Errorf(msg::ErrorReadingPatch, {file.error()});
  return file;
}

}  // namespace golvara::patch
