// The document against its original: the untouched chosen file, read again from disk in pieces
// whenever it is needed, and which players differ from it. Nothing of the original is kept in
// memory but a bit per player and the file's size and last write, so that a change of the file
// after it was read is refused instead of giving wrong marks or original values.

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <queue>
#include <utility>

#include "document/document.h"

#include "document/messages.h"
#include "sys/files.h"

namespace golvara::document {

using models::Bytes;

namespace {

// The original is read this much at a time while it is compared as a whole, and at most this
// much in one read of a few records.
constexpr std::size_t kPieceSize = std::size_t{4} << 20;
// Records of a few-record read lying closer than this to each other come in one read.
constexpr std::uint64_t kNearEnough = std::uint64_t{64} << 10;

std::string BeginText(const RecordIndexEntry& e) {
  return e.alternate != 0 ? "BC0201" : "BC0200";
}

// Whether `original` is the same record as `current` by its key: its marker and Id.
bool SameKey(std::span<const std::uint8_t> current, std::span<const std::uint8_t> original) {
  const std::size_t key = std::min<std::size_t>(5, current.size());
  return original.size() == current.size() &&
         std::equal(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(key),
                    original.begin());
}

bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// A window onto a file read forward: asked for a range past the window, it reads a new one from
// that range's start on, keeping the bytes of the old window it still needs.
class ForwardReader final {
 public:
  explicit ForwardReader(const ReadableFile& file) : file_(file) {}

  // The bytes [start, start + length) of the file; if they are not in the window, the new
  // window reaches up to `windowEnd` (or the file's end). Nothing when the file ends before
  // them. A start is never below the previous one.
  Result<std::optional<std::span<const std::uint8_t>>> Get(std::uint64_t start, std::size_t length,
                                                           std::uint64_t windowEnd) {
    const std::uint64_t size = file_.Size();
    if (start > size || length > size - start)
      return std::optional<std::span<const std::uint8_t>>();
    if (start < from_ || start + length > from_ + used_) {
      if (auto err =
              Fill(start, std::max<std::uint64_t>(start + length, std::min(windowEnd, size))))
        return *err;
      if (length > used_) return std::optional<std::span<const std::uint8_t>>();
    }
    return std::optional<std::span<const std::uint8_t>>(
        std::span<const std::uint8_t>(buffer_.data() + (start - from_), length));
  }

  // Where the window ends in the file: how far the file has been read.
  std::uint64_t End() const { return from_ + used_; }

 private:
  Status Fill(std::uint64_t start, std::uint64_t end) {
    std::size_t kept = 0;
    if (start >= from_ && start < from_ + used_) {
      kept = static_cast<std::size_t>(from_ + used_ - start);
      std::memmove(buffer_.data(), buffer_.data() + (start - from_), kept);
    }
    const auto want = static_cast<std::size_t>(end - start);
    if (buffer_.size() < want) buffer_.resize(want);
    from_ = start;
    used_ = kept;
    const Result<std::size_t> got =
        file_.ReadAt(start + kept, std::span<std::uint8_t>(buffer_.data() + kept, want - kept));
    if (!got) return got.error();
    used_ += *got;
    return std::nullopt;
  }

  const ReadableFile& file_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t from_ = 0;
  std::size_t used_ = 0;
};

// The list positions in file order. The list is made of runs in file order (the start-marker
// records, then the alternate ones), which are merged as they go, so no order of the whole
// list is ever made.
class FileOrder final {
 public:
  explicit FileOrder(std::span<const RecordIndexEntry> entries) : entries_(entries) {
    std::size_t begin = 0;
    for (std::size_t i = 1; i <= entries.size(); ++i) {
      if (i == entries.size() || entries[i].Start() < entries[i - 1].Start()) {
        runEnds_.push_back(i);
        heads_.push({entries[begin].Start(), begin, runEnds_.size() - 1});
        begin = i;
      }
    }
  }

  // The next position, or nothing after the last.
  std::optional<std::size_t> Next() {
    if (heads_.empty()) return std::nullopt;
    const Head head = heads_.top();
    heads_.pop();
    const std::size_t next = head.position + 1;
    if (next < runEnds_[head.run]) heads_.push({entries_[next].Start(), next, head.run});
    return head.position;
  }

 private:
  struct Head {
    std::uint64_t start;
    std::size_t position;
    std::size_t run;
    bool operator>(const Head& other) const {
      return start != other.start ? start > other.start : position > other.position;
    }
  };
  std::span<const RecordIndexEntry> entries_;
  std::vector<std::size_t> runEnds_;
  std::priority_queue<Head, std::vector<Head>, std::greater<>> heads_;
};

}  // namespace

Status PlayerDatabase::VisitOriginals(
    std::span<const std::size_t> positions,
    const std::function<Status(std::size_t, std::optional<std::span<const std::uint8_t>>)>& visit)
    const {
  Result<ReadableFile> file = ReadableFile::Open(chosenPath_);
  if (!file) return Errorf(msg::ErrorReadingOriginal, {file.error()});
  if (originalStamp_ && *originalStamp_ != file->Stamp()) {
    return Errorf(msg::OriginalChanged, {std::string_view(chosenPath_)});
  }
  // Before any comparison, the first read fixes what the original is.
  if (!originalStamp_) originalStamp_ = file->Stamp();

  std::vector<std::size_t> order(positions.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto entry = [&](std::size_t k) -> const RecordIndexEntry& {
    return entries_[positions[k]];
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return entry(a).Start() < entry(b).Start();
  });

  ForwardReader reader(*file);
  for (std::size_t i = 0; i < order.size();) {
    // The records near enough to the first one come in the same read.
    const std::uint64_t from = entry(order[i]).Start();
    std::uint64_t to = from + entry(order[i]).length;
    std::size_t j = i + 1;
    for (; j < order.size(); ++j) {
      const RecordIndexEntry& next = entry(order[j]);
      const std::uint64_t nextEnd = std::max(to, next.Start() + next.length);
      if (next.Start() > to + kNearEnough || nextEnd - from > kPieceSize) break;
      to = nextEnd;
    }
    for (; i < j; ++i) {
      const std::size_t position = positions[order[i]];
      const RecordIndexEntry& e = entries_[position];
      const auto original = reader.Get(e.Start(), e.length, to);
      if (!original) return Errorf(msg::ErrorReadingOriginal, {original.error()});
      const bool held = original->has_value() && SameKey(Record(position), **original);
      if (auto err = visit(order[i], held ? *original : std::nullopt)) return err;
    }
  }
  return std::nullopt;
}

Result<std::vector<Bytes>> PlayerDatabase::OriginalRecords(
    std::span<const std::size_t> positions) const {
  for (const std::size_t position : positions) {
    if (position >= entries_.size()) {
      return Errorf(msg::NoPosition, {static_cast<std::int64_t>(position)});
    }
  }
  std::vector<Bytes> records(positions.size());
  const Status status = VisitOriginals(
      positions,
      [&](std::size_t k, std::optional<std::span<const std::uint8_t>> original) -> Status {
        if (!original) {
          return Errorf(msg::NotAtSamePlace, {std::string_view(BeginText(entries_[positions[k]])),
                                              std::string_view(IdAt(positions[k]))});
        }
        records[k].assign(original->begin(), original->end());
        return std::nullopt;
      });
  if (status) return *status;
  return records;
}

Result<Bytes> PlayerDatabase::OriginalRecord(std::size_t position) const {
  Result<std::vector<Bytes>> records = OriginalRecords(std::span<const std::size_t>(&position, 1));
  if (!records) return records.error();
  return std::move(records->front());
}

Result<ChangeMarks> PlayerDatabase::CompareWithOriginal(const CompareProgress& progress) const {
  return CompareWithOriginal(progress, kPieceSize);
}

Result<ChangeMarks> PlayerDatabase::CompareWithOriginal(const CompareProgress& progress,
                                                        std::size_t pieceSize) const {
  // Reads only what does not change while it runs beside the event thread's readers: the
  // index, the image and the paths; no cache is filled.
  Result<ReadableFile> file = ReadableFile::Open(chosenPath_);
  if (!file) return Errorf(msg::ErrorReadingOriginal, {file.error()});
  const std::uint64_t total = file->Size();
  const auto cancelled = [&](std::uint64_t done) { return progress && !progress(done, total); };

  ChangeMarks marks;
  marks.changed_.assign(entries_.size(), false);
  marks.original_ = file->Stamp();
  marks.revision_ = revision_;
  ForwardReader reader(*file);
  std::uint64_t reported = 0;
  FileOrder order(entries_);
  while (const std::optional<std::size_t> position = order.Next()) {
    const RecordIndexEntry& e = entries_[*position];
    const std::uint64_t windowEnd = e.Start() + std::max<std::uint64_t>(pieceSize, e.length);
    const auto original = reader.Get(e.Start(), e.length, windowEnd);
    if (!original) return Errorf(msg::ErrorReadingOriginal, {original.error()});
    if (reader.End() != reported) {
      reported = reader.End();
      if (cancelled(std::min(reported, total))) return Errorf(msg::CompareCancelled);
    }
    const std::span<const std::uint8_t> current = Record(*position);
    if (!original->has_value() || !SameKey(current, **original)) {
      return Errorf(msg::ChosenNotPaired,
                    {std::string_view(chosenPath_), std::string_view(workingPath_)});
    }
    if (!SameBytes(current, **original)) {
      marks.changed_[*position] = true;
      ++marks.count_;
    }
  }
  if (cancelled(total)) return Errorf(msg::CompareCancelled);
  return marks;
}

std::optional<std::span<const std::uint8_t>> ComparisonBase::RecordFor(std::size_t position) const {
  if (!database || position >= pairedWith.size() || pairedWith[position] == kNotPaired) {
    return std::nullopt;
  }
  return database->Record(pairedWith[position]);
}

Result<ChangeMarks> PlayerDatabase::CompareWithBase(std::shared_ptr<const ComparisonBase> base,
                                                    const CompareProgress& progress) const {
  if (!base || !base->database || base->pairedWith.size() != entries_.size()) {
    return Errorf(msg::ChosenNotPaired, {std::string_view(base ? base->path : std::string()),
                                         std::string_view(workingPath_)});
  }
  ChangeMarks marks;
  marks.changed_.assign(entries_.size(), false);
  marks.revision_ = revision_;
  constexpr std::size_t kReportEvery = std::size_t{1} << 16;
  for (std::size_t position = 0; position < entries_.size(); ++position) {
    if (progress && position % kReportEvery == 0 && !progress(position, entries_.size())) {
      return Errorf(msg::CompareCancelled);
    }
    const auto other = base->RecordFor(position);
    if (!other || !SameBytes(Record(position), *other)) {
      marks.changed_[position] = true;
      ++marks.count_;
    }
  }
  marks.base_ = std::move(base);
  return marks;
}

void PlayerDatabase::InstallChanges(ChangeMarks marks) {
  if (!marks.revision_ || *marks.revision_ != revision_ ||
      marks.changed_.size() != entries_.size()) {
    // Compared with loaded data that has changed since: they would mark the wrong players.
    changesKnown_ = false;
    return;
  }
  changed_ = std::move(marks.changed_);
  changedCount_ = marks.count_;
  // Marks against another database say nothing of what the original file is.
  if (!marks.base_) originalStamp_ = marks.original_;
  base_ = std::move(marks.base_);
  changesKnown_ = true;
}

Status PlayerDatabase::FindChanges() {
  changesKnown_ = false;
  Result<ChangeMarks> marks = base_ ? CompareWithBase(base_) : CompareWithOriginal();
  if (!marks) return marks.error();
  InstallChanges(std::move(*marks));
  return std::nullopt;
}

Result<std::optional<Bytes>> PlayerDatabase::ComparedRecord(std::size_t position) const {
  if (position >= entries_.size()) {
    return Errorf(msg::NoPosition, {static_cast<std::int64_t>(position)});
  }
  if (base_) {
    const auto other = base_->RecordFor(position);
    if (!other) return std::optional<Bytes>();
    return std::optional<Bytes>(Bytes(other->begin(), other->end()));
  }
  Result<Bytes> original = OriginalRecord(position);
  if (!original) return original.error();
  return std::optional<Bytes>(std::move(*original));
}

void PlayerDatabase::MarkChanges(std::span<const RecordWrite> writes) {
  if (!changesKnown_ || writes.empty()) return;
  if (base_) {
    for (const RecordWrite& w : writes) {
      const auto other = base_->RecordFor(w.position);
      const bool changed = !other || !SameBytes(Record(w.position), *other);
      if (changed != changed_[w.position]) {
        changed_[w.position] = changed;
        changedCount_ = changed ? changedCount_ + 1 : changedCount_ - 1;
      }
    }
    return;
  }
  std::vector<std::size_t> positions;
  positions.reserve(writes.size());
  for (const RecordWrite& w : writes) positions.push_back(w.position);
  const Status status = VisitOriginals(
      positions,
      [&](std::size_t k, std::optional<std::span<const std::uint8_t>> original) -> Status {
        const std::size_t position = positions[k];
        // A record the original does not hold at its place differs from it.
        const bool changed = !original || !SameBytes(Record(position), *original);
        if (changed != changed_[position]) {
          changed_[position] = changed;
          changedCount_ = changed ? changedCount_ + 1 : changedCount_ - 1;
        }
        return std::nullopt;
      });
  // An original that is gone or changed on disk no longer tells which players differ.
  if (status) changesKnown_ = false;
}

}  // namespace golvara::document
