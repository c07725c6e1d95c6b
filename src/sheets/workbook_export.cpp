#include "sheets/workbook_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "csv/csv.h"
#include "format/player_fields.h"
#include "format/reader.h"
#include "format/utf8.h"
#include "sheets/messages.h"
#include "sys/files.h"
#include "sys/paths.h"
#include "sys/safe_write.h"

#if defined(__SANITIZE_ADDRESS__)
#define GOLVARA_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GOLVARA_LEAK_CHECKS 1
#endif
#endif
#ifdef GOLVARA_LEAK_CHECKS
// libxlsxwriter 1.1.4 copies the formula of a list check twice and frees one copy, leaking a
// few bytes per code column once per export. Its frames carry no frame pointers, so the leak
// is known only by the library's copying function; the leak checker is told of that alone.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:lxw_strdup\n";
}
// Said once here; a run's output stays what it is without the checker.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif

namespace golvara::sheets {

namespace {

using models::Player;

constexpr std::string_view kPlayersSheet = "Players";
constexpr std::string_view kListsSheet = "Lists";
// Above this many players the package is written with zip64 records, which a sheet of that
// size may need; smaller ones keep the plain form every reader knows.
constexpr std::size_t kZip64From = 200'000;
constexpr std::size_t kProgressEvery = 4096;
// Widths in digits of the default font (CellWidth), with a little room: the header is bold
// and has the filter button beside it, and no column is wider than a part of a screen.
constexpr double kTextWidth = 1.15;
constexpr double kHeaderWidth = 1.1;
constexpr double kFilterButton = 3;
constexpr double kWidestColumn = 60;

// The code tables in the order of their columns on the lists sheet.
constexpr std::array<CodeTableId, 6> kListTables = {
    CodeTableId::Positions, CodeTableId::PlayerTypes, CodeTableId::Nations,
    CodeTableId::SkinType,  CodeTableId::HairType,    CodeTableId::FootPreference};

std::size_t ListColumn(CodeTableId table) {
  return static_cast<std::size_t>(std::find(kListTables.begin(), kListTables.end(), table) -
                                  kListTables.begin());
}

const models::CodeTable* TableOf(CodeTableId id) {
  PlayerField probe{};
  probe.tableId = id;
  return probe.table();
}

// A table's names in code order, each once.
std::vector<std::string> ListNames(CodeTableId id) {
  std::vector<std::string> names;
  const models::CodeTable* table = TableOf(id);
  for (std::size_t code = 0; code < 256; ++code) {
    const std::string* name = table->Lookup(static_cast<std::uint8_t>(code));
    if (name != nullptr && std::find(names.begin(), names.end(), *name) == names.end()) {
      names.push_back(*name);
    }
  }
  return names;
}

std::string ColumnLetters(std::size_t column) {
  std::string letters;
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return letters;
}

// How wide a cell's text is in digits of the default font: capitals run wider than digits,
// most small letters about as wide, spaces and narrow marks narrower.
double CellWidth(std::string_view text) {
  double width = 0;
  for (const char32_t c : DecodeUtf8(text)) {
    if (c == ' ' || c == '\'' || c == '.' || c == ',' || c == 'i' || c == 'l' || c == 'j') {
      width += 0.5;
    } else if ((c >= 'A' && c <= 'Z') || c == 'm' || c == 'w') {
      width += 1.3;
    } else {
      width += 1.0;
    }
  }
  return width;
}

double NumberWidth(std::int64_t value) {
  return static_cast<double>(std::to_string(value).size());
}

// A folder only this process writes into, for the package and the library's own temporary
// files; removed with everything in it when the export ends.
class PrivateFolder final {
 public:
  PrivateFolder() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
      const std::filesystem::path candidate =
          base / ("golvara-workbook-" + std::to_string(random()) + std::to_string(random()));
      // Made anew, never one that exists: nobody else can have put a link in it.
      if (std::filesystem::create_directory(candidate, ec) && !ec) {
        std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
        path_ = candidate;
        return;
      }
    }
  }
  ~PrivateFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  bool ok() const { return !path_.empty(); }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

Error WriteFailed(lxw_error error) {
  return Errorf(msg::WorkbookWriteFailed, {std::string_view(lxw_strerror(error))});
}

// The workbook being written, its sheets and formats.
class Writer final {
 public:
  Writer(const std::string& package, const std::string& folder, bool zip64,
         const MessageRenderer& render)
      : folder_(folder), render_(render) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = folder_.data();
    options.use_zip64 = zip64 ? LXW_TRUE : LXW_FALSE;
    book_ = workbook_new_opt(package.c_str(), &options);
    if (book_ == nullptr) return;
    // A fixed date: the same players give the same bytes.
    lxw_doc_properties properties{};
    properties.created = 946684800;  // 2000-01-01
    workbook_set_properties(book_, &properties);
    players_ = workbook_add_worksheet(book_, std::string(kPlayersSheet).c_str());
    lists_ = workbook_add_worksheet(book_, std::string(kListsSheet).c_str());
    header_ = workbook_add_format(book_);
    format_set_bold(header_);
    text_ = workbook_add_format(book_);
    // Typed into a text column, "0012" or "3/4" stays what was typed.
    format_set_num_format(text_, "@");
  }
  ~Writer() {
    // A workbook never closed still holds its sheets' files open; closing writes the package,
    // which the caller then throws away.
    if (book_ != nullptr) workbook_close(book_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  bool ok() const { return book_ != nullptr && players_ != nullptr && lists_ != nullptr; }

  Status Write(const PlayerSource& source, std::size_t count, const ExportProgress& progress) {
    if (Status failed = WriteLists()) return failed;
    const std::span<const CsvColumn> columns = CsvColumns();
    widths_.assign(columns.size(), 0);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (Status failed =
              Check(worksheet_write_string(players_, 0, static_cast<lxw_col_t>(c),
                                           std::string(columns[c].header).c_str(), header_))) {
        return failed;
      }
      widths_[c] = CellWidth(columns[c].header) * kHeaderWidth + kFilterButton;
    }
    Status failure;
    std::size_t row = 0;
    std::string cell;
    source([&](const Player& player) {
      if (failure || row >= count) return;
      ++row;
      for (std::size_t c = 0; c < columns.size() && !failure; ++c) {
        const PlayerField& field = *columns[c].field;
        const auto col = static_cast<lxw_col_t>(c);
        const auto at = static_cast<lxw_row_t>(row);
        if (field.number != nullptr) {
          const std::int64_t value = player.*field.number;
          failure =
              Check(worksheet_write_number(players_, at, col, static_cast<double>(value), nullptr));
          widths_[c] = std::max(widths_[c], NumberWidth(value));
        } else {
          cell = player.*field.text;
          failure = Check(worksheet_write_string(players_, at, col, cell.c_str(), text_));
          widths_[c] = std::max(widths_[c], CellWidth(cell) * kTextWidth);
        }
      }
      if (progress && row % kProgressEvery == 0) progress(row, count);
    });
    if (failure) return failure;
    return Finish(row);
  }

  Status Close() {
    lxw_workbook* book = book_;
    book_ = nullptr;
    return Check(workbook_close(book));
  }

 private:
  static Status Check(lxw_error error) {
    if (error == LXW_NO_ERROR) return std::nullopt;
    return WriteFailed(error);
  }

  std::string Render(const MessageFormat& format) const {
    const Error message = Errorf(format);
    return render_ ? render_(message) : message.message;
  }

  Status WriteLists() {
    for (std::size_t c = 0; c < kListTables.size(); ++c) {
      const CodeTableId id = kListTables[c];
      PlayerField probe{};
      probe.tableId = id;
      const auto col = static_cast<lxw_col_t>(c);
      if (Status failed = Check(worksheet_write_string(
              lists_, 0, col, std::string(probe.tableName()).c_str(), header_))) {
        return failed;
      }
      listSizes_[c] = 0;
    }
    // Row by row, as a sheet written to disk at once must be.
    std::array<std::vector<std::string>, kListTables.size()> names;
    std::size_t longest = 0;
    for (std::size_t c = 0; c < kListTables.size(); ++c) {
      names[c] = ListNames(kListTables[c]);
      listSizes_[c] = names[c].size();
      longest = std::max(longest, names[c].size());
    }
    for (std::size_t r = 0; r < longest; ++r) {
      for (std::size_t c = 0; c < kListTables.size(); ++c) {
        if (r >= names[c].size()) continue;
        if (Status failed = Check(worksheet_write_string(lists_, static_cast<lxw_row_t>(r + 1),
                                                         static_cast<lxw_col_t>(c),
                                                         names[c][r].c_str(), nullptr))) {
          return failed;
        }
      }
    }
    worksheet_hide(lists_);
    return std::nullopt;
  }

  Status Finish(std::size_t rows) {
    const std::span<const CsvColumn> columns = CsvColumns();
    const auto lastColumn = static_cast<lxw_col_t>(columns.size() - 1);
    worksheet_freeze_panes(players_, 1, 0);
    if (Status failed =
            Check(worksheet_autofilter(players_, 0, 0, static_cast<lxw_row_t>(rows), lastColumn))) {
      return failed;
    }
    // The checks reach every row a sheet has, so rows the user adds are checked too.
    const lxw_row_t lastRow = LXW_ROW_MAX - 1;
    const std::string refused = Render(msg::WorkbookValueRefused);
    const std::string pick = Render(msg::WorkbookPickFromList);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const PlayerField& field = *columns[c].field;
      const auto col = static_cast<lxw_col_t>(c);
      if (Status failed = Check(worksheet_set_column(players_, col, col,
                                                     std::min(widths_[c] + 1, kWidestColumn),
                                                     field.number != nullptr ? nullptr : text_))) {
        return failed;
      }
      lxw_data_validation check{};
      std::string formula;
      std::string message;
      if (field.kind == FieldKind::Code && ListColumn(field.tableId) < kListTables.size()) {
        const std::size_t list = ListColumn(field.tableId);
        const std::string letters = ColumnLetters(list);
        formula = "=" + std::string(kListsSheet) + "!$" + letters + "$2:$" + letters + "$" +
                  std::to_string(listSizes_[list] + 1);
        check.validate = LXW_VALIDATION_TYPE_LIST_FORMULA;
        check.value_formula = formula.data();
        message = pick;
      } else if (const std::optional<RuleRange> range = RangeOfRule(field.rule)) {
        check.validate = LXW_VALIDATION_TYPE_INTEGER;
        check.criteria = LXW_VALIDATION_CRITERIA_BETWEEN;
        check.minimum_number = static_cast<double>(range->min);
        check.maximum_number = static_cast<double>(range->max);
        message = Render(*range->message);
      } else {
        continue;
      }
      check.error_type = LXW_VALIDATION_ERROR_TYPE_STOP;
      check.error_title = const_cast<char*>(refused.c_str());
      check.error_message = message.data();
      if (Status failed =
              Check(worksheet_data_validation_range(players_, 1, col, lastRow, col, &check))) {
        return failed;
      }
    }
    worksheet_activate(players_);
    return std::nullopt;
  }

  std::string folder_;
  MessageRenderer render_;
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* players_ = nullptr;
  lxw_worksheet* lists_ = nullptr;
  lxw_format* header_ = nullptr;
  lxw_format* text_ = nullptr;
  std::vector<double> widths_;
  std::array<std::size_t, kListTables.size()> listSizes_{};
};

// Copies the finished package into `filename` with the safe write.
Status CopyInto(const std::string& package, const std::string& filename) {
  AtomicFileWriter writer(filename);
  Status err = writer.Open();
  if (!err) {
    err = ReadInPieces(package, [&writer](std::uint64_t, std::span<const std::uint8_t> piece) {
      return writer.Write(piece);
    });
  }
  if (!err) err = writer.Commit();
  return err;
}

}  // namespace

Status ExportWorkbook(const PlayerSource& source, std::size_t count, const std::string& filename,
                      const MessageRenderer& render, const ExportProgress& progress) {
  if (count > kMaxWorkbookPlayers) {
    return Errorf(msg::WorkbookTooManyPlayers, {static_cast<std::int64_t>(count)});
  }
  Status err;
  {
    PrivateFolder folder;
    if (!folder.ok()) {
      err = WriteFailed(LXW_ERROR_CREATING_TMPFILE);
    } else {
      const std::string package = folder.Path() + "/players.xlsx";
      Writer writer(package, folder.Path(), count >= kZip64From, render);
      if (!writer.ok()) {
        err = WriteFailed(LXW_ERROR_CREATING_XLSX_FILE);
      } else {
        err = writer.Write(source, count, progress);
        if (!err) err = writer.Close();
        if (!err) err = CopyInto(package, filename);
      }
    }
  }
  if (err) {
    const Error failed = Errorf(msg::ErrorWritingWorkbook, {*err});
    LogLine(failed.message);
    return failed;
  }
  LogLine(Format("Workbook exported to: %s", {std::string_view(filename)}));
  return std::nullopt;
}

Status ExportWorkbook(const PlayerDatabase& database, const std::string& filename,
                      const MessageRenderer& render, const ExportProgress& progress) {
  return ExportWorkbook(database.Players(), database.Count(), filename, render, progress);
}

Status ExportWorkbook(const ListedRecords& records, const std::string& filename,
                      const MessageRenderer& render, const ExportProgress& progress) {
  const PlayerSource source = [&records](const PlayerVisitor& visit) {
    Player player;
    for (std::size_t i = 0; i < records.Count(); ++i) {
      format::detail::DecodeRecordInto(player, models::RawBytes(records.Record(i)));
      visit(player);
    }
  };
  return ExportWorkbook(source, records.Count(), filename, render, progress);
}

Status CheckWorkbookTarget(const std::string& output, const std::string& database) {
  Status refused = CheckCsvTarget(output, database);
  if (!refused) return refused;
  // The same checks; the refusal names the workbook.
  const std::string_view path =
      refused->args.empty() ? std::string_view(output) : std::string_view(refused->args[0].text);
  if (refused->Is(msg::CsvOverDatabase)) return Errorf(msg::WorkbookOverDatabase, {path});
  if (refused->Is(msg::CsvOverWorkingCopy)) return Errorf(msg::WorkbookOverWorkingCopy, {path});
  return Errorf(msg::WorkbookOverPlayerDatabase, {path});
}

}  // namespace golvara::sheets
