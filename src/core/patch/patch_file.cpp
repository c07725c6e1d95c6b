/*
 * Turns the bytes of a patch into a Patch. ReadPatch cuts the text into lines and stops with an
 * error when a line is too long, is not UTF-8 or names another version. Each remaining line goes
 * to LineReader, which stores header comments, player comments and changes, and notes a line it
 * cannot read without stopping. Lines must arrive in file order, because a change is tied to the
 * player comment read last before it.
 */
#include "patch/patch_file.h"

#include <algorithm>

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
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t cp = lead;
    if (lead >= 0x80) {
      // Leads 80 to C1 and F5 to FF fall through to the refusal: they are continuation bytes,
      // could only start an overlong form, or lie past the last code point.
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
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
        cp = cp << 6 | (next & 0x3F);
      }
      // Catches overlong forms the lead byte alone does not show: E0 80 80 decodes to 0, below the
      // 0x800 that three bytes need.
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

std::string Upper(std::string_view text) {
  // Changes only a to f, which is enough for the hex text it is given.
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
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
  // An `i` still at 1 means there were no digits. A nineteenth digit fails here too, because it
  // stands where the space has to be.
  if (i == 1 || i + 13 > text.size() || text[i] != ' ') return false;
  // Offsets count from the space after the index. In "#12 010203:0A0B " that is 3, so the marker
  // starts at 4, the colon is at 10 and the Id starts at 11.
  const std::string_view begin = text.substr(i + 1, 6);
  const std::string_view id = text.substr(i + 8, 4);
  if (!IsHexText(begin, 6) || text[i + 7] != ':' || !IsHexText(id, 4)) return false;
  if (i + 13 < text.size() && text[i + 12] != ' ') return false;
  // One letter case lets the keys of change lines and player comments be compared as plain text.
  key = Upper(begin) + ":" + Upper(id);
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

// Fills the Patch it is given and keeps no other state, so what it knows of earlier lines is what
// that Patch already holds.
class LineReader final {
 public:
  explicit LineReader(Patch& patch) : patch_(patch) {}

  void Line(std::size_t number, std::string_view line) {
    if (Trimmed(line).empty()) return;
    // A comment needs a space after the sign, or nothing at all; "#12 ..." is therefore read as a
    // change line.
    if (line == "#" || line.starts_with("# ")) {
      Comment(line);
      return;
    }
    PatchChange change;
    change.line = number;
    std::string_view rest = line;
    if (!TakeKey(rest, change.index, change.key)) {
      Unreadable(number, Errorf(msg::PatchLineUnreadable, {Number(number)}));
      return;
    }
    // diff A B's lines for players in one file only carry no change.
    if (rest == "only in A" || rest == "only in B") return;
    // The first ": " ends the field name, so values may contain further ones.
    const std::size_t colon = rest.find(": ");
    if (colon == std::string_view::npos) {
      Unreadable(number, Errorf(msg::PatchLineUnreadable, {Number(number)}));
      return;
    }
    const std::optional<std::string_view> field = KnownField(rest.substr(0, colon));
    if (!field) {
      Unreadable(number, Errorf(msg::PatchFieldUnknown, {Number(number), rest.substr(0, colon)}));
      return;
    }
    change.field = *field;
    rest.remove_prefix(colon + 2);
    // Values has already noted the line as unreadable when it returns false.
    if (!Values(number, rest, change)) return;
    if (change.field == "RawData" &&
        (!DecodeHex(change.oldValue).ok() || !DecodeHex(change.newValue).ok())) {
      Unreadable(number, Errorf(msg::PatchRawDataNotHex, {Number(number)}));
      return;
    }
    // Only the latest player comment counts. A change that does not match it is kept without a
    // player, and no full name is then compared for that line.
    if (!patch_.players.empty() && patch_.players.back().index == change.index &&
        patch_.players.back().key == change.key) {
      change.player = patch_.players.size() - 1;
    }
    patch_.changes.push_back(std::move(change));
  }

 private:
  static std::int64_t Number(std::size_t n) { return static_cast<std::int64_t>(n); }

  void Unreadable(std::size_t number, Error rule) {
    patch_.unreadable.push_back({number, std::move(rule)});
  }

  // "OLD -> NEW" into the change; false (and the line refused) when a quote is not closed.
  bool Values(std::size_t number, std::string_view rest, PatchChange& change) {
    // Trimming also takes the space an arrow needs at either end: "70 -> " becomes "70 ->" and is
    // unreadable, so an empty value has to be written in quotes.
    rest = Trimmed(rest);
    if (rest.starts_with('"')) {
      // The arrow has to follow the closing quote directly; anything between them is reported as
      // an unclosed quote.
      if (!TakeQuoted(rest, change.oldValue) || !rest.starts_with(kArrow)) {
        Unreadable(number, Errorf(msg::PatchQuoteNotClosed, {Number(number)}));
        return false;
      }
      rest.remove_prefix(kArrow.size());
    } else {
      // The first arrow splits the line: "a -> b -> c" gives the old value "a" and the new value
      // "b -> c". An old value that holds an arrow needs quotes.
      const std::size_t arrow = rest.find(kArrow);
      if (arrow == std::string_view::npos) {
        Unreadable(number, Errorf(msg::PatchLineUnreadable, {Number(number)}));
        return false;
      }
      change.oldValue = Trimmed(rest.substr(0, arrow));
      rest.remove_prefix(arrow + kArrow.size());
    }
    rest = Trimmed(rest);
    if (rest.starts_with('"')) {
      if (!TakeQuoted(rest, change.newValue) || !Trimmed(rest).empty()) {
        Unreadable(number, Errorf(msg::PatchQuoteNotClosed, {Number(number)}));
        return false;
      }
    } else {
      change.newValue = rest;
    }
    return true;
  }

  // Takes these lines anywhere in the file; a later "# from:" or "# sha256:" replaces an earlier
  // one, while player comments add up.
  void Comment(std::string_view line) {
    constexpr std::string_view kFrom = "# from: ";
    constexpr std::string_view kSha = "# sha256: ";
    constexpr std::string_view kPlayer = "# player ";
    if (line.starts_with(kFrom)) {
      patch_.from = Trimmed(line.substr(kFrom.size()));
    } else if (line.starts_with(kSha)) {
      patch_.sha256 = Trimmed(line.substr(kSha.size()));
      // Gives a digest the same text whichever letter case it was written in, as digests are
      // compared as strings.
      for (char& c : patch_.sha256) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
      }
    } else if (line.starts_with(kPlayer)) {
      std::string_view rest = line.substr(kPlayer.size());
      PatchPlayer player;
      if (!TakeKey(rest, player.index, player.key)) return;  // a comment like any other
      rest = Trimmed(rest);
      if (rest.starts_with('"')) {
        // With an unclosed quote the whole player is dropped, and the line is not reported as
        // unreadable.
        if (!TakeQuoted(rest, player.fullName)) return;
      } else {
        player.fullName = rest;
      }
      patch_.players.push_back(std::move(player));
    }
  }

  Patch& patch_;
};

}  // namespace

Result<Patch> ReadPatch(std::span<const std::uint8_t> text) {
  Patch patch;
  LineReader reader(patch);
  const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
  // Room for a change per line up front: a patch may hold a million.
  patch.changes.reserve(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
  std::size_t number = 0;
  for (std::size_t at = 0; at < all.size();) {
    ++number;
    std::size_t end = all.find('\n', at);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(at, end - at);
    // After a last line without a newline this is one past the size, which ends the loop.
    at = end + 1;
    // Counts bytes, and the carriage return of a Windows line ending is still among them.
    if (line.size() > kMaxPatchLineLength) {
      return Errorf(msg::PatchLineTooLong, {static_cast<std::int64_t>(number),
                                            static_cast<std::int64_t>(kMaxPatchLineLength)});
    }
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!IsUtf8(line)) return Errorf(msg::PatchNotText, {static_cast<std::int64_t>(number)});
    // Only a version line at the top is checked: "1" passes, "2" stops the read. A file without
    // one is read too, so the output of `diff` can serve as a patch.
    if (number == 1 && line.starts_with(kVersionPrefix) &&
        Trimmed(line.substr(kVersionPrefix.size())) != "1") {
      return Errorf(msg::PatchVersionUnknown, {Trimmed(line.substr(kVersionPrefix.size()))});
    }
    reader.Line(number, line);
  }
  return patch;
}

Result<Patch> ReadPatchFile(const std::string& path) {
  const Result<models::Bytes> text = ReadWholeFile(path);
  // The file error is passed along inside the message, so the reason for the failed read is kept.
  if (!text) return Errorf(msg::ErrorReadingPatch, {text.error()});
  return ReadPatch(*text);
}

}  // namespace golvara::patch
