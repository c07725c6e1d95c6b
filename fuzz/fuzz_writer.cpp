// The writer: every extracted player re-encoded unchanged and with fields taken from the input.
// The record keeps its length, only the bytes of the fields change, and a record marker never
// lands inside the record: the file update either writes exactly the new record in place or
// refuses and leaves the file as it was.
#include <fuzzer/FuzzedDataProvider.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "document/edit_check.h"
#include "document/function.h"
#include "fuzz_support.h"
#include "sys/files.h"

using models::Bytes;
using models::CodeTable;
using models::Player;

namespace {

constexpr std::int64_t kInteresting[] = {0,
                                         1,
                                         2,
                                         0x7F,
                                         0x80,
                                         0xBC,
                                         0xFF,
                                         0x100,
                                         0x1BC,
                                         -1,
                                         -256,
                                         1985,
                                         0xFFFF,
                                         0x10000,
                                         std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::int64_t>::max()};

std::int64_t EditNumber(FuzzedDataProvider& in, std::int64_t current) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return current;
    case 1:
      return in.ConsumeIntegral<std::uint8_t>();
    case 2:
      return kInteresting[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kInteresting) - 1)];
    default:
      return in.ConsumeIntegral<std::int64_t>();
  }
}

std::string EditCode(FuzzedDataProvider& in, const CodeTable& table, const std::string& current) {
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      return current;
    case 1: {
      const auto& entries = table.Entries();
      return entries[in.ConsumeIntegralInRange<std::size_t>(0, entries.size() - 1)].name;
    }
    case 2:
      return std::string(models::kUnknownCode);
    case 3:
      return "";
    default:
      return in.ConsumeRandomLengthString(16);
  }
}

// A name of `length` characters from CharMap (so it is written), any text, or the current one.
std::string EditName(FuzzedDataProvider& in, std::int64_t length, const std::string& current) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return current;
    case 1: {
      std::string name;
      for (std::int64_t i = 0; i < (length & 0xFF); ++i) {
        name += models::CharMapUtf8[in.ConsumeIntegral<std::uint8_t>()];
      }
      return name;
    }
    case 2:
      return in.ConsumeRandomLengthString(40);
    default:
      return "";
  }
}

void Edit(FuzzedDataProvider& in, Player& p) {
  // The stored lengths are not editable in the form; a rare change still must not break the
  // length or reach outside the record.
  if (in.ConsumeIntegralInRange<int>(0, 15) == 0)
    p.SurNameDigits = in.ConsumeIntegral<std::int64_t>();
  if (in.ConsumeIntegralInRange<int>(0, 15) == 0)
    p.FullNameDigits = in.ConsumeIntegral<std::int64_t>();
  p.Number = EditNumber(in, p.Number);
  p.SurName = EditName(in, p.SurNameDigits, p.SurName);
  p.FullName = EditName(in, p.FullNameDigits, p.FullName);
  p.Position = EditNumber(in, p.Position);
  for (std::string* role : {&p.Role1, &p.Role2, &p.Role3, &p.Role4, &p.Role5, &p.Role6}) {
    *role = EditCode(in, models::PlayerTypes, *role);
  }
  p.Nationality = EditCode(in, models::Nations, p.Nationality);
  p.SkinColor = EditCode(in, models::SkinType, p.SkinColor);
  p.HairColor = EditCode(in, models::HairType, p.HairColor);
  p.PlayerType = EditCode(in, models::Positions, p.PlayerType);
  for (std::int64_t* v : {&p.DayOfBirth, &p.MonthOfBirth, &p.Year1OfBirth, &p.Height, &p.Weight}) {
    *v = EditNumber(in, *v);
  }
  p.NationOfBirth = EditCode(in, models::Nations, p.NationOfBirth);
  for (std::int64_t* v : {&p.Speed, &p.Stamina, &p.Aggression, &p.Quality, &p.Finishing,
                          &p.Dribbling, &p.Passing, &p.Shooting, &p.Tackling, &p.Handling}) {
    *v = EditNumber(in, *v);
  }
  p.PreferredFoot = EditCode(in, models::FootPreference, p.PreferredFoot);
  for (std::int64_t* v :
       {&p.Penalties, &p.LeftCorner, &p.RightCorner, &p.LeftFreeKick, &p.RightFreeKick}) {
    *v = EditNumber(in, *v);
  }
}

// The record bytes a save must produce, field by field over the loaded bytes: first part in
// layout order, then the end part, whose values win where a short record makes them overlap.
Bytes Expected(const Player& p) {
  Bytes out = p.RawData.ToBytes();
  const std::size_t len = out.size();
  auto put = [&](std::size_t at, std::int64_t v) {
    if (at < len) out[at] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) & 0xFF);
  };
  auto code = [&](std::size_t at, const CodeTable& table, const std::string& name) {
    if (auto c = table.Search(name)) put(at, *c);
  };
  const std::size_t n = static_cast<std::uint8_t>(p.SurNameDigits);
  const std::size_t a = static_cast<std::uint8_t>(p.FullNameDigits);
  auto name = [&](const std::string& text, std::size_t lengthAt, std::size_t from,
                  std::size_t stored) {
    if (text.empty()) return;
    const std::size_t have = from < len ? std::min(stored, len - from) : 0;
    if (text == functions::decodePlayerName({out.data() + std::min(from, len), have})) return;
    Bytes encoded = functions::EncodePlayerName(text);
    if (encoded.size() > stored) return;
    encoded.resize(stored, 0x41);  // a shorter name is padded with spaces
    put(lengthAt, static_cast<std::int64_t>(stored));
    for (std::size_t i = 0; i < stored; ++i) put(from + i, encoded[i]);
  };
  put(5, p.Number);
  name(p.SurName, 6, 8, n);
  name(p.FullName, 8 + n, 10 + n, a);
  const std::size_t b = n + a;
  put(10 + b, p.Position);
  const std::string* roles[] = {&p.Role1, &p.Role2, &p.Role3, &p.Role4, &p.Role5, &p.Role6};
  for (std::size_t i = 0; i < 6; ++i) code(12 + b + i, models::PlayerTypes, *roles[i]);
  code(18 + b, models::Nations, p.Nationality);
  code(19 + b, models::SkinType, p.SkinColor);
  code(20 + b, models::HairType, p.HairColor);
  code(21 + b, models::Positions, p.PlayerType);
  put(22 + b, p.DayOfBirth);
  put(23 + b, p.MonthOfBirth);
  if (len > 25 + b) {
    put(24 + b, p.Year1OfBirth);
    put(25 + b,
        static_cast<std::int64_t>((static_cast<std::uint64_t>(p.Year1OfBirth) >> 8) & 0xFF));
  }
  put(26 + b, p.Height);
  put(27 + b, p.Weight);
  code(28 + b, models::Nations, p.NationOfBirth);
  if (len > 30) {
    const std::int64_t skills[] = {p.Speed,     p.Stamina, p.Aggression, p.Quality,  p.Finishing,
                                   p.Dribbling, p.Passing, p.Shooting,   p.Tackling, p.Handling};
    for (std::size_t i = 0; i < 10; ++i) put(len - 18 + i, skills[i]);
    code(len - 8, models::FootPreference, p.PreferredFoot);
    const std::int64_t setPieces[] = {p.Penalties, p.LeftCorner, p.RightCorner, p.LeftFreeKick,
                                      p.RightFreeKick};
    for (std::size_t i = 0; i < 5; ++i) put(len - 7 + i, setPieces[i]);
  }
  return out;
}

// Bytes the encoder never touches when the lengths are the loaded ones and the first part and
// the end part do not overlap: marker and Id, 7, 9+n, 11+n+a, the middle part, the last two.
void CheckUntouched(const Player& loaded, const Bytes& out) {
  const auto raw = loaded.RawData.span();
  const std::size_t len = raw.size();
  const std::size_t n = raw[6];
  if (8 + n >= len) return;
  const std::size_t a = raw[8 + n];
  if (len < 47 + n + a) return;
  std::vector<std::size_t> fixed = {0, 1, 2, 3, 4, 7, 9 + n, 11 + n + a, len - 2, len - 1};
  for (std::size_t i = 29 + n + a; i < len - 18; ++i) fixed.push_back(i);
  for (const std::size_t i : fixed) {
    FUZZ_CHECK(out[i] == raw[i], "byte " + std::to_string(i) + " of the record changed");
  }
}

std::uint64_t Hash(const std::uint8_t* data, std::size_t size) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

// A scratch folder on a memory file system when there is one, removed at exit.
class Scratch final {
 public:
  Scratch() {
    const std::string base = std::filesystem::exists("/dev/shm")
                                 ? std::string("/dev/shm")
                                 : std::filesystem::temp_directory_path().string();
    // Folders of runs that crashed (a crash skips the destructor) are removed here.
    const std::string prefix = "golvara-fuzz-writer-";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(prefix, 0) != 0) continue;
      const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        std::filesystem::remove_all(e.path(), ec);
      }
    }
    dir_ = base + "/" + prefix + std::to_string(::getpid());
    std::filesystem::create_directories(dir_);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// Saves `edited` into a file holding `file` and checks the outcome against `record`, the bytes
// the encoder gave for it.
void CheckUpdate(const Bytes& file, const Player& edited, const Bytes& record) {
  static Scratch scratch;
  const std::string path = scratch.dir() + "/db_updated.fdi";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    FUZZ_CHECK(out.good(), "cannot write the scratch file");
  }
  // Refused: a marker inside the new record, an edit the record cannot hold, or a changed
  // birth date the calendar lacks.
  const bool refuse = fuzzsupport::HasInnerMarker(record) ||
                      functions::detail::CheckEditFits(edited).has_value() ||
                      functions::CheckFieldsTogether(edited.RawData.span(), record).has_value();
  const functions::Status err = functions::UpdatePlayerInFile(path, edited);
  const auto after = functions::ReadWholeFile(path);
  FUZZ_CHECK(after.ok(), "cannot read the scratch file back");
  if (refuse) {
    FUZZ_CHECK(err.has_value(), "a save that must be refused was written");
    FUZZ_CHECK(*after == file, "a refused save changed the file");
  } else {
    FUZZ_CHECK(!err.has_value(), "save failed: " + err->message);
    Bytes want = file;
    const auto at = static_cast<std::size_t>(edited.Offset);
    std::copy(record.begin(), record.end(), want.begin() + static_cast<std::ptrdiff_t>(at));
    FUZZ_CHECK(*after == want, "the save wrote something other than the record in place");
    FUZZ_CHECK(fuzzsupport::MarkerOffsets(*after) == fuzzsupport::MarkerOffsets(file),
               "the save moved a record boundary");
  }
  // The working copy and the lock file that serialises its writers, nothing else.
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(scratch.dir())) {
    if (e.path().filename() != ".db_updated.fdi.lock") ++entries;
  }
  FUZZ_CHECK(entries == 1, "a temporary file was left behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzzsupport::AsDatabase(data, size);
  const std::vector<Player> players = functions::ExtractPlayersFromFile(file);
  FuzzedDataProvider in(data, size);
  // One save on disk per input at most: the first edit that must be refused, or else the first
  // player of one input in sixteen.
  const bool sampled = Hash(data, size) % 16 == 0;
  bool saved = false;
  std::size_t checked = 0;
  for (const Player& loaded : players) {
    if (++checked > 32) break;
    FUZZ_CHECK(functions::CreatePlayerBytes(loaded) == loaded.RawData.ToBytes(),
               "an unchanged player does not give back its record");

    Player edited = loaded;
    Edit(in, edited);
    const Bytes record = functions::CreatePlayerBytes(edited);
    FUZZ_CHECK(record.size() == loaded.RawData.size(), "the record changed length");
    FUZZ_CHECK(record == Expected(edited), "the record does not hold the edited fields");
    if (edited.SurNameDigits == loaded.SurNameDigits &&
        edited.FullNameDigits == loaded.FullNameDigits) {
      CheckUntouched(loaded, record);
    }
    if (!saved && (sampled || fuzzsupport::HasInnerMarker(record))) {
      CheckUpdate(*file, edited, record);
      saved = true;
    }
  }
  return 0;
}
