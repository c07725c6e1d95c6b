#include "ui/text/messages.h"

#include <optional>
#include <string>
#include <vector>

#include "csv/messages.h"
#include "format/player_fields.h"
#include "sheets/messages.h"
#include "ui/form/widgets.h"
#include "ui/text/step_names.h"

namespace ui {

namespace {

namespace core = functions::msg;

// The same three head kMessageTexts, which gives them their label keys. One added here alone would
// have no key, and MessageText would show the error's own message.
constexpr const functions::MessageFormat* kWindowMessages[] = {
    &msg::NoDatabaseOpen, &msg::StepNoLongerApplies, &msg::WorkRunning};

// Every message the core gives, with the window's text for it.
struct KnownMessage {
  const functions::MessageFormat* format;
  const char* key;
};

constexpr KnownMessage kMessageTexts[] = {
    {&msg::NoDatabaseOpen, "err_no_database"},
    {&msg::StepNoLongerApplies, "err_step_no_longer_applies"},
    {&msg::WorkRunning, "err_work_running"},
    {&core::OpOpen, "err_op_open"},
    {&core::OpRead, "err_op_read"},
    {&core::OpWrite, "err_op_write"},
    {&core::OpLock, "err_op_lock"},
    {&core::OpClose, "err_op_close"},
    {&core::OpTruncate, "err_op_truncate"},
    {&core::OpChmod, "err_op_chmod"},
    {&core::OpSync, "err_op_sync"},
    {&core::OpRename, "err_op_rename"},
    {&core::OpFullPathName, "err_op_full_path"},
    {&core::OpForkExec, "err_op_start"},
    {&core::OpGetwd, "err_op_getwd"},
    {&core::ReasonNoEntry, "reason_noent"},
    {&core::ReasonAccess, "reason_access"},
    {&core::ReasonNotPermitted, "reason_perm"},
    {&core::ReasonIsFolder, "reason_isdir"},
    {&core::ReasonNotFolder, "reason_notdir"},
    {&core::ReasonNoSpace, "reason_nospc"},
    {&core::ReasonLinkLoop, "reason_loop"},
    {&core::ReasonNoMemory, "reason_nomem"},
    {&core::ReasonReadOnlyFileSystem, "reason_rofs"},
    {&core::ReasonInputOutput, "reason_io"},
    {&core::ReasonFileTooLarge, "reason_fbig"},
    {&core::ReasonQuota, "reason_dquot"},
    {&core::ReasonNameTooLong, "reason_name_too_long"},
    {&core::ReasonBusy, "reason_busy"},
    {&core::ReasonTryAgain, "reason_again"},
    {&core::ReasonOther, "reason_other"},
    {&core::NotRegularFile, "err_not_regular"},
    {&core::AbsolutePath, "err_absolute_path"},
    {&core::ProgramNotFound, "err_program_not_found"},
    {&core::BrowserEndedBadly, "err_browser_ended"},
    {&core::WrittenInPlace, "err_written_in_place"},
    {&core::DayRule, "rule_day"},
    {&core::MonthRule, "rule_month"},
    {&core::YearRule, "rule_year"},
    {&core::HeightRule, "rule_height"},
    {&core::WeightRule, "rule_weight"},
    {&core::NumberRule, "rule_number"},
    {&core::DateNotExist, "date_not_exist"},
    {&core::InvalidValue, "err_invalid_value"},
    {&core::CannotBeChanged, "rule_fixed"},
    {&core::ValueRequired, "rule_required"},
    {&core::RatingRule, "rule_rating"},
    {&core::NameRequired, "rule_name_required"},
    {&core::NotUtf8, "rule_utf8"},
    {&core::CharacterNotStored, "rule_character"},
    {&core::CodeNameUpperCase, "rule_code_upper"},
    {&core::CodeNameOf, "rule_code_list"},
    {&core::DidYouMean, "rule_did_you_mean"},
    {&core::LongerThanStored, "rule_stored_length"},
    {&core::NothingSaved, "err_nothing_saved"},
    {&core::LengthDiffers, "err_length"},
    {&core::MarkerInRecord, "err_marker"},
    {&core::OutsideRecord, "err_outside_record"},
    {&core::NotInRecord, "err_not_in_record"},
    {&core::NameTooLong, "err_name_too_long"},
    {&core::PlayerChangedOnDisk, "err_player_changed_on_disk"},
    {&core::HexInvalidByte, "err_hex_byte"},
    {&core::HexOddLength, "err_hex_odd"},
    {&core::InvalidHeader, "err_invalid_header"},
    {&core::NoPlayers, "err_no_players"},
    {&core::ErrorReadingFile, "err_reading_file"},
    {&core::ErrorReadingOriginal, "err_reading_original"},
    {&core::ChosenNotPaired, "err_not_paired"},
    {&core::ErrorWritingUpdated, "err_writing_updated"},
    {&core::ReadOnly, "err_read_only"},
    {&core::NoPosition, "err_no_position"},
    {&core::NotAtSamePlace, "err_player_moved"},
    {&core::FileChangedOnDisk, "err_file_changed_on_disk"},
    {&core::InvalidBirthDate, "err_birth_date"},
    {&core::OfPlayer, "err_of_player"},
    {&core::OfListedPlayer, "err_of_listed_player"},
    {&core::NoFieldChosen, "err_no_field"},
    {&core::OnlyRatingsAdd, "err_only_ratings_add"},
    {&core::NoValuesChosen, "err_no_values"},
    {&core::CopiedLacksField, "err_copied_lacks"},
    {&core::CopiedValueRefused, "err_copied_value"},
    {&core::DecodingBegin, "err_decoding_begin"},
    {&core::DecodingId, "err_decoding_id"},
    {&core::PlayerNotFound, "err_player_not_found"},
    {&core::PlayerOccursTimes, "err_player_occurs"},
    {&core::NotAPlayerRecord, "err_not_player_record"},
    {&core::ListsCountDiffer, "err_lists_count"},
    {&core::ListsPlayerDiffers, "err_lists_player"},
    {&core::CsvOverDatabase, "err_csv_database"},
    {&core::CsvOverWorkingCopy, "err_csv_working_copy"},
    {&core::CsvOverPlayerDatabase, "err_csv_holds_database"},
    {&core::ErrorReadingCsv, "err_reading_csv"},
    {&core::CannotReadCsv, "err_cannot_read_csv"},
    {&core::QuoteNotClosed, "err_quote_not_closed"},
    {&core::CsvEmpty, "err_csv_empty"},
    {&core::NoIdColumn, "err_no_id_column"},
    {&core::CsvIsWorkbook, "err_csv_is_workbook"},
    {&core::ImportCancelled, "err_import_cancelled"},
    {&core::ColumnUnknown, "warn_column_unknown"},
    {&core::ColumnRepeated, "warn_column_repeated"},
    {&core::StoredLengthFixed, "rule_stored_length_fixed"},
    {&core::ColumnFixed, "rule_column_fixed"},
    {&core::RowFieldCount, "rule_row_fields"},
    {&core::PlayerTypesDiffer, "rule_player_types"},
    {&core::IdNotHex, "rule_id_hex"},
    {&core::NoPlayerWithId, "rule_no_player_id"},
    {&core::PlayersShareId, "rule_players_share_id"},
    {&core::RowsShareId, "rule_rows_share_id"},
    {&core::ReadAsWindows1252, "warn_read_as_windows1252"},
    {&core::IdChangedBySpreadsheet, "rule_id_changed_by_spreadsheet"},
    {&core::IdOfAnotherPlayer, "rule_id_of_another_player"},
    {&core::Utf8ReadAsWindows1252, "rule_utf8_read_as_windows1252"},
    {&core::WorkbookTooManyPlayers, "err_workbook_too_many"},
    {&core::WorkbookOverDatabase, "err_workbook_database"},
    {&core::WorkbookOverWorkingCopy, "err_workbook_working_copy"},
    {&core::WorkbookOverPlayerDatabase, "err_workbook_holds_database"},
    {&core::WorkbookWriteFailed, "err_workbook_write_failed"},
    {&core::ErrorWritingWorkbook, "err_writing_workbook"},
    {&core::WorkbookPickFromList, "workbook_pick_from_list"},
    {&core::WorkbookValueRefused, "workbook_value_refused"},
    {&core::ErrorReadingImport, "err_reading_import"},
    {&core::WorkbookNotZip, "err_workbook_not_zip"},
    {&core::WorkbookDamaged, "err_workbook_damaged"},
    {&core::WorkbookPartMissing, "err_workbook_part_missing"},
    {&core::WorkbookTooManyParts, "err_workbook_too_many_parts"},
    {&core::WorkbookTooLarge, "err_workbook_too_large"},
    {&core::WorkbookBomb, "err_workbook_bomb"},
    {&core::WorkbookXml, "err_workbook_xml"},
    {&core::WorkbookDoctype, "err_workbook_doctype"},
    {&core::WorkbookNoSheet, "err_workbook_no_sheet"},
    {&core::WorkbookCellTooLong, "err_workbook_cell_too_long"},
    {&core::WorkbookBadCell, "err_workbook_bad_cell"},
    {&core::WorkbookRowsOutOfOrder, "err_workbook_rows_order"},
    {&core::WorkbookSharedString, "err_workbook_shared_string"},
    {&core::WorkbookSheetTooLarge, "err_workbook_sheet_too_large"},
    {&core::ErrorReadingPatch, "err_reading_patch"},
    {&core::PatchNotText, "err_patch_not_text"},
    {&core::PatchLineTooLong, "err_patch_line_too_long"},
    {&core::PatchVersionUnknown, "err_patch_version"},
    {&core::PatchLineUnreadable, "err_patch_line_unreadable"},
    {&core::PatchQuoteNotClosed, "err_patch_quote"},
    {&core::PatchFieldUnknown, "err_patch_field_unknown"},
    {&core::PatchRawDataNotHex, "err_patch_raw_not_hex"},
    {&core::PatchMadeAgainst, "warn_patch_made_against"},
    {&core::PatchPlayerNotFound, "rule_patch_not_found"},
    {&core::PatchPlayerAmbiguous, "rule_patch_ambiguous"},
    {&core::PatchAnotherPlayer, "rule_patch_another_player"},
    {&core::PatchConflict, "rule_patch_conflict"},
    {&core::PatchFieldFixed, "rule_patch_field_fixed"},
    {&core::PatchRawDataMixed, "rule_patch_raw_mixed"},
    {&core::PatchRawDataKey, "rule_patch_raw_key"},
    {&core::PatchHeldBack, "rule_patch_held_back"},
    {&core::ErrorWritingPatch, "err_writing_patch"},
    {&core::PatchOverDatabase, "err_patch_over_database"},
    {&core::PatchOverWorkingCopy, "err_patch_over_working_copy"},
    {&core::PatchOverPlayerDatabase, "err_patch_over_player_database"},
    // The changed-player marks, read from the original file as they are needed.
    {&core::OriginalChanged, "err_original_changed"},
    {&core::CompareCancelled, "err_compare_cancelled"},
    {&core::CodeNotInTable, "err_code_not_in_table"},
    {&core::HeldBy, "err_held_by"},
};

// A field or table name as the interface calls it: a field under its caption, a code table
// under its name in the active language.
QString TermText(const std::string& name) {
  // A column name is tried first, then a field's own name, which leads to its column's caption,
  // then a code table under "table_" plus the name. A name that fits none is shown as it stands.
  if (functions::FindFieldByColumn(name) != nullptr) return FieldCaption(name);
  if (const functions::PlayerField* field = functions::FindPlayerField(name)) {
    return FieldCaption(field->column);
  }
  const std::string tableKey = "table_" + name;
  // A label equal to its own key counts as missing, as GetLabel gives the key back when no table
  // has it.
  if (LabelText(tableKey) != ToQString(tableKey)) return LabelText(tableKey);
  return ToQString(name);
}

}  // namespace

QString MessageText(const functions::Error& error) {
  const char* key = error.format != nullptr ? MessageKey(*error.format) : nullptr;
  if (key == nullptr) return ToQString(error.message);
  std::vector<QString> args;
  args.reserve(error.args.size());
  // Each case adds exactly one entry, even an empty one, so the second argument is %2 whatever the
  // first one holds.
  for (const functions::ErrorArg& arg : error.args) {
    switch (arg.kind) {
      case functions::ErrorArg::Kind::kText:
        args.push_back(ToQString(arg.text));
        break;
      case functions::ErrorArg::Kind::kTerm:
        args.push_back(TermText(arg.text));
        break;
      case functions::ErrorArg::Kind::kNumber:
        // Plain digits without a thousands separator: 1000000, not the 1,000,000 CountNumber would
        // give.
        args.push_back(QString::number(arg.number));
        break;
      case functions::ErrorArg::Kind::kError:
        // The inner error is translated in full, its own arguments included, and goes in as one
        // value. A missing one becomes an empty string, so the places of later arguments don't
        // shift.
        args.push_back(arg.error ? MessageText(*arg.error) : QString());
        break;
    }
  }
  return LabelWith(key, args);
}

std::span<const functions::MessageFormat* const> WindowMessages() {
  // The span points into a static array, so it stays valid for the whole run.
  return kWindowMessages;
}

const char* MessageKey(const functions::MessageFormat& format) {
  for (const KnownMessage& known : kMessageTexts) {
    // Formats are matched by id, not by address, so a copy of a format finds its row too.
    if (known.format->id == format.id) return known.key;
  }
  return nullptr;
}

QString LabelWith(std::string_view key, std::initializer_list<QString> args) {
  return LabelWith(key, std::vector<QString>(args));
}

// One pass from left to right, with each value copied straight to the output and not read again: a
// "%1" inside a file name stays as typed. With the values "a" and "b", "%2 of %1" gives "b of a".
// Only one digit counts, so "%10" is the first value followed by a 0, and nine values are the most
// a text can take.
QString LabelWith(std::string_view key, const std::vector<QString>& values) {
  const QString text = LabelText(key);
  QString out;
  out.reserve(text.size() + 64);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('%') && i + 1 < text.size() && text[i + 1].isDigit()) {
      // For "%0" the digit less one is -1, which the cast turns into a huge index, so it fails the
      // size check below and stays in the text, as does "%3" when only two values came.
      const auto index = static_cast<std::size_t>(text[i + 1].digitValue() - 1);
      if (index < values.size()) {
        out += values[index];
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

QString ShownMessage(const functions::Error& error) {
  QString text = MessageText(error);
  // An empty text has no first character to change. Only the outer text gets the capital, so an
  // inner error in the middle keeps its case.
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

}  // namespace ui
