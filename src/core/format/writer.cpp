#include "format/writer.h"

#include "format/messages.h"

#include <algorithm>
#include <array>

#include "format/char_map.h"
#include "format/code_tables.h"
#include "format/player_fields.h"
#include "format/reader.h"
#include "format/record_layout.h"
#include "format/utf8.h"

namespace golvara::format {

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
  // The stored lengths, not those of the current texts, fix every later offset.
  const std::size_t n = static_cast<std::uint8_t>(player.SurNameDigits);
  const std::size_t a = static_cast<std::uint8_t>(player.FullNameDigits);
  const bool endPart = len >= layout::kEndPartMinLength;
  ForEachFieldStatic([&](auto i) {
    constexpr const PlayerField& field = detail::kPlayerFields[i];
    if (field.place == FieldPlace::FromEnd && !endPart) return true;
    const std::size_t at = FieldOffset(field, n, a, len);
    if constexpr (field.kind == FieldKind::Number) {
      put(at, player.*field.number);
    } else if constexpr (field.kind == FieldKind::Year) {
      if (len > at + 1) {
        const auto year = EncodeBirthYearToBytes(player.*field.number);
        put(at, year[0]);
        put(at + 1, year[1]);
      }
    } else if constexpr (field.kind == FieldKind::Code) {
      if (const auto code = field.table()->Search(player.*field.text)) put(at, *code);
    } else if constexpr (field.kind == FieldKind::Name) {
      // The stored length is the field in front of the name.
      const std::size_t lengthAt = FieldOffset(detail::kPlayerFields[i - 1], n, a, len);
      WriteName(out, player.*field.text, lengthAt, at, FieldWidth(field, n, a),
                field.id == FieldId::SurName
                    ? "Warning: New surname length (%d) differs from original (%d). This may "
                      "cause issues."
                    : "Warning: New full name length (%d) differs from original (%d). This may "
                      "cause issues.");
    }
    // The key and the stored lengths stay as they are.
    return true;
  });
  return out;
}

namespace detail {

Status CheckNewRecord(const Player& player, std::span<const std::uint8_t> record) {
  if (record.size() != player.RawData.size()) {
    return Errorf(msg::LengthDiffers, {static_cast<std::int64_t>(record.size()),
                                       static_cast<std::int64_t>(player.RawData.size())});
  }
  // A marker anywhere but at the start would cut the record in two on the next load.
  for (std::size_t i = 1; i + 3 <= record.size(); ++i) {
    if (layout::IsMarkerAt(record, i)) {
      return Errorf(
          msg::NothingSaved,
          {Errorf(msg::MarkerInRecord, {std::string_view(player.Begin), std::string_view(player.Id),
                                        static_cast<std::int64_t>(i)})});
    }
  }
  return std::nullopt;
}

}  // namespace detail

namespace detail {

namespace {

// `why` is OutsideRecord or NotInRecord.
Error OutsideRecordError(const Player& player, std::string_view field, const MessageFormat& why) {
  return Errorf(
      msg::NothingSaved,
      {Errorf(why, {Term{field}, std::string_view(player.Begin), std::string_view(player.Id),
                    static_cast<std::int64_t>(player.RawData.size())})});
}

// Whether `player` holds another value than `stored` in `field`, one the encoder would write.
bool Edited(const PlayerField& field, const Player& player, const Player& stored) {
  if (field.number != nullptr) return player.*field.number != stored.*field.number;
  const std::string& text = player.*field.text;
  const CodeTable* table = field.table();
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

std::vector<NamePlace> NamePlaces(const Player& player, std::size_t n, std::size_t a) {
  std::vector<NamePlace> places;
  for (const PlayerField& field : AllPlayerFields()) {
    if (field.kind != FieldKind::Name) continue;
    places.push_back({field.name, player.*field.text,
                      FieldOffset(field, n, a, player.RawData.size()), FieldWidth(field, n, a)});
  }
  return places;
}

// The first-part field that lies furthest into the record, and the end-part field that lies
// nearest its start.
constexpr std::size_t kLastOfFirstPart = [] {
  std::size_t last = 0;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (detail::kPlayerFields[i].place != FieldPlace::FromEnd) last = i;
  }
  return last;
}();
constexpr std::size_t kFirstOfEndPart = [] {
  std::size_t first = kFieldCount;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const PlayerField& f = detail::kPlayerFields[i];
    if (f.place == FieldPlace::FromEnd &&
        (first == kFieldCount || f.offset > detail::kPlayerFields[first].offset)) {
      first = i;
    }
  }
  return first;
}();

// Whether every first-part field ends before the end part starts.
bool PartsApart(std::size_t n, std::size_t a, std::size_t len) {
  const PlayerField& last = detail::kPlayerFields[kLastOfFirstPart];
  const PlayerField& first = detail::kPlayerFields[kFirstOfEndPart];
  return FieldOffset(last, n, a, len) + FieldWidth(last, n, a) <= FieldOffset(first, n, a, len);
}

// Refuses an edited name longer than its stored length, giving the maximum.
Status CheckNameLengths(const Player& player, std::size_t n, std::size_t a) {
  for (const NamePlace& name : NamePlaces(player, n, a)) {
    const std::size_t characters = DecodeUtf8(name.text).size();
    if (characters <= name.length || name.Unchanged(player)) continue;
    return Errorf(
        msg::NothingSaved,
        {Errorf(msg::NameTooLong,
                {Term{name.field}, std::string_view(name.text), std::string_view(player.Begin),
                 std::string_view(player.Id), static_cast<std::int64_t>(characters),
                 static_cast<std::int64_t>(name.length)})});
  }
  return std::nullopt;
}

}  // namespace

Status CheckEditFits(const Player& player) {
  const std::size_t len = player.RawData.size();
  const std::size_t n = static_cast<std::uint8_t>(player.SurNameDigits);
  const std::size_t a = static_cast<std::uint8_t>(player.FullNameDigits);
  const bool endPart = len >= layout::kEndPartMinLength;
  // Most records hold their whole first part, names included, before the ratings at their
  // end: then every field has its place and only a name's length can be refused.
  if (endPart && PartsApart(n, a, len)) return CheckNameLengths(player, n, a);
  const Player stored = parsePlayerData(player.RawData);
  for (const PlayerField& field : AllPlayerFields()) {
    if (field.place == FieldPlace::FromEnd) {
      if (endPart) continue;
    } else if (field.kind != FieldKind::Number && field.kind != FieldKind::Year &&
               field.kind != FieldKind::Code) {
      continue;  // the key, the stored lengths and the names are checked apart
    } else if (RecordHolds(field, n, a, len)) {
      continue;
    }
    if (Edited(field, player, stored)) {
      return OutsideRecordError(player, field.name, msg::OutsideRecord);
    }
  }
  // An edited name of the stored length is written over its stored bytes, which must lie in
  // the record and before the ratings at its end.
  std::size_t limit = len;
  if (endPart) {
    for (const PlayerField& field : AllPlayerFields()) {
      if (field.place == FieldPlace::FromEnd)
        limit = std::min(limit, FieldOffset(field, n, a, len));
    }
  }
  for (const NamePlace& name : NamePlaces(player, n, a)) {
    if (name.from + name.length <= limit || name.text.empty() || name.Unchanged(player)) continue;
    if (DecodeUtf8(name.text).size() > name.length) continue;  // refused below
    return OutsideRecordError(player, name.field, msg::NotInRecord);
  }
  return CheckNameLengths(player, n, a);
}

namespace {

// Per code field, whether each code byte comes back from its decoded name.
using CodeRoundTrips = std::array<std::array<bool, 256>, kFieldCount>;
const CodeRoundTrips& RoundTrips() {
  static const CodeRoundTrips trips = [] {
    CodeRoundTrips out{};
    for (const PlayerField& field : AllPlayerFields()) {
      if (field.kind != FieldKind::Code) continue;
      const CodeTable& table = *field.table();
      for (std::size_t code = 0; code < 256; ++code) {
        const std::string* name = table.Lookup(static_cast<std::uint8_t>(code));
        const auto back = table.Search(name != nullptr ? std::string_view(*name)
                                                       : std::string_view(models::kUnknownCode));
        out[static_cast<std::size_t>(field.id)][code] = !back || *back == code;
      }
    }
    return out;
  }();
  return trips;
}

}  // namespace

namespace {

// Whether every code byte of a record laid out with names of `n` and `a` bytes comes back from
// its name.
bool CodesComeBack(std::span<const std::uint8_t> record, std::size_t n, std::size_t a) {
  const CodeRoundTrips& trips = RoundTrips();
  const std::size_t len = record.size();
  return ForEachFieldStatic([&](auto i) {
    constexpr const PlayerField& field = kPlayerFields[i];
    if constexpr (field.kind == FieldKind::Code) {
      return trips[i][record[FieldOffset(field, n, a, len)]];
    } else {
      return true;
    }
  });
}

}  // namespace

bool NumbersWriteInPlace(std::span<const std::uint8_t> record) {
  const auto names = WholeRecordNames(record);
  return names && PartsApart(names->first, names->second, record.size()) &&
         CodesComeBack(record, names->first, names->second);
}

bool ReencodesToItself(std::span<const std::uint8_t> record) {
  const auto names = WholeRecordNames(record);
  if (names && PartsApart(names->first, names->second, record.size())) {
    return CodesComeBack(record, names->first, names->second);
  }
  const Bytes encoded = CreatePlayerBytes(parsePlayerData(models::RawBytes(record)));
  return std::equal(encoded.begin(), encoded.end(), record.begin(), record.end());
}

Error ChangedOnDiskError(const Player& player) {
  return Errorf(msg::PlayerChangedOnDisk,
                {std::string_view(player.Begin), std::string_view(player.Id)});
}

}  // namespace detail

}  // namespace golvara::format
