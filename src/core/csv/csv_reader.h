#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "csv/namespace.h"
#include "sys/error.h"

namespace golvara::csv {

// One record of a CSV file: its fields, already unquoted, and where it stands in the file.
// The fields view storage of the reader and of the record; they live until the next read.
struct CsvRecord {
  std::vector<std::string_view> fields;
  std::size_t row = 0;   // 0 for the header line, then data rows counted from 1
  std::size_t line = 0;  // the file line (from 1) on which the record starts
  // Unquoted fields that could not be viewed in the text (doubled quotes, text after the
  // closing quote) are copied here.
  std::string scratch;
};

// Reads the CSV a spreadsheet saves: UTF-8 with or without a byte-order mark, or Windows-1252
// when the bytes are not valid UTF-8 (converted to UTF-8); "\r\n" or "\n" line ends; a comma
// or a semicolon as separator, whichever the header line holds more of outside quotes; fields
// in double quotes may hold separators, line breaks and doubled quotes. Lines with nothing on
// them are skipped and not counted as rows. Lenient where spreadsheets are: text after a
// closing quote is kept, and a quote inside an unquoted field is an ordinary character. The
// only malformed input is a quoted field that is never closed.
class CsvReader final {
 public:
  // Reads `bytes`, which must outlive the reader (a converted copy is kept when needed).
  explicit CsvReader(std::span<const std::uint8_t> bytes);
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // The next record into `record` (the header first); false at the end of the text or on an
  // unclosed quote (then Error() says where).
  bool Next(CsvRecord& record);
  // Passes over the next record without splitting it when the text there, after any lines with
  // nothing on them, is `line` exactly, and `line` is one record: ended by its only "\n", with
  // no "\r". Returns whether it did.
  bool SkipIfExactly(std::string_view line);
  // Back to the header line.
  void Rewind();

  // Why reading stopped early, if it did.
  const Status& Failure() const { return error_; }
  char Separator() const { return separator_; }
  bool HadByteOrderMark() const { return bom_; }
  // Whether the bytes were read as Windows-1252.
  bool WasWindows1252() const { return windows1252_; }
  // How far reading has come in the UTF-8 text, and its whole size, for progress reports.
  std::size_t Offset() const { return pos_; }
  std::size_t Size() const { return text_.size(); }

 private:
  // Reads one field starting at pos_; false on an unclosed quote.
  bool ReadField(CsvRecord& record, std::vector<std::pair<std::size_t, std::size_t>>& ranges);
  bool ReadQuoted(CsvRecord& record, std::vector<std::pair<std::size_t, std::size_t>>& ranges);

  // Where each field of the record being read lies, kept from record to record.
  std::vector<std::pair<std::size_t, std::size_t>> ranges_;
  // The bytes that end an unquoted field: the separator and the line ends.
  std::array<bool, 256> stops_{};
  std::string converted_;
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t row_ = 0;
  char separator_ = ',';
  bool bom_ = false;
  bool windows1252_ = false;
  Status error_;
};

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Windows-1252 bytes as UTF-8; the five bytes it leaves undefined stand for the code points of
// the same number.
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace golvara::csv
