#include "csv/csv_reader.h"

#include "csv/messages.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "format/char_map.h"
#include "format/utf8.h"

namespace golvara::csv {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The separator the header line uses: a semicolon when it holds more semicolons than commas
// outside quotes, else a comma.
char DetectSeparator(std::string_view text) {
  std::size_t commas = 0;
  std::size_t semicolons = 0;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') break;
    commas += c == ',' ? 1 : 0;
    semicolons += c == ';' ? 1 : 0;
  }
  return semicolons > commas ? ';' : ',';
}

bool IsLineEnd(std::string_view text, std::size_t at) {
  return at < text.size() &&
         (text[at] == '\n' || (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n'));
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  const char* in = text.data();
  const char* const end = in + text.size();
  while (in < end) {
    // Thirty-two, then eight ASCII bytes at a time: most of a CSV file is ASCII.
    if (end - in >= 32) {
      std::uint64_t words[4];
      std::memcpy(words, in, 32);
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) == 0) {
        in += 32;
        continue;
      }
    }
    if (end - in >= 8) {
      std::uint64_t word;
      std::memcpy(&word, in, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        in += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(*in) < 0x80) {
      ++in;
      continue;
    }
    const Utf8Step step = DecodeUtf8Step(in, end);
    if (step.length == 1) return false;  // a malformed sequence decodes one byte at a time
    in += step.length;
  }
  return true;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, models::Windows1252Char(byte));
    }
  }
  return out;
}

CsvReader::CsvReader(std::span<const std::uint8_t> bytes, Encoding encoding)
    : inputSize_(bytes.size()), checkAsRead_(encoding == Encoding::kUtf8CheckedAsRead) {
  static_assert(kByteOrderMark.size() == kByteOrderMarkSize);
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    bom_ = true;
    text.remove_prefix(kByteOrderMark.size());
  }
  if (checkAsRead_ || IsValidUtf8(text)) {
    text_ = text;
  } else {
    windows1252_ = true;
    converted_ = Windows1252ToUtf8(text);
    text_ = converted_;
  }
  separator_ = DetectSeparator(text_);
  stops_.fill(false);
  stops_[static_cast<unsigned char>(separator_)] = true;
  stops_['\n'] = true;
  stops_['\r'] = true;
}

void CsvReader::Rewind() {
  pos_ = 0;
  line_ = 1;
  row_ = 0;
  error_.reset();
}

bool CsvReader::CheckedUpToHere() {
  if (!checkAsRead_ || pos_ <= checkedTo_) return true;
  // Records start and end at a line end, so a part of the text made of whole records is valid
  // when the whole text is.
  if (!IsValidUtf8(text_.substr(checkedTo_, pos_ - checkedTo_))) {
    notUtf8_ = true;
    return false;
  }
  checkedTo_ = pos_;
  return true;
}

bool CsvReader::Next(CsvRecord& record) {
  if (error_ || notUtf8_) return false;
  // Lines with nothing on them are no records.
  while (IsLineEnd(text_, pos_)) {
    pos_ += text_[pos_] == '\n' ? 1u : 2u;
    ++line_;
  }
  if (pos_ >= text_.size()) return false;
  record.fields.clear();
  record.scratch.clear();
  record.row = row_++;
  record.line = line_;
  copied_.clear();
  const char* const base = text_.data();
  const std::size_t size = text_.size();
  for (;;) {
    if (pos_ < size && base[pos_] == '"') {
      if (!ReadQuoted(record)) return false;
    } else {
      const std::size_t end = EndOfUnquoted(pos_);
      record.fields.emplace_back(base + pos_, end - pos_);
      pos_ = end;
    }
    if (pos_ < size && base[pos_] == separator_) {
      ++pos_;
      continue;
    }
    // At a line end or the end of the text.
    if (pos_ < size) {
      pos_ += base[pos_] == '\n' ? 1u : 2u;
      ++line_;
    }
    break;
  }
  // A field copied into the scratch text is viewed last, as the scratch text may move while it
  // grows.
  for (const Copied& c : copied_) {
    record.fields[c.field] = std::string_view(record.scratch).substr(c.from, c.size);
  }
  return CheckedUpToHere();
}

namespace {

// How many bytes `a` and `b` (both at least `size` long) have in common from their start.
std::size_t CommonStart(const char* a, const char* b, std::size_t size) {
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    std::uint64_t x[4];
    std::uint64_t y[4];
    std::memcpy(x, a + i, 32);
    std::memcpy(y, b + i, 32);
    if (((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) != 0) break;
  }
  for (; i + 8 <= size; i += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  while (i < size && a[i] == b[i]) ++i;
  return i;
}

// How many bytes the `size` bytes before `a` and before `b` have in common from their end.
std::size_t CommonEnd(const char* a, const char* b, std::size_t size) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a - i - 8, 8);
    std::memcpy(&y, b - i - 8, 8);
    if (x != y) break;
  }
  while (i < size &&
         a[-1 - static_cast<std::ptrdiff_t>(i)] == b[-1 - static_cast<std::ptrdiff_t>(i)]) {
    ++i;
  }
  return i;
}

bool HoldsQuoteOrReturn(std::string_view text) {
  return std::memchr(text.data(), '"', text.size()) != nullptr ||
         std::memchr(text.data(), '\r', text.size()) != nullptr;
}

}  // namespace

CsvReader::Beside CsvReader::NextBeside(std::string_view line,
                                        std::span<const std::uint16_t> cellEnds, CsvRecord& record,
                                        std::size_t& from, std::size_t& to) {
  const auto whole = [&] {
    if (!Next(record)) return Beside::kNone;
    from = 0;
    to = record.fields.size();
    return Beside::kRead;
  };
  const std::size_t cells = cellEnds.size();
  if (error_ || notUtf8_ || cells == 0 || line.empty() ||
      cellEnds.back() + std::size_t{1} != line.size() ||
      line[cellEnds[0]] != (cells > 1 ? separator_ : '\n')) {
    return whole();
  }
  while (IsLineEnd(text_, pos_)) {
    pos_ += text_[pos_] == '\n' ? 1u : 2u;
    ++line_;
  }
  if (pos_ >= text_.size()) return Beside::kNone;
  const char* const t = text_.data() + pos_;
  const std::size_t left = text_.size() - pos_;
  // What lies before the record is checked already, or lines with nothing on them.
  const bool checked = !checkAsRead_ || checkedTo_ <= pos_;
  if (left >= line.size() && std::memcmp(t, line.data(), line.size()) == 0) {
    pos_ += line.size();
    ++line_;
    ++row_;
    // The line's own bytes, which are UTF-8.
    if (checked) checkedTo_ = pos_;
    return CheckedUpToHere() ? Beside::kSame : Beside::kNone;
  }
  if (HoldsQuoteOrReturn(line)) return whole();
  // The common start, then the record's end: `line` holds no "\n" before its last byte, so
  // neither does the text before the first byte that differs.
  const std::size_t same = CommonStart(t, line.data(), std::min(left, line.size()));
  const void* const newline = std::memchr(t + same, '\n', left - same);
  if (newline == nullptr) return whole();
  const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(newline) - t) + 1;
  const std::size_t tail =
      CommonEnd(t + length, line.data() + line.size(), std::min(length, line.size()) - same);
  // What differs, in the text and in the line, must split the same way: no quote or "\r" in
  // it (the rest is the line's own bytes) and as many separators.
  const std::string_view changed(t + same, length - tail - same);
  const std::string_view replaced = line.substr(same, line.size() - tail - same);
  // A few bytes: looked at one by one.
  std::ptrdiff_t separators = 0;
  for (const char c : changed) {
    if (c == '"' || c == '\r') return whole();
    separators += c == separator_ ? 1 : 0;
  }
  for (const char c : replaced) separators -= c == separator_ ? 1 : 0;
  if (separators != 0) return whole();
  // The cells wholly in the common start (their ends too) and in the common end (the separator
  // before them too).
  std::size_t first = 0;
  while (first < cells && cellEnds[first] < same) ++first;
  std::size_t last = cells;
  while (last > first + 1 && cellEnds[last - 2] >= line.size() - tail) --last;

  record.fields.clear();
  record.scratch.clear();
  record.row = row_++;
  record.line = line_;
  const std::ptrdiff_t shift =
      static_cast<std::ptrdiff_t>(length) - static_cast<std::ptrdiff_t>(line.size());
  std::size_t start = 0;
  for (std::size_t c = 0; c < first; ++c) {
    record.fields.emplace_back(t + start, cellEnds[c] - start);
    start = cellEnds[c] + std::size_t{1};
  }
  const std::size_t changedFrom = start;
  if (first < last) {
    // From the first changed cell's start to the last one's end in the text, split on the
    // separator.
    const std::size_t end =
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cellEnds[last - 1]) + shift);
    for (;;) {
      std::size_t stop = start;
      while (stop < end && t[stop] != separator_) ++stop;
      record.fields.emplace_back(t + start, stop - start);
      start = stop + 1;
      if (stop == end) break;
    }
  }
  const std::size_t changedTo = start;
  for (std::size_t c = last; c < cells; ++c) {
    const std::size_t end =
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cellEnds[c]) + shift);
    record.fields.emplace_back(t + start, end - start);
    start = end + 1;
  }
  // Only the changed cells are not the line's own bytes (which are UTF-8); they start and end
  // at a separator or a line end.
  if (checkAsRead_ && checked) {
    if (!IsValidUtf8(std::string_view(t + changedFrom, changedTo - changedFrom))) {
      notUtf8_ = true;
      return Beside::kNone;
    }
    checkedTo_ = pos_ + length;
  }
  pos_ += length;
  ++line_;
  from = first;
  to = last;
  return CheckedUpToHere() ? Beside::kRead : Beside::kNone;
}

bool CsvReader::SkipIfExactly(std::string_view line) {
  if (error_ || notUtf8_ || line.empty() || line.back() != '\n') return false;
  if (std::memchr(line.data(), '\n', line.size() - 1) != nullptr ||
      std::memchr(line.data(), '\r', line.size()) != nullptr) {
    return false;
  }
  while (IsLineEnd(text_, pos_)) {
    pos_ += text_[pos_] == '\n' ? 1u : 2u;
    ++line_;
  }
  if (text_.size() - pos_ < line.size() || text_.compare(pos_, line.size(), line) != 0) {
    return false;
  }
  pos_ += line.size();
  ++line_;
  ++row_;
  return CheckedUpToHere();
}

std::size_t CsvReader::FindStop(std::size_t at) const {
  const char* const base = text_.data();
  const std::size_t size = text_.size();
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time: a byte that is one of the three stops is a zero byte of the word
    // XORed with that stop repeated. Only the lowest zero byte a test finds is sure, which is
    // the one wanted.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const std::uint64_t separators = kOnes * static_cast<unsigned char>(separator_);
    const auto zeros = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    for (; at + 8 <= size; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, base + at, 8);
      const std::uint64_t stops =
          zeros(word ^ separators) | zeros(word ^ (kOnes * '\n')) | zeros(word ^ (kOnes * '\r'));
      if (stops != 0) return at + static_cast<std::size_t>(std::countr_zero(stops)) / 8;
    }
  }
  while (at < size && !stops_[static_cast<unsigned char>(base[at])]) ++at;
  return at;
}

std::size_t CsvReader::EndOfUnquoted(std::size_t at) const {
  const char* const base = text_.data();
  const std::size_t size = text_.size();
  for (;;) {
    at = FindStop(at);
    // A "\r" on its own is part of the field.
    if (at < size && base[at] == '\r' && !(at + 1 < size && base[at + 1] == '\n')) {
      ++at;
      continue;
    }
    return at;
  }
}

bool CsvReader::ReadQuoted(CsvRecord& record) {
  const std::size_t startLine = line_;
  std::size_t at = pos_ + 1;
  // The common case, no doubled quote and nothing after the closing one, is viewed in place.
  const std::size_t from = at;
  bool copied = false;
  std::size_t scratchFrom = 0;
  for (;;) {
    const std::size_t quote = text_.find('"', at);
    if (quote == std::string_view::npos) {
      error_ = Errorf(msg::QuoteNotClosed, {static_cast<std::int64_t>(startLine)});
      return false;
    }
    line_ += static_cast<std::size_t>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(at),
                                                 text_.begin() + static_cast<std::ptrdiff_t>(quote),
                                                 '\n'));
    const bool doubled = quote + 1 < text_.size() && text_[quote + 1] == '"';
    if (!doubled && !copied) {
      at = quote + 1;
      const bool ends = at >= text_.size() || text_[at] == separator_ || IsLineEnd(text_, at);
      if (ends) {
        pos_ = at;
        record.fields.push_back(text_.substr(from, quote - from));
        return true;
      }
      // Text after the closing quote: kept, as spreadsheets do.
      copied = true;
      scratchFrom = record.scratch.size();
      record.scratch.append(text_.substr(from, quote - from));
      break;
    }
    if (!copied) {
      copied = true;
      scratchFrom = record.scratch.size();
      record.scratch.append(text_.substr(from, quote - from));
    } else {
      record.scratch.append(text_.substr(at, quote - at));
    }
    if (!doubled) {
      at = quote + 1;
      break;
    }
    record.scratch += '"';
    at = quote + 2;
  }
  // Up to the end of the field, after a closing quote.
  std::size_t end = at;
  while (end < text_.size() && text_[end] != separator_ && !IsLineEnd(text_, end)) ++end;
  record.scratch.append(text_.substr(at, end - at));
  pos_ = end;
  copied_.push_back({record.fields.size(), scratchFrom, record.scratch.size() - scratchFrom});
  record.fields.emplace_back();
  return true;
}

}  // namespace golvara::csv
