// golvara-gen: writes a synthetic player database made by the test generator.

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "gen/generator.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: golvara-gen [options] -o OUT.fdi\n"
    "\n"
    "Writes a synthetic player database (header \"DMFIv1.0\", invented names). The same\n"
    "options always give the same bytes.\n"
    "\n"
    "Options:\n"
    "  --seed N           random seed (default 1)\n"
    "  --players N        player records to lay out (default 100)\n"
    "  -o, --output PATH  the file to write (required)\n"
    "  --no-alternate     every record starts with BC 02 00 (default: about one in ten\n"
    "                     starts with BC 02 01)\n"
    "  --awkward          all of the options below\n"
    "  --unknown-codes    some code bytes that no table holds\n"
    "  --zero-fullname    some 50+ byte candidates with a full-name length of 0\n"
    "  --borderline       some 49-byte candidates and 50-byte records\n"
    "  --padded-names     some names stored with space bytes around them\n"
    "  --overlapping      some 50..60 byte records whose first and end parts overlap\n"
    "  --duplicate-ids    some records repeating an earlier record's marker and Id\n"
    "  --marker-inside    some records with a marker sequence in their middle part\n"
    "  --sheet-names      some names a spreadsheet would read as a number, a date or a\n"
    "                     formula, or that hold a separator (not part of --awkward)\n"
    "  --ids ID,ID,...    the Ids (four hex digits) of the first records, in order\n"
    "  -h, --help         this text\n";

// Accepts `text` only if the number uses all of it: "12" passes, while "12x" stops at the x, short
// of the end. A sign, a leading space, an empty text or a value over 64 bits fails too. After a
// failure `out` may already hold the leading digits, so callers must not use it.
bool ParseCount(std::string_view text, std::uint64_t& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}

// "42E2,4200" as Ids.
bool ParseIds(std::string_view text, std::vector<std::array<std::uint8_t, 2>>& ids) {
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view one = text.substr(0, comma);
    if (one.size() != 4) return false;
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(one.data(), one.data() + 4, value, 16);
    if (ec != std::errc() || ptr != one.data() + 4) return false;
    ids.push_back({static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// Returns the exit status for main to pass on: 2 for a wrong command line, as against 1 for a
// failed write.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "golvara-gen: %s\nTry 'golvara-gen --help'.\n", message.c_str());
  return 2;
}

// Turns on the option that the flag `arg` names; false if it names none.
bool SetFlag(std::string_view arg, testgen::Options& options) {
  if (arg == "--no-alternate") {
    options.alternateMarkers = false;
  } else if (arg == "--awkward") {
    options.unknownCodes = options.zeroFullNameLength = options.borderlineSizes =
        options.paddedNames = options.overlappingShortRecords = options.duplicateIds =
            options.markerInsideRecord = true;
  } else if (arg == "--unknown-codes") {
    options.unknownCodes = true;
  } else if (arg == "--zero-fullname") {
    options.zeroFullNameLength = true;
  } else if (arg == "--borderline") {
    options.borderlineSizes = true;
  } else if (arg == "--padded-names") {
    options.paddedNames = true;
  } else if (arg == "--overlapping") {
    options.overlappingShortRecords = true;
  } else if (arg == "--duplicate-ids") {
    options.duplicateIds = true;
  } else if (arg == "--marker-inside") {
    options.markerInsideRecord = true;
  } else if (arg == "--sheet-names") {
    options.sheetNames = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  testgen::Options options;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage.data(), stdout);
      return 0;
    } else if (arg == "--seed" || arg == "--players") {
      const char* v = value();
      if (!v) return UsageError(std::string(arg) + " needs a number");
      std::uint64_t n = 0;
      if (!ParseCount(v, n)) {
        return UsageError(std::string(arg) + " needs a non-negative whole number, not '" + v + "'");
      }
      if (arg == "--seed") {
        options.seed = n;
      } else {
        options.players = static_cast<std::size_t>(n);
      }
    } else if (arg == "--ids") {
      const char* v = value();
      if (!v || !ParseIds(v, options.firstIds)) {
        return UsageError("--ids needs Ids of four hex digits separated by commas");
      }
    } else if (arg == "-o" || arg == "--output") {
      const char* v = value();
      if (!v || *v == '\0') return UsageError(std::string(arg) + " needs a file name");
      output = v;
    } else if (!SetFlag(arg, options)) {
      return UsageError("unknown option '" + std::string(arg) + "'");
    }
  }
  if (output.empty()) return UsageError("no output file given (-o OUT.fdi)");

  // Only the bytes are written: the decoded players the tests compare with would take about
  // 1.6 KB a player (16 GB for ten million).
  options.computeExpected = false;
  const testgen::Database db = testgen::Generate(options);
  std::string error;
  if (!testgen::WriteDatabase(output, db.bytes, &error)) {
    std::fprintf(stderr, "golvara-gen: %s\n", error.c_str());
    return 1;
  }
  std::printf("golvara-gen: wrote %s (%zu bytes, %zu player records, %zu junk or awkward items)\n",
              output.c_str(), db.bytes.size(), options.players, db.placements.size());
  return 0;
}
