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
  // How the reader tells the encoding.
  enum class Encoding {
    // All the bytes are checked first: UTF-8, or else Windows-1252.
    kCheckedFirst,
    // The bytes are taken for UTF-8 and each record is checked as it is read, so that the file
    // is gone through once. A record that is not valid UTF-8 ends the reading with NotUtf8()
    // set: all that was read must then be read again by a reader that checks first.
    kUtf8CheckedAsRead,
  };
  // Reads `bytes`, which must outlive the reader (a converted copy is kept when needed).
  explicit CsvReader(std::span<const std::uint8_t> bytes,
                     Encoding encoding = Encoding::kCheckedFirst);
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // The next record into `record` (the header first); false at the end of the text or on an
  // unclosed quote (then Error() says where).
  bool Next(CsvRecord& record);
  // Passes over the next record without splitting it when the text there, after any lines with
  // nothing on them, is `line` exactly, and `line` is one record: ended by its only "\n", with
  // no "\r". Returns whether it did.
  bool SkipIfExactly(std::string_view line);
  // What NextBeside did: found no record (as Next returning false), passed over one that was
  // `line` exactly, without splitting it, or read one into the record.
  enum class Beside { kNone, kSame, kRead };
  // Next, for a record likely to be `line` with a few cells changed. `line` is one record as
  // the export writes it, with the reader's separator: valid UTF-8, ended by its only "\n",
  // with "\r" only inside quotes; `cellEnds` has the offset in `line` of the separator or "\n"
  // after each of its cells. A record that is `line` exactly is passed over as SkipIfExactly
  // does. When `line` holds no double quote and no "\r", and the text's record
  // is made of as many cells and differs from it only in the cells [`from`, `to`), the others
  // are viewed where the line's places say, without splitting them; otherwise the record is read
  // as Next reads it, with `from` 0 and `to` its number of fields. Either way the record and the
  // reading are Next's.
  Beside NextBeside(std::string_view line, std::span<const std::uint16_t> cellEnds,
                    CsvRecord& record, std::size_t& from, std::size_t& to);
  // Back to the header line.
  void Rewind();

  // Why reading stopped early, if it did.
  const Status& Failure() const { return error_; }
  char Separator() const { return separator_; }
  bool HadByteOrderMark() const { return bom_; }
  // Whether the bytes were read as Windows-1252.
  bool WasWindows1252() const { return windows1252_; }
  // Whether a reader that checks records as it reads them met one that is not UTF-8.
  bool NotUtf8() const { return notUtf8_; }
  // How far reading has come in the UTF-8 text, and its whole size, for progress reports.
  std::size_t Offset() const { return pos_; }
  std::size_t Size() const { return text_.size(); }
  // How far reading has come in the bytes it was given: all of them once they were converted
  // (the converted copy is read instead).
  std::size_t InputOffset() const {
    return windows1252_ ? inputSize_ : pos_ + (bom_ ? kByteOrderMarkSize : 0);
  }

 private:
  // The first separator, "\n" or "\r" at or after `at`, or the end of the text.
  std::size_t FindStop(std::size_t at) const;
  // The end of the unquoted field that starts at `at`.
  std::size_t EndOfUnquoted(std::size_t at) const;
  // Reads the quoted field starting at pos_ into the record; false when it is never closed.
  bool ReadQuoted(CsvRecord& record);
  // Checks the text read since the last check, where records are checked as they are read;
  // false, with notUtf8_ set, when it is not UTF-8.
  bool CheckedUpToHere();

  // A field of the record being read that was copied into its scratch text.
  struct Copied {
    std::size_t field;
    std::size_t from;
    std::size_t size;
  };
  // Kept from record to record.
  std::vector<Copied> copied_;
  // The bytes that end an unquoted field: the separator and the line ends.
  std::array<bool, 256> stops_{};
  static constexpr std::size_t kByteOrderMarkSize = 3;
  std::string converted_;
  std::string_view text_;
  std::size_t inputSize_ = 0;
  bool checkAsRead_ = false;
  std::size_t checkedTo_ = 0;  // with checkAsRead_: the text before is valid UTF-8
  bool notUtf8_ = false;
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
