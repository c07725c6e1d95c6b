#include "ui/table/name_order.h"

#include <QCollatorSortKey>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "ui/table/sort_memory.h"

namespace ui {

namespace {

#if defined(Q_OS_WIN)
// Windows' own collation (CompareStringEx) does not weigh every character on its own as the
// short keys take for granted: it skips hyphens and apostrophes at the first level, for one.
// There every name is ordered by the collator.
constexpr bool kShortKeys = false;
// Qt's sort keys on Windows hold LCMapString's bytes as UTF-16 text and do not compare as the
// collator does, so there the names themselves are kept and compared by the collator.
using NameKey = QString;
NameKey MakeNameKey(const QCollator&, const QString& name) {
  return name;
}
int CompareNameKeys(const QCollator& collator, const NameKey& a, const NameKey& b) {
  return collator.compare(a, b);
}
#else
constexpr bool kShortKeys = true;
using NameKey = QCollatorSortKey;
NameKey MakeNameKey(const QCollator& collator, const QString& name) {
  return collator.sortKey(name);
}
int CompareNameKeys(const QCollator&, const NameKey& a, const NameKey& b) {
  return a.compare(b);
}
#endif

// Characters below this are ranked by the table; the others take the sort-key path.
constexpr char32_t kTableEnd = 0x250;
constexpr std::uint8_t kNoRank = 0xFF;
// How many characters of a name the short key holds, and how many of its accented characters
// it tells.
constexpr std::size_t kKeyLength = 22;
constexpr std::size_t kKeyAccents = 2;

// The characters every ranked character reduces to: a few separators, digits and letters.
constexpr std::u32string_view kBases = U" '-.,0123456789abcdefghijklmnopqrstuvwxyz";

// The base a character reduces to at the primary level: the lower-case letter of a letter, or
// of a letter with accents (its canonical decomposition: that letter and non-spacing marks);
// a base itself; 0 for anything else. A letter with one accent sorts as its letter plus the
// accent's weight at the second level, which the accent ranks below stand for.
char32_t BaseOf(char32_t c) {
  const QChar q(static_cast<char16_t>(c));
  if (c < 0x80 && q.isLetter()) return q.toLower().unicode();
  if (kBases.find(c) != std::u32string_view::npos) return c;
  if (q.decompositionTag() != QChar::Canonical) return 0;
  const QString parts = q.decomposition();
  if (parts.size() != 2 || parts[0].unicode() >= 0x80 || !parts[0].isLetter() ||
      parts[1].category() != QChar::Mark_NonSpacing) {
    return 0;
  }
  return parts[0].toLower().unicode();
}

struct CharRanks {
  // The primary rank of every character below kTableEnd, kNoRank where the short key cannot
  // place it.
  std::array<std::uint8_t, kTableEnd> primary{};
  // Among the characters of one primary rank, the rank of the character's accent: 0 for the
  // plain letter (and its other case), then the accented forms as the collator orders them.
  std::array<std::uint8_t, kTableEnd> accent{};
};

QString Single(char32_t c) {
  return QString(QChar(static_cast<char16_t>(c)));
}

// Ranks `chars` by the collator, equal ones sharing a rank, from `first` on.
template <typename Store>
void RankByCollator(std::u32string chars, const QCollator& collator, std::uint8_t first,
                    Store store) {
  std::stable_sort(chars.begin(), chars.end(), [&collator](char32_t a, char32_t b) {
    return collator.compare(Single(a), Single(b)) < 0;
  });
  std::uint8_t rank = first;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (i > 0 && collator.compare(Single(chars[i - 1]), Single(chars[i])) != 0) ++rank;
    store(chars[i], rank);
  }
}

// The ranks of the characters below kTableEnd, worked out from the collator: the bases by
// primary rank, and the forms of each base by accent.
CharRanks RankCharacters(const QCollator& collator) {
  std::array<std::uint8_t, 128> baseRank{};
  RankByCollator(std::u32string(kBases), collator, 1,
                 [&baseRank](char32_t c, std::uint8_t rank) { baseRank[c] = rank; });
  CharRanks ranks;
  std::array<std::u32string, 128> forms;
  for (char32_t c = 0; c < kTableEnd; ++c) {
    const char32_t base = BaseOf(c);
    ranks.primary[c] = base == 0 ? kNoRank : baseRank[base];
    if (base != 0) forms[base].push_back(c);
  }
  for (const std::u32string& sameBase : forms) {
    RankByCollator(sameBase, collator, 0,
                   [&ranks](char32_t c, std::uint8_t rank) { ranks.accent[c] = rank; });
  }
  return ranks;
}

// The next code point of `text` from `at`, U+FFFD for a malformed sequence.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  const std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (extra == 0 || at + extra > text.size()) return 0xFFFD;
  char32_t c = lead & (0x3Fu >> extra);
  for (std::size_t i = 0; i < extra; ++i) {
    const auto next = static_cast<unsigned char>(text[at++]);
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    c = c << 6 | (next & 0x3Fu);
  }
  return c;
}

// The short key of a name: the primary ranks of its first characters, then whether it goes on
// past them, then where its accented characters stand. Compared byte by byte, two keys that
// differ order their names as the collator does; equal keys of names that neither go on past
// the key nor hold more accented characters than it tells are names the collator finds equal.
struct ShortKey {
  // kKeyLength primary ranks (0 after the end of the name), the truncation mark (1 when the
  // name goes on past them), then, for a name that ends within the key, its first
  // kKeyAccents characters with an accent, each as 255 minus its place and its accent rank
  // (0, 0 after the last), and 1 when more follow.
  static constexpr std::size_t kTruncated = kKeyLength;
  static constexpr std::size_t kAccents = kTruncated + 1;
  static constexpr std::size_t kMore = kAccents + 2 * kKeyAccents;
  static constexpr std::size_t kSize = kMore + 1;
  std::array<std::uint8_t, kSize> bytes{};
  std::uint32_t position = 0;
  // Whether names of equal keys may still differ, so that their order needs the names.
  bool Inexact() const { return bytes[kTruncated] != 0 || bytes[kMore] != 0; }
};
static_assert(sizeof(ShortKey) == 32, "a key and its position fill half a cache line");

// The short key of `text`, or nothing when a character in its reach has no rank.
std::optional<ShortKey> MakeShortKey(std::string_view text, std::uint32_t position,
                                     const CharRanks& ranks) {
  ShortKey key;
  key.position = position;
  std::size_t at = 0;
  std::size_t accents = 0;
  for (std::size_t i = 0; at < text.size(); ++i) {
    if (i == kKeyLength) {
      // The primary ranks past the key decide first: the accents are left to the names.
      key.bytes[ShortKey::kTruncated] = 1;
      std::fill_n(key.bytes.begin() + ShortKey::kAccents, ShortKey::kSize - ShortKey::kAccents,
                  std::uint8_t{0});
      break;
    }
    const char32_t c = NextCodePoint(text, at);
    const std::uint8_t rank = c < kTableEnd ? ranks.primary[c] : kNoRank;
    if (rank == kNoRank) return std::nullopt;
    key.bytes[i] = rank;
    if (const std::uint8_t accent = ranks.accent[c]; accent != 0) {
      // An accent at an earlier place weighs more: a plain letter there sorts before it.
      if (accents == kKeyAccents) {
        key.bytes[ShortKey::kMore] = 1;
      } else {
        key.bytes[ShortKey::kAccents + 2 * accents] = static_cast<std::uint8_t>(255 - i);
        key.bytes[ShortKey::kAccents + 2 * accents + 1] = accent;
        ++accents;
      }
    }
  }
  return key;
}

// The whole collation key of `text` for names the short keys cannot tell apart: the primary
// ranks of every character, a 0, then their accent ranks; nothing when a character has no
// rank. Names differ at the primary level first (a name that is a primary prefix of another
// coming first); names equal there have as many characters and differ, if at all, by their
// accents, compared character by character (a plain letter before its accented forms).
std::optional<std::string> WholeKey(std::string_view text, const CharRanks& ranks) {
  std::string primary;
  std::string accents;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = NextCodePoint(text, at);
    if (c >= kTableEnd || ranks.primary[c] == kNoRank) return std::nullopt;
    primary.push_back(static_cast<char>(ranks.primary[c]));
    accents.push_back(static_cast<char>(ranks.accent[c]));
  }
  primary.push_back('\0');
  return primary + accents;
}

// Compares short keys from byte `depth` on (the bytes before it being equal).
int CompareShort(const ShortKey& a, const ShortKey& b, std::size_t depth = 0) {
  return std::memcmp(a.bytes.data() + depth, b.bytes.data() + depth, ShortKey::kSize - depth);
}

// Where the keys of [first, last), which share their bytes before `depth`, first differ:
// the length of the prefix they all share, kSize when they are equal.
std::size_t CommonPrefix(const ShortKey* first, const ShortKey* last, std::size_t depth) {
  std::size_t shared = ShortKey::kSize;
  const std::uint8_t* a = first->bytes.data();
  for (const ShortKey* k = first + 1; k != last && shared > depth; ++k) {
    const std::uint8_t* b = k->bytes.data();
    std::size_t i = depth;
    // Eight bytes at a time; the first differing byte of a little-endian word is its lowest.
    if constexpr (std::endian::native == std::endian::little) {
      for (; i + 8 <= shared; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) {
          i += static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
          break;
        }
      }
    }
    while (i < shared && a[i] == b[i]) ++i;
    shared = i;
  }
  return shared;
}

// The short keys of a list, in memory of their own (see MappedAllocator).
class KeyBuffer final {
 public:
  explicit KeyBuffer(std::size_t count)
      : count_(count), keys_(MappedAllocator<ShortKey>().allocate(count)) {}
  KeyBuffer(const KeyBuffer&) = delete;
  KeyBuffer& operator=(const KeyBuffer&) = delete;
  ~KeyBuffer() { MappedAllocator<ShortKey>().deallocate(keys_, count_); }
  ShortKey* data() { return keys_; }

 private:
  std::size_t count_;
  ShortKey* keys_;
};

// Sorts short keys, equal ones by position: a radix sort on their bytes, most significant
// first and in place (American flag sort), each bucket in the order the sort goes, down to
// buckets small enough for a comparison sort. Every pass is linear and buckets soon fit in the
// cache, where a comparison sort of millions of keys waits on memory at every level.
class KeySorter final {
 public:
  explicit KeySorter(bool ascending) : ascending_(ascending) {}

  // Splits [first, last), whose keys share their bytes before `depth`, by the first byte
  // where they differ, and returns the buckets in the sort's order, each with the bytes its
  // keys share. A range too small to split, or of equal keys, comes back whole.
  struct Bucket {
    ShortKey* first;
    ShortKey* last;
    std::size_t depth;
  };
  std::vector<Bucket> Split(ShortKey* first, ShortKey* last, std::size_t depth) const {
    std::vector<Bucket> buckets;
    const auto n = static_cast<std::size_t>(last - first);
    if (n <= kComparisonSort || depth == ShortKey::kSize) {
      buckets.push_back({first, last, depth});
      return buckets;
    }
    std::array<std::size_t, 256> counts{};
    for (const ShortKey* k = first; k != last; ++k) ++counts[k->bytes[depth]];
    if (counts[first->bytes[depth]] == n) {
      // Long common prefixes (the same first name, the same name many times): every byte the
      // keys share is passed over in one pass, without moving them.
      depth = CommonPrefix(first, last, depth + 1);
      if (depth == ShortKey::kSize) {
        buckets.push_back({first, last, depth});
        return buckets;
      }
      counts.fill(0);
      for (const ShortKey* k = first; k != last; ++k) ++counts[k->bytes[depth]];
    }
    std::array<ShortKey*, 256> next{};
    std::array<ShortKey*, 256> end{};
    const std::size_t at = depth;
    Distribute(first, counts, next, end, [at](const ShortKey& k) { return k.bytes[at]; });
    AppendBuckets(first, counts, depth + 1, buckets);
    return buckets;
  }

  // Splits the keys of [first, last) by their first two bytes, of which `counts` tells how
  // many keys hold each pair: the first split of a whole list, whose pairs are counted as
  // its keys are made, in one pass fewer and with buckets small enough for the cache sooner.
  std::vector<Bucket> SplitByTwoBytes(ShortKey* first, std::span<const std::size_t> counts) const {
    std::vector<ShortKey*> next(counts.size());
    std::vector<ShortKey*> end(counts.size());
    Distribute(first, counts, next, end,
               [](const ShortKey& k) { return std::size_t{k.bytes[0]} << 8 | k.bytes[1]; });
    std::vector<Bucket> buckets;
    AppendBuckets(first, counts, 2, buckets);
    return buckets;
  }

  // Sorts [first, last), whose keys share their bytes before `depth`.
  void Sort(ShortKey* first, ShortKey* last, std::size_t depth) const {
    const auto n = static_cast<std::size_t>(last - first);
    if (n < 2) return;
    if (n <= kComparisonSort || depth == ShortKey::kSize) {
      std::sort(first, last, [this, depth](const ShortKey& a, const ShortKey& b) {
        const int c = CompareShort(a, b, depth);
        if (c != 0) return ascending_ ? c < 0 : c > 0;
        return a.position < b.position;
      });
      return;
    }
    for (const Bucket& bucket : Split(first, last, depth)) {
      Sort(bucket.first, bucket.last, bucket.depth);
    }
  }

 private:
  // The digit, of `values`, whose bucket comes i-th in the sort's order.
  std::size_t Digit(std::size_t i, std::size_t values) const {
    return ascending_ ? i : values - 1 - i;
  }

  // Moves the keys from `first` on into the buckets of their `digitOf`, `counts[d]` keys for
  // each digit d, in the sort's order; `next` and `end` are room for a place per digit. Each
  // key is swapped straight into its bucket's next free place.
  template <typename DigitOf>
  void Distribute(ShortKey* first, std::span<const std::size_t> counts, std::span<ShortKey*> next,
                  std::span<ShortKey*> end, const DigitOf& digitOf) const {
    ShortKey* at = first;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      const std::size_t d = Digit(i, counts.size());
      next[d] = at;
      at += counts[d];
      end[d] = at;
    }
    for (std::size_t i = 0; i < counts.size(); ++i) {
      const std::size_t d = Digit(i, counts.size());
      while (next[d] != end[d]) {
        ShortKey key = *next[d];
        std::size_t to = digitOf(key);
        while (to != d) {
          std::swap(key, *next[to]++);
          to = digitOf(key);
        }
        *next[d]++ = key;
      }
    }
  }

  // Appends the buckets Distribute made from `first` on, those that hold keys, each to be
  // sorted from `depth`.
  void AppendBuckets(ShortKey* first, std::span<const std::size_t> counts, std::size_t depth,
                     std::vector<Bucket>& buckets) const {
    for (std::size_t i = 0; i < counts.size(); ++i) {
      const std::size_t d = Digit(i, counts.size());
      if (counts[d] != 0) buckets.push_back({first, first + counts[d], depth});
      first += counts[d];
    }
  }

  // Below this many keys a bucket is sorted by comparison: a pass over 256 counts costs more.
  static constexpr std::size_t kComparisonSort = 128;
  bool ascending_;
};

class Orderer {
 public:
  Orderer(const std::function<std::string_view(std::size_t)>& name, const QCollator& collator,
          const CharRanks& ranks, bool ascending)
      : name_(name), collator_(collator), ranks_(ranks), ascending_(ascending) {}

  // True when `a` goes before `b`; -1/0/1 `c` already compares them in ascending order.
  bool Before(int c, std::uint32_t a, std::uint32_t b) const {
    if (c != 0) return ascending_ ? c < 0 : c > 0;
    return a < b;
  }
  // The sort key of the name at `position`, made once per distinct name.
  const NameKey& Key(std::uint32_t position) {
    const std::string_view text = name_(position);
    auto found = keys_.find(text);
    if (found == keys_.end()) {
      found = keys_.emplace(text, MakeNameKey(collator_, QString::fromUtf8(text))).first;
    }
    return found->second;
  }
  bool KeyBefore(std::uint32_t a, std::uint32_t b) {
    return Before(CompareNameKeys(collator_, Key(a), Key(b)), a, b);
  }

  // The positions of `sorted`, where each run of equal short keys that may still hold names
  // in another order is ordered by the names themselves.
  void OrderTies(const ShortKey* sorted, std::size_t count, std::vector<std::uint32_t>& out) {
    out.reserve(count);
    for (std::size_t from = 0; from < count;) {
      std::size_t to = from + 1;
      while (to < count && CompareShort(sorted[from], sorted[to]) == 0) ++to;
      const std::size_t first = out.size();
      for (std::size_t i = from; i < to; ++i) out.push_back(sorted[i].position);
      if (to - from > 1 && sorted[from].Inexact()) OrderRun(first, out);
      from = to;
    }
  }

  // Orders the names of equal short keys at out[first...]: by their whole keys, or by the
  // collator's sort keys when a character has no rank.
  void OrderRun(std::size_t first, std::vector<std::uint32_t>& out) {
    const auto begin = out.begin() + static_cast<std::ptrdiff_t>(first);
    std::vector<std::pair<std::string, std::uint32_t>> whole;
    for (auto at = begin; at != out.end(); ++at) {
      auto key = WholeKey(name_(*at), ranks_);
      if (!key) break;
      whole.emplace_back(std::move(*key), *at);
    }
    if (whole.size() != out.size() - first) {
      std::sort(begin, out.end(),
                [this](std::uint32_t a, std::uint32_t b) { return KeyBefore(a, b); });
      return;
    }
    std::sort(whole.begin(), whole.end(), [this](const auto& a, const auto& b) {
      return Before(a.first.compare(b.first), a.second, b.second);
    });
    std::transform(whole.begin(), whole.end(), begin, [](const auto& a) { return a.second; });
  }

  // Puts the names without a short key into `order` where their sort keys belong.
  std::vector<std::uint32_t> Merge(const std::vector<std::uint32_t>& order,
                                   std::vector<std::uint32_t> others) {
    std::sort(others.begin(), others.end(),
              [this](std::uint32_t a, std::uint32_t b) { return KeyBefore(a, b); });
    std::vector<std::uint32_t> merged;
    merged.reserve(order.size() + others.size());
    auto next = order.begin();
    for (const std::uint32_t other : others) {
      const auto at = std::partition_point(
          next, order.end(), [this, other](std::uint32_t p) { return KeyBefore(p, other); });
      merged.insert(merged.end(), next, at);
      merged.push_back(other);
      next = at;
    }
    merged.insert(merged.end(), next, order.end());
    return merged;
  }

 private:
  const std::function<std::string_view(std::size_t)>& name_;
  const QCollator& collator_;
  const CharRanks& ranks_;
  bool ascending_;
  // Keyed by the names themselves, which outlive the sort.
  std::unordered_map<std::string_view, NameKey> keys_;
};

// How many threads a sort takes: up to four, one where the system tells of no more.
std::size_t SortingThreads() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

// Runs work(0) to work(threads - 1), each on a thread of its own but the first, which runs on
// the calling one, and returns when all are done.
template <typename Work>
void OnThreads(std::size_t threads, const Work& work) {
  std::vector<std::jthread> others;
  for (std::size_t t = 1; t < threads; ++t) others.emplace_back(work, t);
  work(0);
}

// The order of CollatedOrder, leaving its keys freed.
std::vector<std::uint32_t> KeyedOrder(std::size_t count,
                                      const std::function<std::string_view(std::size_t)>& name,
                                      const QCollator& collator, bool ascending) {
  const CharRanks ranks = kShortKeys ? RankCharacters(collator) : CharRanks{};
  Orderer orderer(name, collator, ranks, ascending);
  if (!kShortKeys) {
    std::vector<std::uint32_t> all(count);
    std::iota(all.begin(), all.end(), std::uint32_t{0});
    return orderer.Merge({}, std::move(all));
  }
  // A few threads share the work (they only read the names and the ranks): each keys its
  // share of the names into its part of the buffer, then they sort the buckets of the first
  // split between them.
  const std::size_t threads = SortingThreads();
  KeyBuffer buffer(count);
  ShortKey* const keys = buffer.data();
  constexpr std::size_t kPairs = std::size_t{1} << 16;
  struct Share {
    std::size_t from = 0;
    std::size_t to = 0;
    std::size_t keyed = 0;
    std::vector<std::uint32_t> others;
    // How many keys start with each pair of bytes.
    std::vector<std::size_t> pairs = std::vector<std::size_t>(kPairs);
  };
  std::vector<Share> shares(threads);
  for (std::size_t t = 0; t < threads; ++t) {
    shares[t].from = count * t / threads;
    shares[t].to = count * (t + 1) / threads;
  }
  const auto keyShare = [&](Share& share) {
    for (std::size_t i = share.from; i < share.to; ++i) {
      const auto position = static_cast<std::uint32_t>(i);
      if (auto key = MakeShortKey(name(i), position, ranks)) {
        keys[share.from + share.keyed++] = *key;
        ++share.pairs[std::size_t{key->bytes[0]} << 8 | key->bytes[1]];
      } else {
        share.others.push_back(position);
      }
    }
  };
  OnThreads(threads, [&](std::size_t t) { keyShare(shares[t]); });
  // Each share's keys follow the ones before, which most often take all their names' room.
  std::size_t keyed = shares[0].keyed;
  for (std::size_t t = 1; t < threads; ++t) {
    if (keyed != shares[t].from) {
      std::memmove(keys + keyed, keys + shares[t].from, shares[t].keyed * sizeof(ShortKey));
    }
    keyed += shares[t].keyed;
    for (std::size_t p = 0; p < kPairs; ++p) shares[0].pairs[p] += shares[t].pairs[p];
  }

  const KeySorter sorter(ascending);
  const std::vector<KeySorter::Bucket> buckets = sorter.SplitByTwoBytes(keys, shares[0].pairs);
  std::atomic<std::size_t> nextBucket{0};
  OnThreads(threads, [&](std::size_t) {
    for (std::size_t b; (b = nextBucket.fetch_add(1)) < buckets.size();) {
      sorter.Sort(buckets[b].first, buckets[b].last, buckets[b].depth);
    }
  });

  std::vector<std::uint32_t> order;
  orderer.OrderTies(keys, keyed, order);
  std::vector<std::uint32_t> others;
  for (const Share& share : shares) {
    others.insert(others.end(), share.others.begin(), share.others.end());
  }
  if (others.empty()) return order;
  return orderer.Merge(order, std::move(others));
}

// Hands the pages of the sort's keys, freed by now, back to the system. glibc keeps freed
// memory below its dynamic thresholds (32 MB and more) in its heaps and in the sorting
// thread's arena, where a million players' keys would stay resident as long as the editor runs.
void ReleaseFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

std::vector<std::uint32_t> CollatedOrder(std::size_t count,
                                         const std::function<std::string_view(std::size_t)>& name,
                                         const QCollator& collator, bool ascending) {
  std::vector<std::uint32_t> order = KeyedOrder(count, name, collator, ascending);
  ReleaseFreedMemory();
  return order;
}

}  // namespace ui
