// The patch library's pieces on their own: SHA-256 against published vectors, and the patch
// reader on values, quotes, comments and the lines it refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patch/compare.h"
#include "patch/patch_file.h"
#include "sys/sha256.h"

namespace {

// A view without a copy, so the string must outlive it. A temporary passed in the same expression
// lasts until that statement ends. The length is passed explicitly, so a zero byte in the text
// doesn't cut it short.
std::span<const std::uint8_t> AsSpan(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Hashes each input twice, in one call and through repeated updates, so a mistake in carrying a
// partial block over to the next update shows even where the single call is right.
TEST(Sha256, KnownVectorsWholeAndInPieces) {
  struct Case {
    std::string input;
    std::string digest;
  };
  const std::vector<Case> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      // 55, 56 and 64 bytes: the padding fits the block, spills into a second, or follows a full
      // one.
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.size());
    EXPECT_EQ(functions::Sha256Hex(AsSpan(c.input)), c.digest);
    // Fed in uneven pieces, across block boundaries.
    functions::Sha256 sha;
    // The sizes run 1, 14, 27, 40 and so on, so pieces start at 0, 1, 15, 42 and 82, and the one
    // from 42 crosses the 64-byte block boundary. For the empty input the loop doesn't run and
    // Finish has to give the digest of no data.
    for (std::size_t at = 0, step = 1; at < c.input.size(); at += step, step = step % 97 + 13) {
      // The last piece is cut to what remains, since a subspan longer than the rest would be out
      // of range.
      sha.Update(AsSpan(c.input).subspan(at, std::min(step, c.input.size() - at)));
    }
    std::string hex;
    for (const std::uint8_t b : sha.Finish()) {
      static const char* kDigits = "0123456789abcdef";
      // High half of the byte first, so 0xE3 is written as "e3", the form of the expected digests.
      hex += kDigits[b >> 4];
      hex += kDigits[b & 15];
    }
    EXPECT_EQ(hex, c.digest);
  }
}

// Whatever QuotePatchValue writes, ReadPatch must return unchanged.
TEST(PatchReader, ValuesReadBackAsWritten) {
  // The values contain what the line format itself uses: the arrow, quotes, and spaces at either
  // end. An empty value and a bare carriage return inside one must survive as well.
  const std::vector<std::string> values = {
      "60",         "Mario Rossi", "",     " leading", "trailing ", "a -> b",
      "\"quoted\"", "x\"y",        "->",   "a->b",     "tab\there", "Zé Ñandú",
      "\"",         " -> ",        "0x13", "\"\"",     "a  b",      "line\rend",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    // The value stands on both sides of the arrow, with a "!" added on the right, so splitting at
    // the wrong arrow or mixing up old and new is noticed. The key is in lower case here.
    const std::string text = "#7 bc0200:00ab SurName: " + functions::QuotePatchValue(value) +
                             " -> " + functions::QuotePatchValue(value + "!") + "\n";
    const auto patch = functions::ReadPatch(AsSpan(text));
    ASSERT_TRUE(patch.ok());
    ASSERT_EQ(patch->changes.size(), 1u) << text;
    const functions::PatchChange& change = patch->changes[0];
    EXPECT_EQ(change.index, 7u);
    // Keys are normalized to upper case, so patches can be matched whichever case they were
    // written in.
    EXPECT_EQ(change.key, "BC0200:00AB");
    EXPECT_EQ(change.field, "SurName");
    EXPECT_EQ(change.oldValue, value);
    EXPECT_EQ(change.newValue, value + "!");
  }
}

// Lines end in CR LF except the last, which has no line end at all; neither form may leave
// anything in a value.
TEST(PatchReader, HeaderCommentsAndPlayerLines) {
  const std::string text =
      "# golvara patch 1\r\n# from: players.fdi\r\n# sha256: ABCDEF\r\n\r\n"
      "# player #2 BC0200:12CD \"Mario \"\"Il\"\" Rossi\"\r\n"
      "#2 BC0200:12CD Speed: 60 -> 70\r\n"
      "# a note: #3 BC0201:00AB Speed: 1 -> 2\r\n"
      "#4 BC0200:7777 only in A\r\n"
      "#3 BC0201:00AB Speed: 1 -> 2";
  const auto patch = functions::ReadPatch(AsSpan(text));
  ASSERT_TRUE(patch.ok());
  EXPECT_EQ(patch->from, "players.fdi");
  // The digest is lowered in case, the form Sha256Hex produces.
  EXPECT_EQ(patch->sha256, "abcdef");
  ASSERT_EQ(patch->players.size(), 1u);
  // Inside quotes a doubled quote stands for a single one.
  EXPECT_EQ(patch->players[0].fullName, "Mario \"Il\" Rossi");
  // Two changes, although the text has more lines starting with #. The one inside a note is a
  // comment, and "only in A" is accepted without becoming a change or an unreadable line.
  ASSERT_EQ(patch->changes.size(), 2u);
  // The player is an index into patch->players, set when the change follows the "# player" line
  // with the same number and key.
  EXPECT_EQ(patch->changes[0].player, std::optional<std::size_t>(0));
  // Line numbers start at 1 and include the blank fourth line.
  EXPECT_EQ(patch->changes[0].line, 6u);
  // Another player's line does not take the full name of the "# player" line before it.
  EXPECT_EQ(patch->changes[1].player, std::nullopt);
  EXPECT_EQ(patch->changes[1].newValue, "2");
  EXPECT_TRUE(patch->unreadable.empty());
}

// Errors come at two levels. A line that can't be understood is collected in unreadable and
// reading goes on, while bad encoding, an overlong line or another version makes the whole read
// fail.
TEST(PatchReader, RefusesLinesItCannotReadAndFilesThatAreNoPatch) {
  struct LineCase {
    std::string line;
    std::string message;
  };
  // The near misses include a missing colon or arrow, an id of three hex digits, a player number
  // of 19 digits, and text after a closing quote. RawData needs whole bytes, so the three digits
  // of BC0 are refused.
  const std::vector<LineCase> lines = {
      {"#2 BC0200:12CD Speed 60 -> 70", "line 1 is neither a comment"},
      {"#2 BC0200:12CD Speed: 60 70", "line 1 is neither a comment"},
      {"#2 BC0200:12C Speed: 60 -> 70", "line 1 is neither a comment"},
      {"#x BC0200:12CD Speed: 60 -> 70", "line 1 is neither a comment"},
      {"#1234567890123456789 BC0200:12CD Speed: 60 -> 70", "line 1 is neither a comment"},
      {"Speed: 60 -> 70", "line 1 is neither a comment"},
      {"#comment without a space", "line 1 is neither a comment"},
      {"#2 BC0200:12CD Shoe: 40 -> 41", "line 1: Shoe is not a field of the player record"},
      {"#2 BC0200:12CD Speed: \"60 -> 70", "line 1: a quoted value is not closed"},
      {"#2 BC0200:12CD Speed: 60 -> \"70\" x", "line 1: a quoted value is not closed"},
      {"#2 BC0200:12CD RawData: BC02 -> XY", "line 1: RawData must be a record in hex"},
      {"#2 BC0200:12CD RawData: BC0 -> BC02", "line 1: RawData must be a record in hex"},
  };
  for (const LineCase& c : lines) {
    SCOPED_TRACE(c.line);
    const auto patch = functions::ReadPatch(AsSpan(c.line + "\n"));
    // The read itself succeeds even though its only line was refused.
    ASSERT_TRUE(patch.ok());
    EXPECT_TRUE(patch->changes.empty());
    ASSERT_EQ(patch->unreadable.size(), 1u);
    EXPECT_EQ(patch->unreadable[0].line, 1u);
    // The expected texts are just the start of each message, so the wording after them can change
    // without breaking the test.
    EXPECT_TRUE(patch->unreadable[0].rule.message.starts_with(c.message))
        << patch->unreadable[0].rule.message;
  }
  struct FileCase {
    std::string text;
    std::string message;
  };
  // The overlong line has one byte more than the limit. \xC3 opens a two-byte UTF-8 sequence but a
  // space follows, and \xBC is a continuation byte with nothing before it. Version 12 starts with
  // the digit of version 1, so a mere prefix comparison would let it through.
  const std::vector<FileCase> files = {
      {"#1 BC0200:12CD Speed: 1 -> 2\n" + std::string(functions::kMaxPatchLineLength + 1, '#'),
       "line 2 is longer than 1048576 bytes"},
      {"# fine\n#1 BC0200:12CD SurName: \xC3 -> x\n", "line 2 is not UTF-8 text"},
      {"DMFIv1.0\xBC\x02", "line 1 is not UTF-8 text"},
      {"# golvara patch 12\n", "the patch is of version 12"},
  };
  for (const FileCase& c : files) {
    SCOPED_TRACE(c.message);
    const auto patch = functions::ReadPatch(AsSpan(c.text));
    // Fatal, because error() is read next and needs a failed result.
    ASSERT_FALSE(patch.ok());
    EXPECT_TRUE(patch.error().message.starts_with(c.message)) << patch.error().message;
  }
  // A line exactly at the limit is read.
  const std::string longest = "#1 BC0200:12CD SurName: x -> " +
                              std::string(functions::kMaxPatchLineLength -
                                              std::string("#1 BC0200:12CD SurName: x -> ").size(),
                                          'y');
  // The filler is the limit minus the length of the leading text, and no line end is added, so the
  // line is exactly 1048576 bytes long. Together with the refused case one byte above, this pins
  // down both sides of the limit.
  EXPECT_TRUE(functions::ReadPatch(AsSpan(longest)).ok());
}

// The readings the preview hands back behind: told at line starts, in order, about once a
// megabyte, and the lines visited are the same as without being told.
TEST(PatchReader, AVisitTellsHowFarItHasReadAtLineStarts) {
  class Lines final : public functions::PatchVisitor {
   public:
    bool Change(const functions::PatchChange& change, const functions::PatchPlayer*) override {
      seen.push_back(change.line);
      return true;
    }
    void Player(const functions::PatchPlayer&) override {}
    void Unreadable(functions::UnreadableLine line) override { seen.push_back(line.line); }
    std::vector<std::size_t> seen;
  };
  std::string text = "# golvara patch 1\n";
  for (int i = 0; text.size() < 3 * (std::size_t{1} << 20) + 100; ++i) {
    text += "#" + std::to_string(i) + " BC0200:12CD Speed: 60 -> 70\r\n";
    if (i % 1000 == 0) text += "not a change line\n";
  }
  for (const std::size_t cut : {text.size(), std::size_t{1} << 20, std::size_t{100}}) {
    SCOPED_TRACE(cut);
    const auto bytes = AsSpan(text).first(cut);
    Lines plain;
    functions::VisitPatch(bytes, plain);
    Lines told;
    std::vector<std::size_t> offsets;
    functions::VisitPatch(bytes, told,
                          [&offsets](std::size_t offset) { offsets.push_back(offset); });
    EXPECT_FALSE(plain.seen.empty());
    EXPECT_EQ(told.seen, plain.seen);
    EXPECT_EQ(offsets.empty(), cut <= std::size_t{1} << 20);
    std::size_t last = 0;
    for (const std::size_t offset : offsets) {
      ASSERT_LT(offset, cut);
      EXPECT_EQ(text[offset - 1], '\n') << offset;
      EXPECT_GE(offset, last + (std::size_t{1} << 20));
      last = offset;
    }
  }
}

}  // namespace
