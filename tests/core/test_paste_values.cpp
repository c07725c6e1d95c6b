// Pasting a copied player's values patches their bytes into each record; it must write and
// refuse exactly what decoding every player, setting the values and encoding it again writes
// and refuses, group by group.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crafted_record.h"
#include "document/document.h"
#include "document/edit_check.h"
#include "document/paste_values.h"
#include "document/record_index.h"
#include "format/reader.h"
#include "gen/generator.h"
#include "temp_dir.h"

namespace {

using functions::PasteGroup;
using functions::PasteGroups;
using functions::PastePlan;
using functions::PlayerDatabase;
using models::Bytes;
using testcore::Crafted;
using testcore::Encoded;

// The fields of each group, named here once so that the table's reading is checked against
// what a user is told the groups hold.
TEST(PasteGroups, EachGroupHoldsTheFieldsItIsNamedFor) {
  using functions::FieldId;
  const std::vector<std::pair<PasteGroup, std::vector<FieldId>>> expected = {
      {PasteGroup::kRatings,
       {FieldId::Speed, FieldId::Stamina, FieldId::Aggression, FieldId::Quality, FieldId::Finishing,
        FieldId::Dribbling, FieldId::Passing, FieldId::Shooting, FieldId::Tackling,
        FieldId::Handling, FieldId::Penalties, FieldId::LeftCorner, FieldId::RightCorner,
        FieldId::LeftFreeKick, FieldId::RightFreeKick}},
      {PasteGroup::kPhysical,
       {FieldId::SkinColor, FieldId::HairColor, FieldId::Height, FieldId::Weight,
        FieldId::PreferredFoot}},
      {PasteGroup::kRoles,
       {FieldId::Role1, FieldId::Role2, FieldId::Role3, FieldId::Role4, FieldId::Role5,
        FieldId::Role6, FieldId::PlayerType}},
      {PasteGroup::kNations, {FieldId::Nationality, FieldId::NationOfBirth}},
      {PasteGroup::kBirthDate, {FieldId::DayOfBirth, FieldId::MonthOfBirth, FieldId::Year1OfBirth}},
  };
  std::size_t grouped = 0;
  for (const auto& [group, ids] : expected) {
    std::vector<FieldId> got;
    for (const functions::PlayerField* field : functions::PasteGroupFields(group)) {
      got.push_back(field->id);
    }
    EXPECT_EQ(got, ids) << static_cast<int>(group);
    grouped += got.size();
  }
  // The key, the names, their lengths, the shirt number and the position go with none.
  EXPECT_EQ(grouped, functions::kFieldCount - 8);
}

// The paste as decoding does it: every player decoded, the copied values set, the player
// encoded and checked by CheckEdit.
PastePlan PasteByDecoding(const PlayerDatabase& players, std::span<const std::size_t> positions,
                          std::span<const std::uint8_t> source, PasteGroups groups) {
  PastePlan plan;
  const models::Player copied = golvara::format::detail::parsePlayerData(models::RawBytes(source));
  std::vector<const functions::PlayerField*> fields;
  if (groups.none()) {
    plan.refusal = functions::Errorf(functions::msg::NoValuesChosen);
    return plan;
  }
  for (const PasteGroup group : functions::kPasteGroups) {
    if (!functions::Holds(groups, group)) continue;
    for (const functions::PlayerField* field : functions::PasteGroupFields(group)) {
      fields.push_back(field);
    }
  }
  std::sort(fields.begin(), fields.end(),
            [](const auto* a, const auto* b) { return a->id < b->id; });
  const auto [n, a] = functions::NameLengths(source.data(), source.size());
  for (const functions::PlayerField* field : fields) {
    if (!functions::RecordHolds(*field, n, a, source.size())) {
      plan.refusal =
          functions::Errorf(functions::msg::CopiedLacksField, {functions::Term{field->name}});
      return plan;
    }
    const functions::EditableField* editable = functions::FindEditableField(field->column);
    if (auto problem = functions::CheckValue(*editable, functions::FieldValue(copied, *field))) {
      plan.refusal = functions::Errorf(functions::msg::CopiedValueRefused, {*problem});
      return plan;
    }
  }
  for (const std::size_t position : positions) {
    models::Player player = players.PlayerAt(position);
    for (const functions::PlayerField* field : fields) {
      if (field->text != nullptr) {
        player.*field->text = copied.*field->text;
      } else {
        player.*field->number = copied.*field->number;
      }
    }
    functions::Result<Bytes> bytes = functions::CheckEdit(player);
    if (!bytes) {
      plan.refusal = functions::Errorf(
          functions::msg::OfListedPlayer,
          {static_cast<std::int64_t>(position), std::string_view(players.IdAt(position)),
           std::string_view(players.FullNameAt(position)), bytes.error()});
      plan.writes.clear();
      return plan;
    }
    if (!std::ranges::equal(players.Record(position), *bytes)) {
      plan.writes.push_back({position, std::move(*bytes)});
    }
  }
  return plan;
}

// A generated database with every awkward record the generator makes, followed by records
// laid out for the edge cases of a paste.
class PastePlannerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Bytes file = testgen::Generate(testgen::Options::Awkward(43, 800)).bytes;
    std::vector<testgen::RecordSpec> specs;
    // A rating stored above 99.
    specs.push_back(Crafted(1, "Sopra", "Ugo Sopra"));
    specs.back().skills[3] = 224;
    // A stored date the calendar lacks.
    specs.push_back(Crafted(2, "Aprile", "Ada Aprile"));
    specs.back().day = 31;
    specs.back().month = 4;
    // The byte before the ratings is BC: a speed of 2 and a stamina of 0 make a marker.
    specs.push_back(Crafted(3, "Marca", "Ivo Marca"));
    specs.back().middle.back() = 0xBC;
    // Speed 2 and stamina 0, to be copied onto the one before.
    specs.push_back(Crafted(4, "Zero", "Eva Zero"));
    specs.back().skills[0] = 2;
    specs.back().skills[1] = 0;
    // Names so long that the shortest record ends where they do: no room for anything of the
    // first part after them, and the ratings at its end lie over the names.
    specs.push_back(Crafted(5, "Lunghissimonomecorto", "Lino Lunghissimonome"));
    specs.back().length = 50;
    // A code no table names.
    specs.push_back(Crafted(6, "Ignoto", "Leo Ignoto"));
    specs.back().nationality = 250;
    // A plain player born on 28 February 1979, with other looks and roles.
    specs.push_back(Crafted(7, "Piano", "Rino Piano"));
    specs.back().day = 28;
    specs.back().year = 1979;
    specs.back().roles = {2, 0, 0, 0, 0, 0};
    specs.back().skin = 3;
    specs.back().height = 192;
    specs.back().nationality = 40;
    specs.back().nationOfBirth = 41;
    for (const testgen::RecordSpec& spec : specs) {
      const Bytes record = testgen::BuildRecord(spec);
      file.insert(file.end(), record.begin(), record.end());
    }
    dir_ = new TempDir;
    const std::string path = dir_->File("players.fdi");
    ASSERT_TRUE(testgen::WriteDatabase(path, file));
    auto read = PlayerDatabase::Read(path);
    ASSERT_TRUE(read) << read.error();
    players_ = read->release();
  }
  static void TearDownTestSuite() {
    delete players_;
    delete dir_;
    players_ = nullptr;
  }

  static std::vector<std::size_t> All() {
    std::vector<std::size_t> all(players_->Count());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
  }
  static std::size_t Find(std::uint8_t id) {
    return players_->Find("7E0" + std::to_string(id)).value();
  }
  static Bytes RecordOf(std::size_t position) {
    const auto record = players_->Record(position);
    return {record.begin(), record.end()};
  }

  static inline TempDir* dir_ = nullptr;
  static inline PlayerDatabase* players_ = nullptr;
};

void ExpectSamePlan(const PastePlan& want, const PastePlan& got) {
  ASSERT_EQ(want.refusal.has_value(), got.refusal.has_value())
      << (want.refusal ? want.refusal->message : got.refusal->message);
  if (want.refusal) {
    EXPECT_EQ(want.refusal->message, got.refusal->message);
    return;
  }
  ASSERT_EQ(want.writes.size(), got.writes.size());
  for (std::size_t i = 0; i < want.writes.size(); ++i) {
    ASSERT_EQ(want.writes[i].position, got.writes[i].position) << i;
    ASSERT_EQ(want.writes[i].bytes, got.writes[i].bytes) << "#" << want.writes[i].position;
  }
}

TEST_F(PastePlannerTest, WritesAndRefusesExactlyWhatDecodingEveryPlayerDoes) {
  const std::vector<std::size_t> all = All();
  std::vector<PasteGroups> choices;
  for (std::size_t g = 0; g < functions::kPasteGroupCount; ++g) {
    choices.push_back(PasteGroups().set(g));
  }
  choices.push_back(PasteGroups().set());
  choices.push_back(functions::GroupsOf({PasteGroup::kRatings, PasteGroup::kBirthDate}));
  // Generated players of every kind, and the crafted ones.
  std::vector<std::size_t> sources;
  for (std::size_t p = 0; p < players_->Count(); p += 97) sources.push_back(p);
  for (std::uint8_t id = 1; id <= 7; ++id) sources.push_back(Find(id));
  std::size_t refused = 0;
  std::size_t written = 0;
  for (const std::size_t source : sources) {
    const Bytes copied = RecordOf(source);
    for (const PasteGroups& groups : choices) {
      SCOPED_TRACE("from #" + std::to_string(source) + " groups " + groups.to_string());
      // The whole list: the same first refusal, or the same writes.
      const PastePlan want = PasteByDecoding(*players_, all, copied, groups);
      ExpectSamePlan(want, functions::PlanPaste(*players_, all, copied, groups));
      const functions::PasteCount count = functions::CountPaste(*players_, all, copied, groups);
      ASSERT_EQ(count.refusal.has_value(), want.refusal.has_value());
      if (!want.refusal) {
        EXPECT_EQ(count.changes, want.writes.size());
      }
      if (HasFailure()) return;
      // Every player on its own, so a refusal early in the list hides none of the others: from
      // the crafted players and one generated, a group at a time.
      if (groups.count() != 1 || (source < Find(1) && source != sources[1])) continue;
      for (const std::size_t position : all) {
        const std::size_t one[] = {position};
        const PastePlan wantOne = PasteByDecoding(*players_, one, copied, groups);
        ExpectSamePlan(wantOne, functions::PlanPaste(*players_, one, copied, groups));
        if (HasFailure()) {
          ADD_FAILURE() << "onto #" << position;
          return;
        }
        refused += wantOne.refusal ? 1u : 0u;
        written += wantOne.writes.size();
      }
    }
  }
  // The cases reach both outcomes.
  EXPECT_GT(refused, 300u);
  EXPECT_GT(written, 20000u);
}

TEST_F(PastePlannerTest, EachRefusalNamesWhatRefusedIt) {
  struct Case {
    const char* what;
    std::uint8_t from;
    std::vector<std::size_t> onto;
    PasteGroups groups;
    std::string message;     // the start of the refusal, or empty when accepted
    const char* names = "";  // also found in the refusal
  };
  const auto groups = [](std::initializer_list<PasteGroup> g) { return functions::GroupsOf(g); };
  const auto one = [](std::uint8_t id) { return std::vector<std::size_t>{Find(id)}; };
  const auto at = [](std::uint8_t id) { return "#" + std::to_string(Find(id)) + " 7E0"; };
  const Case cases[] = {
      {"no group", 7, one(2), {}, "no values chosen to paste"},
      {"a rating above 99", 1, one(7), groups({PasteGroup::kRatings}),
       "a copied value cannot be pasted: invalid value \"224\" for Quality"},
      {"an unknown code", 6, one(7), groups({PasteGroup::kNations}),
       "a copied value cannot be pasted: invalid value \"Sconosciuto\" for Nationality"},
      {"a record without them copied", 5, one(7), groups({PasteGroup::kNations}),
       "the copied player's record holds no Nationality"},
      {"its ratings copied", 5, one(7), groups({PasteGroup::kRatings}), ""},
      {"no room in the record pasted onto", 7, one(5), groups({PasteGroup::kNations}),
       // (Its full name is partly the ratings that lie over it.)
       at(5) + "5 ", "Nationality of player with Begin=BC0200 and Id=7E05 lies outside"},
      // 31 April onto a player born on 28 February: the first one named, nothing planned.
      {"a date the calendar lacks",
       2,
       {Find(1), Find(7), Find(2)},
       groups({PasteGroup::kRatings, PasteGroup::kBirthDate}),
       at(1) + "1 Ugo Sopra: player with Begin=BC0200 and Id=7E01: invalid birth date 31/4/1980"},
      {"a marker made inside the record", 4, one(3), groups({PasteGroup::kRatings}),
       at(3) + "3 Ivo Marca: ", "marker"},
      // Left alone, the player's own stored date stays.
      {"onto itself", 2, one(2), groups({PasteGroup::kBirthDate}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PastePlan plan =
        functions::PlanPaste(*players_, c.onto, RecordOf(Find(c.from)), c.groups);
    if (c.message.empty()) {
      EXPECT_FALSE(plan.refusal) << *plan.refusal;
      continue;
    }
    ASSERT_TRUE(plan.refusal);
    EXPECT_EQ(plan.refusal->message.rfind(c.message, 0), 0u) << *plan.refusal;
    EXPECT_NE(plan.refusal->message.find(c.names), std::string::npos) << *plan.refusal;
    EXPECT_TRUE(plan.writes.empty());
  }
}

TEST_F(PastePlannerTest, OnlyTheChosenGroupsBytesChange) {
  // Every group from the plain player onto the April one: each changes only its own fields.
  const Bytes from = RecordOf(Find(7));
  const std::size_t onto[] = {Find(1)};
  const models::Player before = players_->PlayerAt(Find(1));
  const models::Player source = players_->PlayerAt(Find(7));
  for (const PasteGroup group : functions::kPasteGroups) {
    SCOPED_TRACE(static_cast<int>(group));
    const PastePlan plan =
        functions::PlanPaste(*players_, onto, from, functions::GroupsOf({group}));
    ASSERT_FALSE(plan.refusal) << *plan.refusal;
    ASSERT_EQ(plan.writes.size(), 1u);
    models::Player after =
        golvara::format::detail::parsePlayerData(models::RawBytes(plan.writes[0].bytes));
    for (const functions::PlayerField& field : functions::AllPlayerFields()) {
      const std::string now = functions::FieldValue(after, field);
      if (functions::PasteGroupOf(field) == group) {
        EXPECT_EQ(now, functions::FieldValue(source, field)) << field.column;
      } else {
        EXPECT_EQ(now, functions::FieldValue(before, field)) << field.column;
      }
    }
  }
}

}  // namespace
