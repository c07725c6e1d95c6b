#include "format/writer.h"

#include <algorithm>
#include <array>

#include "format/char_map.h"
#include "format/code_tables.h"
#include "format/player_fields.h"
#include "format/reader.h"
#include "format/record_layout.h"
#include "format/utf8.h"

namespace functions {

using models::Bytes;
using models::CodeTable;
using models::Player;

namespace {

// Writes a name over its stored bytes when it was edited and is no longer than the stored
// length; a shorter name is padded at its end with 0x41, the byte of a space, which the reader
// trims, so the stored length and the record's length stay as they are.
void WriteName(Bytes& out, const std::string& text, std::size_t lengthOffset, std::size_t from,
               std::size_t stored, const char* warning) {
  const std::size_t len = out.size();
  // A name is re-encoded only when it was edited: several bytes decode to the same character,
  // and re-encoding an unchanged name could swap the game's bytes for others.
  const std::size_t avail = from < len ? std::min(stored, len - from) : 0;
  const std::span<const std::uint8_t> storedBytes(out.data() + std::min(from, len), avail);
  if (text.empty() || detail::NameMatches(text, storedBytes)) return;
  Bytes encoded = EncodePlayerName(text);
  if (encoded.size() > stored) {
    LogLine(Format(warning,
                   {static_cast<std::int64_t>(encoded.size()), static_cast<std::int64_t>(stored)}));
    return;
  }
  encoded.resize(stored, kNamePadding);
  if (lengthOffset < len) out[lengthOffset] = static_cast<std::uint8_t>(stored);
  for (std::size_t i = 0; i < encoded.size() && from + i < len; ++i) out[from + i] = encoded[i];
}

}  // namespace

std::uint8_t getByteFromRune(char32_t ch) {
  return models::SearchCharMap(ch).value_or(0x00);
}

Bytes EncodePlayerName(std::string_view name) {
  const std::u32string chars = DecodeUtf8(name);
  Bytes out;
  out.reserve(chars.size());
  for (const char32_t ch : chars) out.push_back(getByteFromRune(ch));
  return out;
}

std::array<std::uint8_t, 2> EncodeBirthYearToBytes(std::int64_t year) {
  const auto y = static_cast<std::uint64_t>(year);
  return {static_cast<std::uint8_t>(y & 0xFF), static_cast<std::uint8_t>((y >> 8) & 0xFF)};
}

Bytes CreatePlayerBytes(const Player& player) {
  Bytes out = player.RawData.ToBytes();
  const std::size_t len = out.size();
  auto put = [&](std::size_t offset, std::int64_t value) {
    if (offset < len) out[offset] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value));
  };
  auto putCode = [&](std::size_t offset, const CodeTable& table, const std::string& name) {
    if (const auto code = table.Search(name)) put(offset, *code);
  };
  // The stored lengths, not those of the current texts, fix every later offset.
  const layout::FirstPart f{static_cast<std::uint8_t>(player.SurNameDigits),
                            static_cast<std::uint8_t>(player.FullNameDigits)};

  put(5, player.Number);
  WriteName(out, player.SurName, 6, 8, f.n,
            "Warning: New surname length (%d) differs from original (%d). This may cause issues.");
  WriteName(
      out, player.FullName, f.fullNameDigits(), f.fullName(), f.a,
      "Warning: New full name length (%d) differs from original (%d). This may cause issues.");
  put(f.position(), player.Position);
  const std::string* roles[] = {&player.Role1, &player.Role2, &player.Role3,
                                &player.Role4, &player.Role5, &player.Role6};
  for (std::size_t i = 0; i < 6; ++i) putCode(f.role(i), models::PlayerTypes, *roles[i]);
  putCode(f.nationality(), models::Nations, player.Nationality);
  putCode(f.skin(), models::SkinType, player.SkinColor);
  putCode(f.hair(), models::HairType, player.HairColor);
  putCode(f.playerType(), models::Positions, player.PlayerType);
  put(f.day(), player.DayOfBirth);
  put(f.month(), player.MonthOfBirth);
  if (len > f.year() + 1) {
    const auto year = EncodeBirthYearToBytes(player.Year1OfBirth);
    put(f.year(), year[0]);
    put(f.year() + 1, year[1]);
  }
  put(f.height(), player.Height);
  put(f.weight(), player.Weight);
  putCode(f.nationOfBirth(), models::Nations, player.NationOfBirth);

  if (len >= layout::kEndPartMinLength) {
    std::size_t at = len - layout::kSkillsFromEnd;
    for (const std::int64_t* field : layout::Ratings(player)) put(at++, *field);
    putCode(len - layout::kFootFromEnd, models::FootPreference, player.PreferredFoot);
    at = len - layout::kSetPiecesFromEnd;
    for (const std::int64_t* field : layout::SetPieces(player)) put(at++, *field);
  }
  return out;
}

namespace detail {

Status CheckNewRecord(const Player& player, std::span<const std::uint8_t> record) {
  if (record.size() != player.RawData.size()) {
    return Errorf("updated player data length (%d) differs from original (%d)",
                  {static_cast<std::int64_t>(record.size()),
                   static_cast<std::int64_t>(player.RawData.size())});
  }
  // A marker anywhere but at the start would cut the record in two on the next load.
  for (std::size_t i = 1; i + 3 <= record.size(); ++i) {
    if (layout::IsMarkerAt(record, i)) {
      return Errorf(
          "the new values of player with Begin=%s and Id=%s would put a record marker at byte %d "
          "of its record, which would split it on the next load; nothing was saved",
          {std::string_view(player.Begin), std::string_view(player.Id),
           static_cast<std::int64_t>(i)});
    }
  }
  return std::nullopt;
}

}  // namespace detail

namespace detail {

namespace {

Error OutsideRecordError(const Player& player, std::string_view field, std::string_view why) {
  return Errorf(
      "%s of player with Begin=%s and Id=%s %s (the record holds %d bytes); nothing was "
      "saved",
      {field, std::string_view(player.Begin), std::string_view(player.Id), why,
       static_cast<std::int64_t>(player.RawData.size())});
}

// The record offset of each first-part field that holds a number or a code.
struct PlacedField {
  std::string_view name;
  std::size_t offset;
  std::size_t width;
  const CodeTable* table;  // for a code field
};

std::vector<PlacedField> FirstPartFields(const layout::FirstPart& f) {
  return {{"Number", 5, 1, nullptr},
          {"Position", f.position(), 1, nullptr},
          {"Role1", f.role(0), 1, &models::PlayerTypes},
          {"Role2", f.role(1), 1, &models::PlayerTypes},
          {"Role3", f.role(2), 1, &models::PlayerTypes},
          {"Role4", f.role(3), 1, &models::PlayerTypes},
          {"Role5", f.role(4), 1, &models::PlayerTypes},
          {"Role6", f.role(5), 1, &models::PlayerTypes},
          {"Nationality", f.nationality(), 1, &models::Nations},
          {"SkinColor", f.skin(), 1, &models::SkinType},
          {"HairColor", f.hair(), 1, &models::HairType},
          {"PlayerType", f.playerType(), 1, &models::Positions},
          {"DayOfBirth", f.day(), 1, nullptr},
          {"MonthOfBirth", f.month(), 1, nullptr},
          {"Year1OfBirth", f.year(), 2, nullptr},
          {"Height", f.height(), 1, nullptr},
          {"Weight", f.weight(), 1, nullptr},
          {"NationOfBirth", f.nationOfBirth(), 1, &models::Nations}};
}

// Whether `player` holds another value than `stored` in `field`, one the encoder would write.
bool Edited(const PlayerField& field, const Player& player, const Player& stored,
            const CodeTable* table) {
  if (field.number != nullptr) return player.*field.number != stored.*field.number;
  const std::string& text = player.*field.text;
  return text != stored.*field.text && (table == nullptr || table->Search(text));
}

// Where the record keeps one of the two names: its field, the text the player now holds, the
// offset of its stored bytes and its stored length.
struct NamePlace {
  std::string_view field;
  const std::string& text;
  std::size_t from;
  std::size_t length;

  // Whether the text is what the record's bytes already say, so nothing is written for it.
  bool Unchanged(const Player& player) const {
    const std::size_t len = player.RawData.size();
    const std::size_t avail = from < len ? std::min(length, len - from) : 0;
    return NameMatches(text, player.RawData.span().subspan(std::min(from, len), avail));
  }
};

std::array<NamePlace, 2> NamePlaces(const Player& player, const layout::FirstPart& f) {
  return {NamePlace{"SurName", player.SurName, 8, f.n},
          NamePlace{"FullName", player.FullName, f.fullName(), f.a}};
}

// Refuses an edited name longer than its stored length, giving the maximum.
Status CheckNameLengths(const Player& player, const layout::FirstPart& f) {
  for (const NamePlace& name : NamePlaces(player, f)) {
    const std::size_t characters = DecodeUtf8(name.text).size();
    if (characters <= name.length || name.Unchanged(player)) continue;
    return Errorf(
        "%s \"%s\" of player with Begin=%s and Id=%s is %d characters long; the record holds at "
        "most %d (its stored length); nothing was saved",
        {name.field, std::string_view(name.text), std::string_view(player.Begin),
         std::string_view(player.Id), static_cast<std::int64_t>(characters),
         static_cast<std::int64_t>(name.length)});
  }
  return std::nullopt;
}

}  // namespace

Status CheckEditFits(const Player& player) {
  const std::size_t len = player.RawData.size();
  const layout::FirstPart f{static_cast<std::uint8_t>(player.SurNameDigits),
                            static_cast<std::uint8_t>(player.FullNameDigits)};
  // Most records hold their whole first part, names included, before the ratings at their
  // end: then every field has its place and only a name's length can be refused.
  if (len >= layout::kEndPartMinLength && f.nationOfBirth() < len - layout::kSkillsFromEnd) {
    return CheckNameLengths(player, f);
  }
  const Player stored = parsePlayerData(player.RawData);
  for (const PlacedField& placed : FirstPartFields(f)) {
    if (placed.offset + placed.width <= len) continue;
    if (Edited(*FindPlayerField(placed.name), player, stored, placed.table)) {
      return OutsideRecordError(player, placed.name, "lies outside its record");
    }
  }
  if (len < layout::kEndPartMinLength) {
    bool inEndPart = false;
    for (const PlayerField& field : AllPlayerFields()) {
      inEndPart = inEndPart || field.name == "Speed";
      const CodeTable* table = field.name == "PreferredFoot" ? &models::FootPreference : nullptr;
      if (inEndPart && Edited(field, player, stored, table)) {
        return OutsideRecordError(player, field.name, "lies outside its record");
      }
    }
  }
  // An edited name of the stored length is written over its stored bytes, which must lie in
  // the record and before the ratings at its end.
  const std::size_t limit = len >= layout::kEndPartMinLength ? len - layout::kSkillsFromEnd : len;
  for (const NamePlace& name : NamePlaces(player, f)) {
    if (name.from + name.length <= limit || name.text.empty() || name.Unchanged(player)) continue;
    if (DecodeUtf8(name.text).size() > name.length) continue;  // refused below
    return OutsideRecordError(player, name.field, "does not fit in its record");
  }
  return CheckNameLengths(player, f);
}

Error ChangedOnDiskError(const Player& player) {
  return Errorf(
      "player with Begin=%s and Id=%s was changed on disk by another program since it was "
      "loaded; reload the file (nothing was saved)",
      {std::string_view(player.Begin), std::string_view(player.Id)});
}

}  // namespace detail

}  // namespace functions
