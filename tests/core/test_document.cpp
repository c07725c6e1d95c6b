// The player database document: its index against the reader, decoding on demand, the names
// buffer, saves and multi-record writes that change the loaded data only after the file
// write, the original records, and the CSV written row by row.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cerrno>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "csv/csv.h"
#include "csv/csv_listed.h"
#include "document/document.h"
#include "document/load.h"
#include "format/reader.h"
#include "format/writer.h"
#include "gen/generator.h"
#include "support/index_check.h"
#include "sys/files.h"
#include "sys/paths.h"
#include "temp_dir.h"

namespace {

using functions::PlayerDatabase;
using models::Bytes;
using models::Player;

// A failed open is recorded as a test failure and the outcome's database is returned as it is,
// which can be null; a test that must not go on with null has to assert on the result.
std::unique_ptr<PlayerDatabase> OpenOrFail(const std::string& path) {
  PlayerDatabase::OpenOutcome open = PlayerDatabase::Open(path);
  EXPECT_FALSE(open.error) << (open.error ? open.error->message : "");
  return std::move(open.database);
}

// The index and the names agree with the reader on every awkward kind of record.
TEST(RecordIndexTest, AgreesWithTheReaderOnAwkwardDatabases) {
  // Twelve seeds give twelve different databases, and the seed in each message tells which one to
  // generate again after a failure.
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    const testgen::Database db = testgen::Generate(testgen::Options::Awkward(seed, 150));
    const auto file = std::make_shared<const Bytes>(db.bytes);
    const std::vector<Player> players = functions::ExtractPlayersFromFile(file);
    const std::vector<functions::RecordIndexEntry> index = functions::BuildRecordIndex(*file);
    // An ASSERT, because the loop below uses one position for both lists.
    ASSERT_EQ(index.size(), players.size()) << "seed " << seed;
    const functions::PlayerNames names(*file, index);
    for (std::size_t i = 0; i < players.size(); ++i) {
      const std::vector<std::string> diff = indexcheck::Diff(index[i], players[i]);
      // diff.front() is evaluated only when the check fails, that is when diff has an entry.
      EXPECT_TRUE(diff.empty()) << "seed " << seed << " player " << i << ": " << diff.front();
      EXPECT_EQ(names.SurName(i), players[i].SurName);
      EXPECT_EQ(names.FullName(i), players[i].FullName);
    }
  }
}

// A large file is indexed by several threads, each taking the records whose marker lies in its
// part of the image. Split anywhere (inside a marker, inside a record, into parts with no
// marker at all), the entries are those of one pass, in the same order.
TEST(RecordIndexTest, IsTheSameHoweverTheFileIsSplit) {
  const auto same = [](const functions::RecordIndexEntry& a, const functions::RecordIndexEntry& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  std::vector<Bytes> files;
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    files.push_back(testgen::Generate(testgen::Options::Awkward(seed, 150)).bytes);
  }
  testgen::RecordSpec spec;
  spec.fullName = Bytes(8, 0x41);
  files.push_back(testgen::WithHeader(testgen::BuildRecord(spec)));  // one record, many parts
  files.push_back(testgen::WithHeader({}));                          // no record at all
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::vector<functions::RecordIndexEntry> whole = functions::BuildRecordIndex(files[f], 1);
    if (f < 4) {
      // Both kinds of record, so the alternate-marker ones follow the others from every part.
      ASSERT_GT(whole.size(), std::size_t{100}) << "file " << f;
      ASSERT_TRUE(whole.front().alternate == 0 && whole.back().alternate == 1) << "file " << f;
    }
    for (const std::size_t parts : {2u, 3u, 7u, 16u, 61u}) {
      const std::vector<functions::RecordIndexEntry> split =
          functions::BuildRecordIndex(files[f], parts);
      ASSERT_EQ(split.size(), whole.size()) << "file " << f << ", " << parts << " parts";
      for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_TRUE(same(split[i], whole[i]))
            << "file " << f << ", " << parts << " parts, player " << i;
      }
    }
  }
}

// Names whose decoded length changes move the names of every later player, in their own
// block of players and in the blocks after it: the buffer then reads as one built afresh.
TEST(PlayerNamesTest, AnUpdateMovesTheNamesOfEveryLaterPlayer) {
  testgen::Options options;
  options.seed = 5;
  options.players = 70000;
  options.computeExpected = false;
  Bytes file = testgen::Generate(options).bytes;
  const std::vector<functions::RecordIndexEntry> entries = functions::BuildRecordIndex(file);
  ASSERT_GT(entries.size(), std::size_t{65536});
  functions::PlayerNames names(file, entries);
  // A stored byte that decodes to more than one UTF-8 byte, and one that decodes to "Q".
  std::uint8_t wide = 0;
  std::uint8_t letter = 0;
  for (unsigned b = 0; b <= 0xFF; ++b) {
    const std::uint8_t byte[] = {static_cast<std::uint8_t>(b)};
    const std::string decoded = functions::decodePlayerName(byte);
    if (decoded.size() > 1 && wide == 0) wide = static_cast<std::uint8_t>(b);
    if (decoded == "Q") letter = static_cast<std::uint8_t>(b);
  }
  ASSERT_NE(wide, 0);
  ASSERT_NE(letter, 0);
  // Wider, then narrower again, then a surname that is no longer its full name's last word.
  const std::size_t early = 3;
  const std::size_t late = entries.size() - 2;
  for (const auto& [position, byte] :
       {std::pair{early, wide}, std::pair{late, wide}, std::pair{early, letter}}) {
    const auto place = functions::NamePlace(entries[position], functions::FieldId::SurName);
    ASSERT_TRUE(place && place->second >= 2);
    std::fill_n(
        file.begin() + static_cast<std::ptrdiff_t>(entries[position].Start() + place->first),
        place->second, byte);
    names.Update(position, file, entries[position]);
  }
  const functions::PlayerNames fresh(file, entries);
  ASSERT_EQ(names.Text(), fresh.Text());
  for (const std::size_t i :
       {early - 1, early, early + 1, std::size_t{65535}, std::size_t{65536}, late, late + 1}) {
    EXPECT_EQ(names.SurName(i), fresh.SurName(i)) << i;
    EXPECT_EQ(names.FullName(i), fresh.FullName(i)) << i;
  }
  EXPECT_EQ(names.SurName(early).substr(0, 2), "QQ");
}

// The compact places a file read only to walk its list keeps must give each record where the
// index finds it: across blocks, records 64 KB long or more, blocks of shorter records that
// span 64 KB, records before a skipped candidate, and the turn from the start-marker records
// to the alternate ones (which lie earlier in the file).
TEST(RecordIndexTest, PlacesAgreeWithTheIndex) {
  std::vector<Bytes> files;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    files.push_back(testgen::Generate(testgen::Options::Awkward(seed, 300)).bytes);
  }
  Bytes image;
  for (int i = 0; i < 200; ++i) {
    testgen::RecordSpec spec;
    spec.alternate = i % 7 == 3;
    spec.id = {0x01, static_cast<std::uint8_t>(i)};
    spec.surname = Bytes(5, 0x41);
    // A candidate without a full name, which the list skips.
    spec.fullName = Bytes(i % 11 == 5 ? 0 : 9, 0x42);
    // Two long records, each a step over 16 bits from the one before.
    if (i == 70 || i == 150) spec.middle = Bytes(70'000, 0x20);
    // Records a thirtieth of that: no step is over 16 bits, but their blocks span more.
    if (i > 75 && i < 145) spec.middle = Bytes(2'000, 0x20);
    const Bytes record = testgen::BuildRecord(spec);
    image.insert(image.end(), record.begin(), record.end());
  }
  files.push_back(testgen::WithHeader(image));
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::vector<functions::RecordIndexEntry> index = functions::BuildRecordIndex(files[f]);
    const functions::RecordPlaces places = functions::ListRecordPlaces(files[f]);
    ASSERT_EQ(places.size(), index.size()) << "file " << f;
    for (std::size_t i = 0; i < index.size(); ++i) {
      EXPECT_EQ(places[i].start, index[i].Start()) << "file " << f << " player " << i;
      EXPECT_EQ(places[i].length, index[i].length) << "file " << f << " player " << i;
    }
    // The walk from any position gives the same starts: from the first, from inside a block,
    // from the first alternate-marker record and from past it, from the end.
    const auto turn = static_cast<std::size_t>(
        std::find_if(index.begin(), index.end(),
                     [](const functions::RecordIndexEntry& e) { return e.alternate != 0; }) -
        index.begin());
    for (const std::size_t from : {std::size_t{0}, std::size_t{70}, turn, turn + 1, index.size()}) {
      std::vector<std::uint64_t> walked;
      places.ForEachStart(from, [&](std::size_t position, std::uint64_t start) {
        EXPECT_EQ(position, from + walked.size()) << "file " << f;
        walked.push_back(start);
      });
      std::vector<std::uint64_t> want;
      for (std::size_t i = std::min(from, index.size()); i < index.size(); ++i) {
        want.push_back(index[i].Start());
      }
      EXPECT_EQ(walked, want) << "file " << f << " from " << from;
    }
  }
}

TEST(RecordIndexTest, ShortRecordsLeaveTheFieldsTheyCannotHoldEmpty) {
  // A 50-byte record whose names reach past the first part: no roles, codes or year.
  testgen::RecordSpec spec;
  // The surname fills bytes 8 to 27, the full-name length is byte 28 and the full name would run
  // from 30 to 50, one past the end. The roles and the year come behind it and fall outside. Speed
  // counts from the end, at 50 - 18 = 32, so it is still there, on top of the full name.
  spec.id = {0x00, 0x07};
  spec.surname = Bytes(20, 0x20);
  spec.fullName = Bytes(21, 0x20);
  spec.length = 50;
  const Bytes file = testgen::WithHeader(testgen::BuildRecord(spec));
  const auto index = functions::BuildRecordIndex(file);
  ASSERT_EQ(index.size(), 1u);
  const auto& e = index[0];
  EXPECT_TRUE(e.Has(functions::IndexedField::FullNameDigits));
  EXPECT_FALSE(e.Has(functions::IndexedField::Role1));
  EXPECT_FALSE(e.Has(functions::IndexedField::YearLow));
  EXPECT_TRUE(e.Has(functions::IndexedField::Speed));
  const auto players = functions::ExtractPlayersFromFile(std::make_shared<const Bytes>(file));
  ASSERT_EQ(players.size(), 1u);
  EXPECT_TRUE(indexcheck::Diff(e, players[0]).empty());
  // A role outside the record decodes to an empty text, not to the name for an unknown code.
  EXPECT_EQ(players[0].Role1, "");
}

// Gives each test a file of generated awkward records. db_ keeps the generated bytes, against
// which tests compare both the chosen file and the working copy.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = testgen::Generate(testgen::Options::Awkward(7, 120));
    chosen_ = dir_.File("players.fdi");
    ASSERT_TRUE(testgen::WriteDatabase(chosen_, db_.bytes));
  }

  TempDir dir_;
  testgen::Database db_;
  std::string chosen_;
};

TEST_F(DocumentTest, OpenCreatesTheWorkingCopyAndDecodesEveryPlayerAsTheReaderDoes) {
  auto doc = OpenOrFail(chosen_);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->ChosenPath(), chosen_);
  // The working copy sits beside the chosen file, with "_updated" put before the extension.
  EXPECT_EQ(doc->WorkingPath(), dir_.File("players_updated.fdi"));
  EXPECT_EQ(Slurp(doc->WorkingPath()), db_.bytes);
  // The expected players come from the reader decoding the whole file at once, while the document
  // decodes one at a time; both must agree.
  const auto players = functions::ExtractPlayersFromFile(std::make_shared<const Bytes>(db_.bytes));
  ASSERT_EQ(doc->Count(), players.size());
  for (std::size_t i = 0; i < players.size(); ++i) {
    const Player p = doc->PlayerAt(i);
    EXPECT_TRUE(testgen::DiffPlayers(players[i], p).empty()) << i;
    EXPECT_EQ(p.Offset, players[i].Offset);
    EXPECT_EQ(doc->IdAt(i), players[i].Id);
    EXPECT_EQ(doc->FullNameAt(i), players[i].FullName);
  }
}

TEST_F(DocumentTest, OpenReportsTheLoadFailuresWithTheirMessages) {
  const std::string empty = dir_.File("empty.fdi");
  // Just the eight header bytes: the format is accepted, and the error is that no player follows.
  ASSERT_TRUE(testgen::WriteDatabase(empty, Bytes{'D', 'M', 'F', 'I', 'v', '1', '.', '0'}));
  const std::string bad = dir_.File("bad.fdi");
  ASSERT_TRUE(testgen::WriteDatabase(bad, Bytes{'n', 'o', 't'}));
  struct Case {
    std::string path;
    std::string message;
    bool hasDatabase;
  };
  const Case cases[] = {
      {dir_.File("missing.fdi"),
       "Error reading file: open " + dir_.File("missing.fdi") + ": no such file or directory",
       false},
      {bad, "Invalid file format - expected DMFIv1.0 header", false},
      {empty, "No players found in file", false},
  };
  for (const Case& c : cases) {
    const PlayerDatabase::OpenOutcome open = PlayerDatabase::Open(c.path);
    ASSERT_TRUE(open.error) << c.path;
    EXPECT_EQ(open.error->message, c.message);
    EXPECT_EQ(open.database != nullptr, c.hasDatabase) << c.path;
    // A failed open must not leave a working copy behind, or a later open could find it and read
    // from it.
    EXPECT_FALSE(std::filesystem::exists(functions::WorkingCopyPath(c.path))) << c.path;
    auto read = PlayerDatabase::Read(c.path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, c.message);
  }
}

TEST_F(DocumentTest, LaterOpeningsReadTheWorkingCopyButStillNeedTheChosenFile) {
  auto first = OpenOrFail(chosen_);
  Player p = first->PlayerAt(0);
  // Picks a value that differs from the generated one, so the save is sure to change a byte.
  p.Speed = p.Speed == 3 ? 4 : 3;
  ASSERT_FALSE(first->SavePlayer(0, p));
  // The chosen file still has the old speed, so seeing the new one proves that the second open
  // read the working copy.
  auto second = OpenOrFail(chosen_);
  EXPECT_EQ(second->PlayerAt(0).Speed, p.Speed);

  // The working copy is still there at this point, yet the open fails: the chosen file has to be
  // readable as well.
  ASSERT_TRUE(std::filesystem::remove(chosen_));
  const PlayerDatabase::OpenOutcome gone = PlayerDatabase::Open(chosen_);
  ASSERT_TRUE(gone.error);
  EXPECT_EQ(gone.error->message,
            "Error reading file: open " + chosen_ + ": no such file or directory");
  EXPECT_EQ(gone.database, nullptr);
  EXPECT_EQ(gone.toModifyFilename, "");
}

TEST_F(DocumentTest, ADatabaseReadFirstBecomesTheWorkingCopysDocument) {
  auto read = PlayerDatabase::Read(chosen_);
  ASSERT_TRUE(read);
  // The move hands the database that was read over to Open, so it must not be used through read
  // afterwards.
  PlayerDatabase::OpenOutcome open = PlayerDatabase::Open(std::move(*read));
  ASSERT_FALSE(open.error);
  ASSERT_TRUE(open.database);
  EXPECT_EQ(open.database->WorkingPath(), dir_.File("players_updated.fdi"));
  EXPECT_EQ(Slurp(open.database->WorkingPath()), db_.bytes);
  Player p = open.database->PlayerAt(0);
  p.Quality = p.Quality == 9 ? 8 : 9;
  ASSERT_FALSE(open.database->SavePlayer(0, p));

  // With the working copy there, its edits are what a second opening reads.
  auto again = PlayerDatabase::Read(chosen_);
  // Read gives the chosen file's unedited data; Open then has to replace it with that of the
  // working copy.
  ASSERT_TRUE(again);
  PlayerDatabase::OpenOutcome reopened = PlayerDatabase::Open(std::move(*again));
  ASSERT_TRUE(reopened.database);
  EXPECT_EQ(reopened.database->PlayerAt(0).Quality, p.Quality);
}

TEST_F(DocumentTest, SaveWritesTheRecordAndTheLoadedDataFollows) {
  auto doc = OpenOrFail(chosen_);
  const std::size_t position = doc->Count() - 1;  // an alternate-marker record
  Player p = doc->PlayerAt(position);
  p.Speed = 7;
  p.Nationality = "FRANCIA";
  // Compared after the save, to show that a successful save raises the revision.
  const std::uint64_t revision = doc->Revision();
  ASSERT_FALSE(doc->SavePlayer(position, p));
  EXPECT_GT(doc->Revision(), revision);
  EXPECT_EQ(doc->PlayerAt(position).Speed, 7);
  // The decoded player and the index entry are both checked, since a save has to bring both up to
  // date.
  EXPECT_EQ(doc->Entry(position).Byte(functions::IndexedField::Speed), 7);
  // What the document holds is what the file holds.
  const Bytes onDisk = Slurp(doc->WorkingPath());
  // An ASSERT, because std::equal with three iterators needs the second range to be at least as
  // long as the first.
  ASSERT_EQ(onDisk.size(), db_.bytes.size());
  EXPECT_TRUE(std::equal(doc->Image().begin(), doc->Image().end(), onDisk.begin()));
  auto reopened = PlayerDatabase::Read(doc->WorkingPath());
  ASSERT_TRUE(reopened);
  EXPECT_EQ((*reopened)->PlayerAt(position).Nationality, "FRANCIA");
  // The chosen file is never written.
  EXPECT_EQ(Slurp(chosen_), db_.bytes);
}

TEST_F(DocumentTest, ANameEditUpdatesTheNamesBuffer) {
  auto doc = OpenOrFail(chosen_);
  // Listing needs no names buffer; the first search builds it.
  EXPECT_EQ(doc->FullNameAt(1), doc->PlayerAt(1).FullName);
  EXPECT_FALSE(doc->NamesBuilt());
  // Taken before the save and used only up to it; the checks after the save ask for Names() again.
  const auto& names = doc->Names();
  EXPECT_TRUE(doc->NamesBuilt());
  std::size_t position = 0;
  while (doc->PlayerAt(position).SurNameDigits < 3) ++position;
  Player p = doc->PlayerAt(position);
  // Accented letters take two UTF-8 bytes: the buffer shifts behind the edited name.
  p.SurName = std::string(static_cast<std::size_t>(p.SurNameDigits), 'x');
  p.SurName.replace(0, 1, "\xC3\xA9");
  // Copied before the save, which changes the buffer. Afterwards the next player's name must still
  // be found, although its place may have moved.
  const std::string nextName(names.FullName(position + 1));
  ASSERT_FALSE(doc->SavePlayer(position, p));
  EXPECT_EQ(doc->Names().SurName(position), p.SurName);
  EXPECT_EQ(doc->Names().FullName(position + 1), nextName);
}

TEST_F(DocumentTest, AFailedSaveLeavesTheLoadedDataAsItIsOnDisk) {
  auto doc = OpenOrFail(chosen_);
  const Player before = doc->PlayerAt(0);
  Player p = before;
  p.Speed = before.Speed == 1 ? 2 : 1;
  // A folder in place of the working copy cannot be replaced.
  ASSERT_TRUE(std::filesystem::remove(doc->WorkingPath()));
  // The save has to read the working copy first, and reading a folder as a file fails, so the
  // error comes before anything is changed.
  std::filesystem::create_directory(doc->WorkingPath());
  const functions::Status status = doc->SavePlayer(0, p);
  ASSERT_TRUE(status);
  EXPECT_NE(status->message.find("error reading original file"), std::string::npos)
      << status->message;
  EXPECT_EQ(doc->PlayerAt(0).Speed, before.Speed);
  std::string csv;
  // The export covers every player, so comparing it with the generated data shows that the failed
  // save left no trace in the loaded records.
  ASSERT_FALSE(functions::WriteCsv(*doc, [&csv](std::string_view piece) {
    csv += piece;
    return functions::Status();
  }));
  EXPECT_EQ(csv, functions::CsvText(
                     functions::ExtractPlayersFromFile(std::make_shared<const Bytes>(db_.bytes))));
}

TEST_F(DocumentTest, ARecordChangedByAnotherProgramIsNotOverwritten) {
  auto doc = OpenOrFail(chosen_);
  // Another program changes the player's speed in the working copy after the load.
  Bytes file = Slurp(doc->WorkingPath());
  // Speed is the byte 18 before the record's end. Flipping its lowest bit changes it whatever its
  // value.
  const auto& e = doc->Entry(3);
  file[e.Start() + e.length - 18] ^= 0x01;
  ASSERT_FALSE(functions::WriteFileAtomic(doc->WorkingPath(), file));
  Player p = doc->PlayerAt(3);
  // The edit is to another field than the one changed on disk and is refused all the same: the
  // conflict is judged by record, not by field.
  p.Stamina = 5;
  const functions::Status status = doc->SavePlayer(3, p);
  ASSERT_TRUE(status);
  EXPECT_NE(status->message.find("was changed on disk by another program"), std::string::npos);
  EXPECT_EQ(Slurp(doc->WorkingPath()), file);
}

TEST_F(DocumentTest, AnotherProgramsSaveOfAnotherPlayerIsKept) {
  auto doc = OpenOrFail(chosen_);
  Bytes file = Slurp(doc->WorkingPath());
  const auto& other = doc->Entry(5);
  const std::size_t speedAt = other.Start() + other.length - 18;
  // 42 or 43, whichever the byte does not hold, so the outside change is a real one.
  file[speedAt] = static_cast<std::uint8_t>(file[speedAt] == 42 ? 43 : 42);
  ASSERT_FALSE(functions::WriteFileAtomic(doc->WorkingPath(), file));
  Player p = doc->PlayerAt(3);
  p.Stamina = p.Stamina == 5 ? 6 : 5;
  ASSERT_FALSE(doc->SavePlayer(3, p));
  const Bytes after = Slurp(doc->WorkingPath());
  EXPECT_EQ(after[speedAt], file[speedAt]);
  // Saving player 3 also brings the loaded data up to date with the outside change to player 5, so
  // that document and file are equal again.
  EXPECT_EQ(doc->PlayerAt(5).Speed, file[speedAt]);
  EXPECT_EQ(doc->PlayerAt(3).Stamina, p.Stamina);
  EXPECT_TRUE(std::equal(doc->Image().begin(), doc->Image().end(), after.begin()));
}

TEST_F(DocumentTest, AWorkingCopyOfAnotherSizeIsNotOverwritten) {
  auto doc = OpenOrFail(chosen_);
  Bytes file = Slurp(doc->WorkingPath());
  // Three bytes behind the eight-byte header push every record on by three, so the loaded
  // positions no longer fit the file and a write would land in the wrong place. The save is
  // refused with the advice to reload.
  file.insert(file.begin() + 8, 3, 0x20);  // every record moves
  ASSERT_FALSE(functions::WriteFileAtomic(doc->WorkingPath(), file));
  Player p = doc->PlayerAt(2);
  p.Speed = p.Speed == 1 ? 2 : 1;
  const functions::Status status = doc->SavePlayer(2, p);
  ASSERT_TRUE(status);
  EXPECT_NE(status->message.find("reload the file"), std::string::npos) << status->message;
  EXPECT_EQ(Slurp(doc->WorkingPath()), file);
}

TEST(DocumentEditTest, AnEditTheRecordCannotHoldIsRefusedNotReportedAsSaved) {
  // A full-name length byte of 200 in a 120-byte record: the codes after the name lie outside.
  testgen::RecordSpec spec;
  spec.id = {0x00, 0x31};
  spec.surname = Bytes(4, 0x20);
  spec.fullName = Bytes(5, 0x20);
  spec.middle = Bytes(60, 0x20);
  Bytes record = testgen::BuildRecord(spec);
  // An offset, in spite of its name: the surname starts at byte 8 and has 4 bytes, so the
  // full-name length is byte 12.
  const std::size_t fullNameLength = 8 + 4;
  // With a length of 200 the nationality code would be at 18 + 4 + 200 = 222, far behind the end
  // of the record.
  record[fullNameLength] = 200;
  TempDir dir;
  const std::string path = dir.File("short.fdi");
  ASSERT_TRUE(testgen::WriteDatabase(path, testgen::WithHeader(record)));
  auto open = PlayerDatabase::Open(path);
  ASSERT_TRUE(open.database) << (open.error ? open.error->message : "");
  PlayerDatabase& doc = *open.database;
  const Bytes before = Slurp(doc.WorkingPath());
  struct Case {
    const char* what;
    std::function<void(Player&)> edit;
    const char* field;
  };
  // Each edit puts a value where the record has no room for it, and the message must begin with
  // the name of that field.
  const Case cases[] = {
      {"code outside", [](Player& p) { p.Nationality = "ITALIA"; }, "Nationality"},
      {"number outside", [](Player& p) { p.Height = 190; }, "Height"},
      {"name past the ratings",
       [](Player& p) { p.FullName = std::string(static_cast<std::size_t>(p.FullNameDigits), 'Z'); },
       "FullName"},
  };
  for (const Case& c : cases) {
    Player p = doc.PlayerAt(0);
    c.edit(p);
    const functions::Status status = doc.SavePlayer(0, p);
    ASSERT_TRUE(status) << c.what;
    EXPECT_EQ(status->message.rfind(c.field, 0), 0u) << status->message;
    EXPECT_NE(status->message.find("nothing was saved"), std::string::npos);
    // A refused edit leaves the working copy byte for byte as it was, so the cases do not affect
    // each other.
    EXPECT_EQ(Slurp(doc.WorkingPath()), before) << c.what;
  }
  // What the record does hold still saves.
  Player p = doc.PlayerAt(0);
  // Speed is counted from the end of the record, so the wrong name length does not push it out.
  p.Speed = 77;
  EXPECT_FALSE(doc.SavePlayer(0, p));
}

TEST_F(DocumentTest, WriteRecordsWritesAllOrNothing) {
  auto doc = OpenOrFail(chosen_);
  Player a = doc->PlayerAt(1);
  Player b = doc->PlayerAt(2);
  a.Passing = 11;
  b.Passing = 22;
  // Each write is a list position with the complete new bytes of that record, not just the changed
  // field.
  std::vector<functions::RecordWrite> writes = {{1, functions::CreatePlayerBytes(a)},
                                                {2, functions::CreatePlayerBytes(b)}};
  ASSERT_FALSE(doc->WriteRecords(writes));
  EXPECT_EQ(doc->PlayerAt(1).Passing, 11);
  EXPECT_EQ(doc->PlayerAt(2).Passing, 22);
  const Bytes afterFirst = Slurp(doc->WorkingPath());

  // One write of the wrong length refuses the whole set.
  a.Passing = 33;
  // The first write is valid by itself; Passing must stay 11 because the second one, three bytes
  // long, is refused.
  writes = {{1, functions::CreatePlayerBytes(a)}, {2, Bytes(3, 0)}};
  const functions::Status status = doc->WriteRecords(writes);
  ASSERT_TRUE(status);
  EXPECT_NE(status->message.find("differs from original"), std::string::npos);
  EXPECT_EQ(doc->PlayerAt(1).Passing, 11);
  EXPECT_EQ(Slurp(doc->WorkingPath()), afterFirst);
  // Count() is one past the last position; a true Status means the write was refused.
  EXPECT_TRUE(doc->WriteRecords({{{doc->Count(), Bytes{}}}}));
}

TEST_F(DocumentTest, OriginalRecordsComeFromTheChosenFile) {
  auto doc = OpenOrFail(chosen_);
  // Copied, because the save below changes the record the document holds.
  const Bytes stored(doc->Record(4).begin(), doc->Record(4).end());
  Player p = doc->PlayerAt(4);
  p.Weight = p.Weight == 90 ? 91 : 90;
  ASSERT_FALSE(doc->SavePlayer(4, p));
  // Saves go to the working copy, so the chosen file still has the record as it was before the
  // edit.
  auto original = doc->OriginalRecord(4);
  ASSERT_TRUE(original);
  EXPECT_EQ(*original, stored);
  EXPECT_NE(Bytes(doc->Record(4).begin(), doc->Record(4).end()), stored);
  // A read-only document's original is the file itself.
  auto read = PlayerDatabase::Read(chosen_);
  ASSERT_TRUE(read);
  EXPECT_EQ(*(*read)->OriginalRecord(4), stored);
  // A database from Read cannot be saved to: the true Status is the refusal.
  EXPECT_TRUE((*read)->SavePlayer(4, p));
}

TEST_F(DocumentTest, OriginalRecordReportsAChosenFileThatIsGone) {
  auto doc = OpenOrFail(chosen_);
  // Removed after a successful open, to show that the original is read when asked for and not kept
  // in memory from the load.
  ASSERT_TRUE(std::filesystem::remove(chosen_));
  auto original = doc->OriginalRecord(0);
  ASSERT_FALSE(original);
  EXPECT_NE(original.error().message.find("error reading original file"), std::string::npos);
}

TEST_F(DocumentTest, CsvIsByteForByteTheListExport) {
  auto doc = OpenOrFail(chosen_);
  // The expected text is built from the reader's full list of players, the exported one from the
  // document, so two separate paths have to give the same bytes.
  const auto players = functions::ExtractPlayersFromFile(std::make_shared<const Bytes>(db_.bytes));
  const std::string csv = dir_.File("players.fdi.csv");
  ASSERT_FALSE(functions::ExportCsv(*doc, csv));
  const Bytes written = Slurp(csv);
  const std::string want = functions::CsvText(players);
  EXPECT_EQ(std::string(written.begin(), written.end()), want);
}

// Large enough for the text to be handed over in several pieces.
TEST(DocumentCsvTest, PiecesJoinToTheWholeText) {
  testgen::Options options;
  options.seed = 11;
  options.players = 12000;
  // The expected text further down is made from the reader's players, so the generator's own
  // expected values are not needed.
  options.computeExpected = false;
  TempDir dir;
  const std::string path = dir.File("big.fdi");
  const Bytes bytes = testgen::Generate(options).bytes;
  ASSERT_TRUE(testgen::WriteDatabase(path, bytes));
  auto doc = PlayerDatabase::Read(path);
  ASSERT_TRUE(doc);
  std::string joined;
  std::size_t pieces = 0;
  // The sink is called with one piece after another and returns an empty Status to ask for more.
  ASSERT_FALSE(functions::WriteCsv(**doc, [&](std::string_view piece) {
    joined += piece;
    ++pieces;
    return functions::Status();
  }));
  EXPECT_GT(pieces, 1u);
  EXPECT_EQ(joined, functions::CsvText(
                        functions::ExtractPlayersFromFile(std::make_shared<const Bytes>(bytes))));
  // The first failure of the sink ends the export and is its result.
  pieces = 0;
  // This sink fails at once with the error for a full disk. One call in all shows that no piece
  // follows a failure, and the caller gets the sink's own error.
  const functions::Status failed = functions::WriteCsv(**doc, [&](std::string_view) {
    ++pieces;
    return functions::Status(functions::ErrnoError(ENOSPC));
  });
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->Is(functions::msg::ReasonNoSpace));
  EXPECT_EQ(pieces, 1u);
}

TEST_F(DocumentTest, FindMatchesIdAndMarkerInEitherCase) {
  auto doc = OpenOrFail(chosen_);
  const std::size_t last = doc->Count() - 1;
  const std::string id = doc->IdAt(last);
  std::string lower = id;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  const auto found = doc->Find(lower);
  ASSERT_TRUE(found);
  EXPECT_EQ(doc->IdAt(*found), id);
  // An Id can be repeated, and then an earlier player than the last may be found, so only the Id
  // and an upper bound are checked.
  EXPECT_LE(*found, last);
  const std::string begin = doc->PlayerAt(last).Begin;
  // With the marker given as well, the player found must carry both the Id and that marker.
  const auto withMarker = doc->Find(id, begin);
  ASSERT_TRUE(withMarker);
  EXPECT_EQ(doc->PlayerAt(*withMarker).Begin, begin);
  // An Id that no player has gives an empty result.
  EXPECT_FALSE(doc->Find("zzzz"));
}

}  // namespace
