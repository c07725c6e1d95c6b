/*
 * Runs the command-line tool inside the test process, with string streams in place of the real
 * ones, so that exit code, output and error text can be compared directly. MakeCrafted varies
 * MainSpec into a database image and returns each record's offset beside the bytes. A test usually
 * writes such bytes to db_ with Write, runs Cli on that path and inspects the files with Read.
 * CliTest gives the test a scratch folder for this and deletes it afterwards.
 */
#pragma once

// What the command-line tests share: running RunCli, a small hand-laid database, and a
// fixture with a scratch folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "gen/generator.h"

namespace clitest {

namespace fs = std::filesystem;
using models::Bytes;

struct CliRun {
  int code;
  std::string out;
  std::string err;
};

// Collects only what RunCli writes to the two streams it is given; text sent straight to the
// process's standard output is not in the result.
inline CliRun Cli(std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = cli::RunCli(std::move(args), out, err);
  return {code, out.str(), err.str()};
}

inline Bytes Encoded(std::string_view name) {
  return testgen::EncodeName(name).value();
}

// The record the single-player tests look at. n = 5, a = 11, 12 middle bytes: 75 bytes.
inline testgen::RecordSpec MainSpec() {
  testgen::RecordSpec spec;
  spec.id = {0x00, 0xAB};
  spec.number = 10;
  spec.surname = Encoded("Rossi");
  spec.fullName = Encoded("Mario Rossi");
  spec.position = 4;
  spec.roles = {9, 13, 0, 0, 0, 19};  // 19 is no role: it reads as "Sconosciuto"
  spec.nationality = 36;
  spec.skin = 1;
  spec.hair = 3;
  spec.playerType = 3;
  spec.day = 5;
  spec.month = 7;
  spec.year = 1985;
  spec.height = 182;
  spec.weight = 77;
  spec.nationOfBirth = 10;
  spec.middle = Bytes(12, 0x55);
  spec.skills = {60, 61, 62, 63, 70, 71, 72, 73, 40, 10};
  spec.foot = 1;
  spec.setPieces = {80, 81, 82, 83, 84};
  spec.spare = {0x11, 0x22, 0x33};
  spec.tail = {0xEE, 0xEF};
  return spec;
}

// Offsets inside the main record.
constexpr std::size_t kN = 5;
constexpr std::size_t kA = 11;
// 47 + 5 + 11 + 12 = 75. The offsets here fit only records whose names have these lengths, so they
// must change together with MainSpec's names.
constexpr std::size_t kL = 47 + kN + kA + 12;
constexpr std::size_t kSurName = 8;
constexpr std::size_t kFullName = 10 + kN;
constexpr std::size_t kRole1 = 12 + kN + kA;
constexpr std::size_t kNationality = 18 + kN + kA;
constexpr std::size_t kSkin = 19 + kN + kA;
constexpr std::size_t kHair = 20 + kN + kA;
constexpr std::size_t kPlayerType = 21 + kN + kA;
constexpr std::size_t kDay = 22 + kN + kA;
constexpr std::size_t kMonth = 23 + kN + kA;
constexpr std::size_t kYear = 24 + kN + kA;
constexpr std::size_t kHeight = 26 + kN + kA;
constexpr std::size_t kWeight = 27 + kN + kA;
constexpr std::size_t kNationOfBirth = 28 + kN + kA;
// Counted back from the end of the record: 75 - 18 = 57 is the first of the ten skills, 67 the
// foot and 68 the first of the five set pieces.
constexpr std::size_t kSpeed = kL - 18;
constexpr std::size_t kFoot = kL - 8;
constexpr std::size_t kPenalties = kL - 7;

// A small database, in file order: an alternate-marker record with Id 00AB, the main record
// (00AB), a second start-marker record with Id 00AB, and one with Id 12CD. In list order the
// main record comes first.
struct Crafted {
  Bytes bytes;
  std::size_t alternateOffset = 0;
  std::size_t mainOffset = 0;
  std::size_t duplicateOffset = 0;
  std::size_t otherOffset = 0;
};

// By the formula of kL the four records take 79, 75, 71 and 75 bytes, because their names differ
// in length. The last one keeps the main record's names, so its Id and number tell it apart.
inline Crafted MakeCrafted() {
  testgen::RecordSpec alternate = MainSpec();
  alternate.alternate = true;
  alternate.number = 1;
  alternate.surname = Encoded("Bianchi");
  alternate.fullName = Encoded("Carlo Bianchi");
  testgen::RecordSpec duplicate = MainSpec();
  duplicate.number = 2;
  duplicate.surname = Encoded("Neri");
  duplicate.fullName = Encoded("Ugo Neri");
  testgen::RecordSpec other = MainSpec();
  other.id = {0x12, 0xCD};
  other.number = 3;

  Crafted crafted;
  Bytes image;
  auto append = [&](const testgen::RecordSpec& spec) {
    // Taken before the insert, while the image still ends where this record will begin. The header
    // is put in front only at the end, so its size is added here.
    const std::size_t offset = testgen::kHeaderSize + image.size();
    const Bytes record = testgen::BuildRecord(spec);
    image.insert(image.end(), record.begin(), record.end());
    return offset;
  };
  crafted.alternateOffset = append(alternate);
  crafted.mainOffset = append(MainSpec());
  crafted.duplicateOffset = append(duplicate);
  crafted.otherOffset = append(other);
  crafted.bytes = testgen::WithHeader(image);
  return crafted;
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Parameterised tests have slashes in their names, which would otherwise add folder levels to
    // the path.
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ =
        fs::temp_directory_path() / ("golvara-cli-test-" + std::to_string(::getpid()) + "-" + name);
    // Clears what an interrupted run with the same process id may have left, so that checks for
    // absent files start from an empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = Path("players.fdi");
    workingCopy_ = Path("players_updated.fdi");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  static void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A failed ASSERT_TRUE leaves only this function; the calling test goes on.
    ASSERT_TRUE(file.good()) << path;
  }
  static std::optional<Bytes> Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A missing file gives nullopt and an empty file gives empty bytes, so tests can tell the two
    // apart.
    if (!file) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
  std::string db_;
  std::string workingCopy_;
};

}  // namespace clitest
