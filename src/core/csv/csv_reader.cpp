#include "csv/csv_reader.h"

#include "csv/messages.h"

#include <algorithm>
#include <cstring>

#include "format/char_map.h"
#include "format/utf8.h"

namespace golvara::csv {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// Ranges at or past this mark point into the record's scratch text, not into the file's.
constexpr std::size_t kInScratch = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);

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

CsvReader::CsvReader(std::span<const std::uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    bom_ = true;
    text.remove_prefix(kByteOrderMark.size());
  }
  if (IsValidUtf8(text)) {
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

bool CsvReader::Next(CsvRecord& record) {
  if (error_) return false;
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
  Ranges& ranges = ranges_;
  ranges.clear();
  bool copied = false;
  for (;;) {
    if (!ReadField(record, ranges)) return false;
    // A field in the text is viewed at once; one copied into the scratch text is viewed last,
    // as the scratch text may move while it grows.
    if (ranges.back().first < kInScratch) {
      record.fields.push_back(text_.substr(ranges.back().first, ranges.back().second));
    } else {
      record.fields.emplace_back();
      copied = true;
    }
    if (pos_ < text_.size() && text_[pos_] == separator_) {
      ++pos_;
      continue;
    }
    // At a line end or the end of the text.
    if (pos_ < text_.size()) {
      pos_ += text_[pos_] == '\n' ? 1u : 2u;
      ++line_;
    }
    break;
  }
  for (std::size_t i = 0; copied && i < ranges.size(); ++i) {
    const auto [from, size] = ranges[i];
    if (from >= kInScratch) {
      record.fields[i] = std::string_view(record.scratch).substr(from - kInScratch, size);
    }
  }
  return true;
}

bool CsvReader::SkipIfExactly(std::string_view line) {
  if (error_ || line.empty() || line.back() != '\n') return false;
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
  return true;
}

bool CsvReader::ReadField(CsvRecord& record, Ranges& ranges) {
  if (pos_ < text_.size() && text_[pos_] == '"') return ReadQuoted(record, ranges);
  const std::size_t from = pos_;
  const char* const base = text_.data();
  const std::size_t size = text_.size();
  std::size_t at = pos_;
  for (;;) {
    while (at < size && !stops_[static_cast<unsigned char>(base[at])]) ++at;
    // A "\r" on its own is part of the field.
    if (at < size && base[at] == '\r' && !(at + 1 < size && base[at + 1] == '\n')) {
      ++at;
      continue;
    }
    break;
  }
  pos_ = at;
  ranges.emplace_back(from, at - from);
  return true;
}

bool CsvReader::ReadQuoted(CsvRecord& record, Ranges& ranges) {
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
        ranges.emplace_back(from, quote - from);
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
  ranges.emplace_back(kInScratch + scratchFrom, record.scratch.size() - scratchFrom);
  return true;
}

}  // namespace golvara::csv
