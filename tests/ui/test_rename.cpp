// Renaming a player in the details form: a name up to its stored length is saved, a shorter
// one padded; a longer one or one with a character the table lacks is refused with a message
// that says why, and nothing is written.

#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <string>

#include "form_fixture.h"

namespace uitest {
namespace {

// The encoded name, padded to `length` bytes with the padding byte.
models::Bytes Stored(const std::string& name, std::size_t length) {
  models::Bytes bytes = testgen::EncodeName(name).value();
  bytes.resize(length, 0x41);
  return bytes;
}

struct RenameCase {
  const char* what;
  const char* surname;
  const char* fullName;
};

TEST_F(FormTest, ANameUpToItsStoredLengthIsSavedPaddedAtTheEnd) {
  // "Rossi" is stored in 5 bytes, "Mario Rossi" in 11.
  const RenameCase cases[] = {
      {"shorter", "Neri", "Ugo Neri"},
      {"equal", "Verdi", "Luigi Verdi"},
      {"one character", "B", "B"},
      {"accented", "Bosè", "Miguel Bosè"},
  };
  for (const RenameCase& c : cases) {
    SCOPED_TRACE(c.what);
    Open({Plain()});
    Type("surNameEntry", c.surname);
    Type("fullNameEntry", c.fullName);
    EXPECT_TRUE(In<QLineEdit>("surNameEntry")->isEnabled());
    EXPECT_TRUE(In<QLineEdit>("surNameEntry")->toolTip().isEmpty());
    EXPECT_TRUE(In<QLineEdit>("fullNameEntry")->toolTip().isEmpty());
    Save();
    const auto shown = TakeDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kInformation);

    testgen::RecordSpec renamed = Plain();
    renamed.surname = Stored(c.surname, 5);
    renamed.fullName = Stored(c.fullName, 11);
    EXPECT_EQ(FileBytes(WorkingCopy()), Database({renamed}));
    // The reader trims the padding: the form and the table show the name as typed.
    EXPECT_EQ(Session().players()->PlayerAt(0).SurName, c.surname);
    EXPECT_EQ(ListedNames(), std::vector<std::string>{c.fullName});
    EXPECT_EQ(Text("surNameEntry"), c.surname);
    std::remove(WorkingCopy().c_str());
  }
}

TEST_F(FormTest, ANameTooLongOrWithACharacterTheTableLacksIsRefusedInEitherLanguage) {
  struct Refused {
    const char* entry;
    const char* text;
    const char* italian;
    const char* english;
  };
  const Refused cases[] = {
      {"surNameEntry", "Bianchi",
       "Al massimo 5 caratteri (la lunghezza memorizzata); questo nome ne ha 7.",
       "At most 5 characters (the stored length); this name has 7."},
      {"fullNameEntry", "Mario Rossini",
       "Al massimo 11 caratteri (la lunghezza memorizzata); questo nome ne ha 13.",
       "At most 11 characters (the stored length); this name has 13."},
      {"surNameEntry", "Ro漢i",
       "Il carattere \"漢\" non si può memorizzare in un nome (non è nella tabella dei "
       "caratteri).",
       "The character \"漢\" cannot be stored in a name (it is not in the character table)."},
      {"fullNameEntry", "", "Il nome è obbligatorio.", "A name is required."},
  };
  for (const char* language : {"IT", "EN"}) {
    ChooseLanguage(language);
    Open({Plain()});
    const models::Bytes before = FileBytes(WorkingCopy());
    for (const Refused& c : cases) {
      SCOPED_TRACE(std::string(language) + " " + c.entry + " '" + c.text + "'");
      auto* entry = In<QLineEdit>(c.entry);
      const QString good = entry->text();
      Type(c.entry, c.text);
      EXPECT_TRUE(entry->property("invalid").toBool());
      EXPECT_EQ(entry->toolTip().toStdString(),
                std::string(language) == "IT" ? c.italian : c.english);
      Save();
      const auto shown = TakeDialogs();
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kError);
      EXPECT_EQ(FileBytes(WorkingCopy()), before);
      entry->setText(good);
      EXPECT_FALSE(entry->property("invalid").toBool());
    }
  }
}

}  // namespace
}  // namespace uitest
