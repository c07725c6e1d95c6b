#include "ui/table/name_order.h"

#include <QCollatorSortKey>
#include <QString>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#endif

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
// How many characters of a name the short key holds; a key and its flag take 32 bytes.
constexpr std::size_t kKeyLength = 26;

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

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z')) return false;
  }
  return true;
}

struct ShortKey {
  std::array<std::uint8_t, kKeyLength> ranks{};  // 0 after the end of the name
  std::uint8_t truncated = 0;                    // the name goes on past the key
  std::uint8_t unused = 0;
  std::uint32_t position = 0;
};

// Memory for the short keys of a large list straight from the system, and handed back to it
// when the sort ends. From the allocator, tens of megabytes of keys made on the sorting
// threads would stay resident in their arenas' free tops after the sort, which trimming
// leaves alone.
template <typename T>
struct KeyAllocator {
  using value_type = T;
  static constexpr std::size_t kMapped = std::size_t{1} << 20;  // bytes
  KeyAllocator() = default;
  template <typename U>
  explicit KeyAllocator(const KeyAllocator<U>&) {}
  T* allocate(std::size_t n) {
#if defined(Q_OS_UNIX)
    if (n * sizeof(T) >= kMapped) {
      void* pages = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (pages == MAP_FAILED) throw std::bad_alloc();
      return static_cast<T*>(pages);
    }
#endif
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) {
#if defined(Q_OS_UNIX)
    if (n * sizeof(T) >= kMapped) {
      ::munmap(p, n * sizeof(T));
      return;
    }
#endif
    std::allocator<T>().deallocate(p, n);
  }
  friend bool operator==(const KeyAllocator&, const KeyAllocator&) {
    return true;
  }
};
using ShortKeys = std::vector<ShortKey, KeyAllocator<ShortKey>>;

// The short key of `text`, or nothing when a character in its reach has no rank.
std::optional<ShortKey> MakeShortKey(std::string_view text, std::uint32_t position,
                                     const CharRanks& ranks) {
  ShortKey key;
  key.position = position;
  std::size_t at = 0;
  for (std::size_t i = 0; at < text.size(); ++i) {
    if (i == kKeyLength) {
      key.truncated = 1;
      break;
    }
    const char32_t c = NextCodePoint(text, at);
    const std::uint8_t rank = c < kTableEnd ? ranks.primary[c] : kNoRank;
    if (rank == kNoRank) return std::nullopt;
    key.ranks[i] = rank;
  }
  return key;
}

// The accent ranks of every character of `text`, or nothing when one has no rank. Names
// equal at the primary level have as many characters and differ, if at all, by their accents,
// compared character by character (a plain letter before its accented forms).
std::optional<std::string> AccentKey(std::string_view text, const CharRanks& ranks) {
  std::string key;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = NextCodePoint(text, at);
    if (c >= kTableEnd || ranks.primary[c] == kNoRank) return std::nullopt;
    key.push_back(static_cast<char>(ranks.accent[c]));
  }
  return key;
}

// Compares short keys: when they differ, the names differ at the primary level in the same
// way (a name that is a primary prefix of another comes first).
int CompareShort(const ShortKey& a, const ShortKey& b) {
  const int c = std::memcmp(a.ranks.data(), b.ranks.data(), kKeyLength);
  return c != 0 ? c : a.truncated - b.truncated;
}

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
  // Whether the names of a run differ at most in the case of ASCII letters, which the
  // collator ignores as it does every difference of case.
  bool SameNames(const ShortKeys& sorted, std::size_t from, std::size_t to) const {
    const std::string_view first = name_(sorted[from].position);
    for (std::size_t i = from + 1; i < to; ++i) {
      if (!EqualIgnoringAsciiCase(name_(sorted[i].position), first)) return false;
    }
    return true;
  }
  bool KeyBefore(std::uint32_t a, std::uint32_t b) {
    return Before(CompareNameKeys(collator_, Key(a), Key(b)), a, b);
  }

  // Orders each run of equal short keys in `sorted` by the full sort keys.
  void OrderTies(ShortKeys& sorted, std::vector<std::uint32_t>& out) {
    out.reserve(sorted.size());
    for (std::size_t from = 0; from < sorted.size();) {
      std::size_t to = from + 1;
      while (to < sorted.size() && CompareShort(sorted[from], sorted[to]) == 0) ++to;
      const std::size_t first = out.size();
      for (std::size_t i = from; i < to; ++i) out.push_back(sorted[i].position);
      // Equal short keys are mostly the same name many times, or with other accents.
      if (to - from > 1 && !SameNames(sorted, from, to)) OrderRun(sorted, from, to, first, out);
      from = to;
    }
  }

  // Orders names of equal short keys, written to out[first...]: by their accents when the
  // whole names are equal at the primary level, else by the full sort keys.
  void OrderRun(const ShortKeys& sorted, std::size_t from, std::size_t to, std::size_t first,
                std::vector<std::uint32_t>& out) {
    const auto begin = out.begin() + static_cast<std::ptrdiff_t>(first);
    std::vector<std::pair<std::string, std::uint32_t>> accents;
    for (std::size_t i = from; i < to && sorted[i].truncated == 0; ++i) {
      auto key = AccentKey(name_(sorted[i].position), ranks_);
      if (!key) break;
      accents.emplace_back(std::move(*key), sorted[i].position);
    }
    if (accents.size() != to - from) {
      std::sort(begin, out.end(),
                [this](std::uint32_t a, std::uint32_t b) { return KeyBefore(a, b); });
      return;
    }
    std::sort(accents.begin(), accents.end(), [this](const auto& a, const auto& b) {
      return Before(a.first.compare(b.first), a.second, b.second);
    });
    std::transform(accents.begin(), accents.end(), begin, [](const auto& a) { return a.second; });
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
  const auto before = [&orderer](const ShortKey& a, const ShortKey& b) {
    return orderer.Before(CompareShort(a, b), a.position, b.position);
  };
  // Each half of the names is keyed and sorted on a thread of its own (they only read the
  // names and the ranks), then the halves are merged.
  struct Half {
    ShortKeys keyed;
    std::vector<std::uint32_t> others;
  };
  const auto keyHalf = [&](Half& half, std::size_t from, std::size_t to) {
    half.keyed.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
      const auto position = static_cast<std::uint32_t>(i);
      if (auto key = MakeShortKey(name(i), position, ranks)) {
        half.keyed.push_back(*key);
      } else {
        half.others.push_back(position);
      }
    }
    std::sort(half.keyed.begin(), half.keyed.end(), before);
  };
  std::array<Half, 2> halves;
  {
    std::jthread second(keyHalf, std::ref(halves[1]), count / 2, count);
    keyHalf(halves[0], 0, count / 2);
  }
  ShortKeys keyed(halves[0].keyed.size() + halves[1].keyed.size());
  std::merge(halves[0].keyed.begin(), halves[0].keyed.end(), halves[1].keyed.begin(),
             halves[1].keyed.end(), keyed.begin(), before);
  halves[0].keyed = {};
  halves[1].keyed = {};
  std::vector<std::uint32_t> others = std::move(halves[0].others);
  others.insert(others.end(), halves[1].others.begin(), halves[1].others.end());

  std::vector<std::uint32_t> order;
  orderer.OrderTies(keyed, order);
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
