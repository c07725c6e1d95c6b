// Reading the CSV files spreadsheets save: encodings, separators, line ends and quoting.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "csv/csv_reader.h"

using namespace functions;

namespace {

// Holds its own copies of the fields, since the same CsvRecord is filled again on each Next. row
// counts records with the header as 0; line is the line a record starts on, counted from 1.
struct Read {
  std::size_t row;
  std::size_t line;
  std::vector<std::string> fields;
  bool operator==(const Read&) const = default;
};

// GoogleTest prints a value this way when a comparison fails; the brackets make empty fields
// visible.
std::ostream& operator<<(std::ostream& os, const Read& r) {
  os << "{row " << r.row << ", line " << r.line << ":";
  for (const std::string& f : r.fields) os << " [" << f << "]";
  return os << "}";
}

// Next returns false at the end of the input and also on an unclosed quote, so a caller has to ask
// Failure() to tell the two apart.
std::vector<Read> ReadAll(CsvReader& reader) {
  std::vector<Read> out;
  CsvRecord record;
  while (reader.Next(record)) {
    out.push_back({record.row, record.line, {record.fields.begin(), record.fields.end()}});
  }
  return out;
}

// A view without a copy: the string must outlive the reader built on it.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// separator, bom and windows1252 are what the reader must find out by itself; none of them is
// passed to it.
struct DialectCase {
  const char* name;
  std::string input;
  char separator;
  bool bom;
  bool windows1252;
  std::vector<Read> records;
};

TEST(CsvReader, ReadsEverySpreadsheetDialect) {
  const std::vector<DialectCase> cases = {
      {"plain LF",
       "Id,Speed\n00AB,80\n12CD,7\n",
       ',',
       false,
       false,
       {{0, 1, {"Id", "Speed"}}, {1, 2, {"00AB", "80"}}, {2, 3, {"12CD", "7"}}}},
      {"CRLF, no final line end",
       "Id,Speed\r\n00AB,80\r\n12CD,7",
       ',',
       false,
       false,
       {{0, 1, {"Id", "Speed"}}, {1, 2, {"00AB", "80"}}, {2, 3, {"12CD", "7"}}}},
      {"quoted separator and doubled quotes",
       "Id,SurName\n00AB,\"Ross, \"\"Il Bello\"\"\"\n",
       ',',
       false,
       false,
       {{0, 1, {"Id", "SurName"}}, {1, 2, {"00AB", "Ross, \"Il Bello\""}}}},
      {"line break inside quotes with CRLF",
       "Id,FullName,Speed\r\n00AB,\"Mario\r\nRossi\",80\r\n"
       "12CD,Ugo,7\r\n",
       ',',
       false,
       false,
       {{0, 1, {"Id", "FullName", "Speed"}},
        {1, 2, {"00AB", "Mario\r\nRossi", "80"}},
        {2, 4, {"12CD", "Ugo", "7"}}}},
      {"byte-order mark with semicolons",
       "\xEF\xBB\xBFId;SurName;Speed\n00AB;\"Rossi;Jr\";80\n",
       ';',
       true,
       false,
       {{0, 1, {"Id", "SurName", "Speed"}}, {1, 2, {"00AB", "Rossi;Jr", "80"}}}},
      {"semicolons keep commas as text",
       "Id;FullName\n00AB;Rossi, Mario\n",
       ';',
       false,
       false,
       {{0, 1, {"Id", "FullName"}}, {1, 2, {"00AB", "Rossi, Mario"}}}},
      {"Windows-1252 è and €",
       "Id,SurName\n00AB,Mos\xE8\x80\n",
       ',',
       false,
       true,
       {{0, 1, {"Id", "SurName"}}, {1, 2, {"00AB", "Mos\xC3\xA8\xE2\x82\xAC"}}}},
      {"UTF-8 è stays as it is",
       "Id,SurName\n00AB,Mos\xC3\xA8\n",
       ',',
       false,
       false,
       {{0, 1, {"Id", "SurName"}}, {1, 2, {"00AB", "Mos\xC3\xA8"}}}},
      {"empty fields, a blank line skipped",
       "Id,A,B\n\n00AB,,\r\n\r\n,x,\n",
       ',',
       false,
       false,
       {{0, 1, {"Id", "A", "B"}}, {1, 3, {"00AB", "", ""}}, {2, 5, {"", "x", ""}}}},
      {"empty quoted field and text after a closing quote",
       "Id,A,B\n\"\",\"ab\"c,\"x\"\"\"\n",
       ',',
       false,
       false,
       {{0, 1, {"Id", "A", "B"}}, {1, 2, {"", "abc", "x\""}}}},
      {"a quote inside an unquoted field is text",
       "Id,A\n00AB,5\"7\n",
       ',',
       false,
       false,
       {{0, 1, {"Id", "A"}}, {1, 2, {"00AB", "5\"7"}}}},
      {"a lone CR is text",
       "Id,A\n00AB,a\rb\n",
       ',',
       false,
       false,
       {{0, 1, {"Id", "A"}}, {1, 2, {"00AB", "a\rb"}}}},
      {"a header with one column",
       "Id\n00AB\n",
       ',',
       false,
       false,
       {{0, 1, {"Id"}}, {1, 2, {"00AB"}}}},
      {"fields longer than eight bytes, with a lone CR and a CRLF past their eighth byte",
       "Id,Name,Other\n00ABCDEFGHIJ,abcdefghij\rklmnop,qrstuvwxyz12\r\n12CD,,abcdefghijklmnopq",
       ',',
       false,
       false,
       {{0, 1, {"Id", "Name", "Other"}},
        {1, 2, {"00ABCDEFGHIJ", "abcdefghij\rklmnop", "qrstuvwxyz12"}},
        {2, 3, {"12CD", "", "abcdefghijklmnopq"}}}},
  };
  for (const DialectCase& c : cases) {
    SCOPED_TRACE(c.name);
    CsvReader reader(Bytes(c.input));
    EXPECT_EQ(reader.Separator(), c.separator);
    EXPECT_EQ(reader.HadByteOrderMark(), c.bom);
    EXPECT_EQ(reader.WasWindows1252(), c.windows1252);
    EXPECT_EQ(ReadAll(reader), c.records);
    EXPECT_FALSE(reader.Failure());
    // A second reading gives the same records.
    reader.Rewind();
    EXPECT_EQ(ReadAll(reader), c.records);
  }
}

// The offsets of the separators and the "\n" that end the cells of `line`.
std::vector<std::uint16_t> CellEndsOf(std::string_view line) {
  std::vector<std::uint16_t> ends;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    quoted = quoted != (line[i] == '"');
    if (!quoted && (line[i] == ',' || line[i] == '\n')) {
      ends.push_back(static_cast<std::uint16_t>(i));
    }
  }
  return ends;
}

TEST(CsvReader, ARecordBesideALineIsReadAsNextReadsIt) {
  struct Case {
    const char* name;
    std::string line;
    std::string text;  // after the header line
    CsvReader::Beside result;
    std::size_t from;
    std::size_t to;
    std::string after = "12CD,1,Neri,2\n";
  };
  using B = CsvReader::Beside;
  const std::string line = "00AB,80,Rossi,7\n";
  const std::vector<Case> cases = {
      {"the line itself", line, line, B::kSame, 0, 0},
      {"after a blank line", line, "\r\n" + line, B::kSame, 0, 0},
      {"one cell changed", line, "00AB,81,Rossi,7\n", B::kRead, 1, 2},
      {"a cell made longer", line, "00AB,100,Rossi,7\n", B::kRead, 1, 2},
      {"a cell emptied", line, "00AB,,Rossi,7\n", B::kRead, 1, 2},
      {"the first cell", line, "12CD,80,Rossi,7\n", B::kRead, 0, 1},
      {"the last cell", line, "00AB,80,Rossi,70\n", B::kRead, 3, 4},
      {"two cells apart", line, "00AB,8,Rossi,9\n", B::kRead, 1, 4},
      {"a separator moved", line, "00AB,8,0Rossi,7\n", B::kRead, 1, 3},
      {"a cell more", line, "00AB,80,Ros,si,7\n", B::kRead, 0, 5},
      {"a cell fewer", line, "00AB,80Rossi,7\n", B::kRead, 0, 3},
      {"a quoted cell", line, "00AB,\"8,1\",Rossi,7\n", B::kRead, 0, 4},
      {"a CRLF line end", line, "00AB,81,Rossi,7\r\n", B::kRead, 0, 4},
      {"a lone CR", line, "00AB,8\r1,Rossi,7\n", B::kRead, 0, 4},
      {"no line end", line, "00AB,81,Rossi,7", B::kRead, 0, 4, ""},
      {"a line with quotes", "00AB,\"R,i\",7\n", "00AB,\"R,i\",8\n", B::kRead, 0, 3},
      {"a line with quotes, itself", "00AB,\"R,i\",7\n", "00AB,\"R,i\",7\n", B::kSame, 0, 0},
      {"nothing left", line, "\n", B::kNone, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = "Id,Speed,SurName,Stamina\n" + c.text + c.after;
    CsvReader beside(Bytes(input));
    CsvReader next(Bytes(input));
    CsvRecord record;
    CsvRecord expected;
    ASSERT_TRUE(beside.Next(record));
    ASSERT_TRUE(next.Next(expected));
    const std::vector<std::uint16_t> ends = CellEndsOf(c.line);
    std::size_t from = 99;
    std::size_t to = 99;
    const CsvReader::Beside result = beside.NextBeside(c.line, ends, record, from, to);
    EXPECT_EQ(result, c.result);
    ASSERT_EQ(next.Next(expected), c.result != B::kNone);
    if (result == B::kRead) {
      EXPECT_EQ(std::vector<std::string>(record.fields.begin(), record.fields.end()),
                std::vector<std::string>(expected.fields.begin(), expected.fields.end()));
      EXPECT_EQ(record.row, expected.row);
      EXPECT_EQ(record.line, expected.line);
      EXPECT_EQ(from, c.from);
      EXPECT_EQ(to, c.to);
    }
    // Either way the reading goes on where Next's does.
    EXPECT_EQ(beside.Offset(), next.Offset());
    EXPECT_EQ(ReadAll(beside), ReadAll(next));
  }
}

TEST(CsvReader, ARecordThatIsNotUtf8StopsAReaderThatChecksAsItReads) {
  const std::string line = "00AB,R\xC3\xA8,7\n";  // UTF-8 è
  const std::vector<std::uint16_t> ends = CellEndsOf(line);
  struct Case {
    const char* name;
    std::string rows;  // after the header, before a last "12CD,ok,1"
    std::size_t read;  // records read, the header's included
    bool notUtf8;
  };
  const std::vector<Case> cases = {
      {"UTF-8 throughout", line + "00AB,R\xC3\xA8,8\n", 4, false},
      {"Windows-1252 in a record", "00AB,R\xE8,7\n", 1, true},
      {"Windows-1252 in a record after UTF-8 ones", line + line + "00AB,R\xE8,7\n", 3, true},
      {"Windows-1252 in a changed cell beside the line", line + "00AB,R\xE8,8\n", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = "Id,SurName,Speed\n" + c.rows + "12CD,ok,1\n";
    CsvReader reader(Bytes(input), CsvReader::Encoding::kUtf8CheckedAsRead);
    CsvRecord record;
    std::size_t read = 0;
    for (;;) {
      std::size_t from = 0;
      std::size_t to = 0;
      const bool more =
          read == 0 ? reader.Next(record)
                    : reader.NextBeside(line, ends, record, from, to) != CsvReader::Beside::kNone;
      if (!more) break;
      ++read;
    }
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(reader.NotUtf8(), c.notUtf8);
    EXPECT_FALSE(reader.WasWindows1252());
    EXPECT_EQ(CsvReader(Bytes(input)).WasWindows1252(), c.notUtf8);
    // Once it stopped, it reads nothing more, even from the start.
    reader.Rewind();
    EXPECT_EQ(reader.Next(record), !c.notUtf8);
  }
}

TEST(CsvReader, AnUnclosedQuoteStopsWithItsLine) {
  const std::string input = "Id,A\n00AB,ok\n12CD,\"never\nclosed,9\n";
  CsvReader reader(Bytes(input));
  const std::vector<Read> records = ReadAll(reader);
  ASSERT_EQ(records.size(), 2u);
  ASSERT_TRUE(reader.Failure());
  EXPECT_EQ(reader.Failure()->message,
            "line 3: a quoted field is not closed before the end of the file");
}

TEST(CsvReader, ValidatesUtf8Strictly) {
  EXPECT_TRUE(IsValidUtf8("plain ASCII text longer than eight bytes"));
  // Characters of two, three and four bytes, then U+FFFD, which is valid when the text itself
  // contains it.
  EXPECT_TRUE(IsValidUtf8("\xC3\xA8\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD"));
  // E8 announces a three-byte character but a space follows. The ASCII around it must not hide the
  // bad byte.
  EXPECT_FALSE(IsValidUtf8("Mos\xE8 long enough for the fast path"));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xE2\x82"));          // cut short
  // 80 is the euro sign in Windows-1252. 81 has no character there and becomes U+0081, so no byte
  // is dropped; FF is U+00FF.
  EXPECT_EQ(Windows1252ToUtf8("a\x80\x81\xFF"), "a\xE2\x82\xAC\xC2\x81\xC3\xBF");
}

}  // namespace
