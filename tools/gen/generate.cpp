// Whole databases: which records are awkward and how, the order they are laid out in, and the
// players a reader must find in the result.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "gen/generator.h"
#include "gen/generator_detail.h"

namespace testgen {

namespace {

using detail::Encode;
using detail::FreeBytes;
using detail::MakeCodesUnknown;
using detail::MakeSurname;
using detail::OneLetter;
using detail::Pad;
using detail::RandomFirstName;
using detail::RandomSpec;
using detail::U8;
using models::Bytes;

bool SameMarkers(const std::vector<std::size_t>& found, std::initializer_list<std::size_t> want) {
  return std::equal(found.begin(), found.end(), want.begin(), want.end());
}

enum class Kind {
  kNormal,
  kUnknownCodes,
  kBorderline50,
  kPaddedName,
  kOverlapping,
  kDuplicateId,
  kMarkerInside,
};

Feature FeatureOf(Kind kind) {
  switch (kind) {
    case Kind::kUnknownCodes:
      return Feature::kUnknownCodes;
    case Kind::kBorderline50:
      return Feature::kBorderline50;
    case Kind::kPaddedName:
      return Feature::kPaddedName;
    case Kind::kOverlapping:
      return Feature::kOverlapping;
    case Kind::kDuplicateId:
      return Feature::kDuplicateId;
    case Kind::kMarkerInside:
      return Feature::kMarkerInside;
    case Kind::kNormal:
      break;
  }
  throw std::logic_error("a normal record is no feature");
}

struct Emitted {
  std::size_t offset;
  bool alternate;
  std::array<std::uint8_t, 2> id;
};

class Builder final {
 public:
  explicit Builder(const Options& o) : opt_(o), rng_(o.seed) {
    idBase_ = rng_.Next() & 0xFFFF;
    idStep_ = (rng_.Next() | 1) & 0xFFFF;
  }

  Database Run() {
    const std::size_t n = opt_.players;
    db_.bytes.assign(kHeader.begin(), kHeader.end());
    const Bytes preamble = FreeBytes(rng_, rng_.Between(16, 64));
    Append(preamble, {});

    std::vector<Kind> kinds(n, Kind::kNormal);
    const std::size_t count = std::clamp<std::size_t>(n / 50, 2, 6);
    auto assign = [&](bool on, Kind kind) {
      if (!on || n == 0) return;
      for (std::size_t k = 0; k < count; ++k) {
        for (int attempt = 0; attempt < 32; ++attempt) {
          const std::size_t i = rng_.Between(0, n - 1);
          if (kinds[i] != Kind::kNormal || (kind == Kind::kDuplicateId && i == 0)) continue;
          kinds[i] = kind;
          break;
        }
      }
    };
    assign(opt_.unknownCodes, Kind::kUnknownCodes);
    assign(opt_.borderlineSizes, Kind::kBorderline50);
    assign(opt_.paddedNames, Kind::kPaddedName);
    assign(opt_.overlappingShortRecords, Kind::kOverlapping);
    assign(opt_.duplicateIds, Kind::kDuplicateId);
    assign(opt_.markerInsideRecord, Kind::kMarkerInside);

    // Candidates that hold no player, placed before record i (i == n: after the last).
    std::vector<std::vector<Feature>> extras(n + 1);
    auto scatter = [&](bool on, Feature f) {
      if (!on) return;
      for (std::size_t k = 0; k < count; ++k) extras[rng_.Between(0, n)].push_back(f);
    };
    scatter(opt_.zeroFullNameLength, Feature::kZeroFullName);
    scatter(opt_.borderlineSizes, Feature::kBorderline49);

    for (std::size_t i = 0; i <= n; ++i) {
      for (Feature f : extras[i]) EmitExtra(f);
      if (i == n) break;
      if (rng_.Percent(3)) EmitExtra(Feature::kJunk);
      EmitRecord(kinds[i]);
    }

    const auto found = FindMarkers(db_.bytes);
    if (found != db_.markerOffsets) throw std::logic_error("generator laid out a stray marker");
    if (opt_.computeExpected) db_.expected = ExpectedPlayers(db_.bytes, db_.markerOffsets);
    return std::move(db_);
  }

 private:
  std::array<std::uint8_t, 2> NextId() {
    if (firstIdsUsed_ < opt_.firstIds.size()) return opt_.firstIds[firstIdsUsed_++];
    for (;;) {
      const std::uint64_t v = (idBase_ + idCounter_++ * idStep_) & 0xFFFF;
      const std::array<std::uint8_t, 2> id{U8(v >> 8), U8(v)};
      if (std::find(opt_.firstIds.begin(), opt_.firstIds.end(), id) == opt_.firstIds.end()) {
        return id;
      }
    }
  }

  bool NextAlternate() { return opt_.alternateMarkers && rng_.Percent(10); }

  // Appends `bytes`, whose markers stand at `markers` (offsets within `bytes`).
  std::size_t Append(const Bytes& bytes, std::initializer_list<std::size_t> markers) {
    const std::size_t at = db_.bytes.size();
    db_.bytes.insert(db_.bytes.end(), bytes.begin(), bytes.end());
    for (std::size_t m : markers) db_.markerOffsets.push_back(at + m);
    return at;
  }

  // Builds the record that `make` draws until it holds no marker but its own.
  template <typename Make>
  Bytes Clean(Make make) {
    for (int attempt = 0; attempt < 10000; ++attempt) {
      Bytes b = BuildRecord(make());
      if (SameMarkers(FindMarkers(b), {0})) return b;
    }
    throw std::logic_error("generator could not avoid a marker");
  }

  void EmitExtra(Feature f) {
    const auto id = NextId();
    const bool alt = NextAlternate();
    Bytes b;
    if (f == Feature::kJunk) {
      // A marker and an Id followed by noise, too short to be a player.
      const std::size_t length = rng_.Between(8, kMinRecordSize - 1);
      do {
        const auto& marker = alt ? kAlternateMarker : kStartMarker;
        b.assign(marker.begin(), marker.end());
        b.insert(b.end(), id.begin(), id.end());
        const Bytes noise = FreeBytes(rng_, length - b.size());
        b.insert(b.end(), noise.begin(), noise.end());
      } while (!SameMarkers(FindMarkers(b), {0}));
    } else if (f == Feature::kZeroFullName) {
      b = Clean([&] {
        RecordSpec s = RandomSpec(rng_, id, alt);
        s.fullName.clear();
        while (s.middle.size() < 3) s.middle.push_back(U8(rng_.Between(0x03, 0xBB)));
        return s;
      });
    } else {  // kBorderline49
      b = Clean([&] {
        RecordSpec s = RandomSpec(rng_, id, alt);
        s.surname = OneLetter(rng_);
        s.fullName = OneLetter(rng_);
        s.middle.clear();
        return s;
      });
    }
    const std::size_t at = Append(b, {0});
    db_.placements.push_back({f, at, b.size()});
  }

  void EmitRecord(Kind kind) {
    auto id = NextId();
    bool alt = NextAlternate();
    std::size_t inner = 0;
    std::size_t innerAt = 0;
    // With no plain record before it, a repeated Id has nothing to repeat.
    if (kind == Kind::kDuplicateId && records_.empty()) kind = Kind::kNormal;
    if (kind == Kind::kDuplicateId) {
      const Emitted& earlier = records_[rng_.Between(0, records_.size() - 1)];
      id = earlier.id;
      alt = earlier.alternate;
      inner = earlier.offset;
    }
    // Every fourth plain record gets names a spreadsheet would read as something else.
    const bool bait = opt_.sheetNames && kind == Kind::kNormal && plainRecords_++ % 4 == 0;
    const std::size_t baitIndex = bait ? baitsUsed_++ : 0;
    const Bytes b = kind == Kind::kMarkerInside ? MarkerInside(id, alt, innerAt) : Clean([&] {
      RecordSpec s = DrawRecord(kind, id, alt);
      if (bait) {
        const std::string_view name = detail::SheetBaitName(baitIndex);
        s.surname = Encode(name);
        // Alternately the bait alone and after a first name, so both name columns carry it.
        s.fullName = baitIndex % 2 == 0 ? Encode(name) : Encode("Luca " + std::string(name));
      }
      return s;
    });
    const std::size_t at = kind == Kind::kMarkerInside ? Append(b, {0, innerAt}) : Append(b, {0});
    if (kind == Kind::kNormal) records_.push_back({at, alt, id});
    if (kind == Kind::kMarkerInside) inner = at + innerAt;
    if (kind != Kind::kNormal) db_.placements.push_back({FeatureOf(kind), at, b.size(), inner});
  }

  // A random record made awkward as `kind` says; a repeated Id needs nothing more.
  RecordSpec DrawRecord(Kind kind, std::array<std::uint8_t, 2> id, bool alt) {
    if (kind == Kind::kOverlapping) return OverlappingSpec(id, alt);
    RecordSpec s = RandomSpec(rng_, id, alt);
    switch (kind) {
      case Kind::kUnknownCodes:
        MakeCodesUnknown(rng_, s);
        break;
      case Kind::kBorderline50:
        s.surname = OneLetter(rng_);
        s.fullName = OneLetter(rng_);
        s.fullName.push_back(0x00);  // "a"
        s.middle.clear();
        break;
      case Kind::kPaddedName:
        s.surname = Pad(rng_, s.surname);
        if (rng_.Percent(50)) s.fullName = Pad(rng_, s.fullName);
        break;
      default:
        break;
    }
    return s;
  }

  // 50..60 bytes with names long enough that the first part runs into the end part; every
  // other one so long that some first-part fields lie past the record's end.
  RecordSpec OverlappingSpec(std::array<std::uint8_t, 2> id, bool alt) {
    RecordSpec s = RandomSpec(rng_, id, alt);
    const std::size_t length = rng_.Between(kMinRecordSize, 60);
    s.length = length;
    std::string full(RandomFirstName(rng_));
    full += ' ';
    full += RandomFirstName(rng_);
    full += ' ';
    full += MakeSurname(rng_);
    Bytes fullName = Encode(full);
    // The full-name length byte sits at 8+n and must stay inside the record.
    if (s.surname.size() > 12) s.surname.resize(12);
    if (rng_.Percent(50)) {
      // The first part ends 1..17 bytes into the end part.
      const std::size_t total = length - 47 + rng_.Between(1, 17);
      s.surname.resize(std::min(s.surname.size(), total / 2));
      const std::size_t a = total - s.surname.size();
      fullName.resize(a, 0x00);  // cut, or filled up with "a"
    }
    s.fullName = std::move(fullName);
    return s;
  }

  // A record whose middle part holds a second record's first part; the reader splits it in
  // two at that marker. Every other inner candidate is kept (50+ bytes), the rest is 49.
  Bytes MarkerInside(std::array<std::uint8_t, 2> id, bool alt, std::size_t& innerAt) {
    const bool keepInner = markerInsideCount_++ % 2 == 0;
    const auto innerId = NextId();
    const bool innerAlt = rng_.Percent(50);
    for (int attempt = 0; attempt < 10000; ++attempt) {
      RecordSpec innerSpec = RandomSpec(rng_, innerId, innerAlt);
      if (keepInner) {
        innerSpec.middle.resize(std::min<std::size_t>(innerSpec.middle.size(), 20));
      } else {
        innerSpec.surname = OneLetter(rng_);
        innerSpec.fullName = OneLetter(rng_);
        innerSpec.middle.clear();
      }
      const Bytes innerBytes = BuildRecord(innerSpec);
      RecordSpec outer = RandomSpec(rng_, id, alt);
      const std::size_t firstPart = kFirstPartFixed + outer.surname.size() + outer.fullName.size();
      const std::size_t prefix =
          std::max<std::size_t>(kEndPartSize,
                                kMinRecordSize > firstPart ? kMinRecordSize - firstPart : 0) +
          rng_.Between(0, 20);
      outer.middle = FreeBytes(rng_, prefix);
      outer.middle.insert(outer.middle.end(), innerBytes.begin(),
                          innerBytes.end() - static_cast<std::ptrdiff_t>(kEndPartSize));
      Bytes b = BuildRecord(outer);
      innerAt = firstPart + prefix;
      if (SameMarkers(FindMarkers(b), {0, innerAt})) return b;
    }
    throw std::logic_error("generator could not avoid a marker");
  }

  const Options& opt_;
  Rng rng_;
  Database db_;
  std::vector<Emitted> records_;
  std::uint64_t idBase_ = 0;
  std::uint64_t idStep_ = 1;
  std::uint64_t idCounter_ = 0;
  std::size_t firstIdsUsed_ = 0;
  std::size_t plainRecords_ = 0;
  std::size_t baitsUsed_ = 0;
  std::uint64_t markerInsideCount_ = 0;
};

}  // namespace

Options Options::Awkward(std::uint64_t seed, std::size_t players) {
  Options o;
  o.seed = seed;
  o.players = players;
  o.unknownCodes = o.zeroFullNameLength = o.borderlineSizes = o.paddedNames =
      o.overlappingShortRecords = o.duplicateIds = o.markerInsideRecord = true;
  return o;
}

Database Generate(const Options& options) {
  return Builder(options).Run();
}

}  // namespace testgen
