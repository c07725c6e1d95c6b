// Every text the editor shows, in the language chosen: the window's widgets, the dialogs
// (Qt's standard buttons and file dialog included) and the core's messages.

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "csv/messages.h"
#include "form_fixture.h"
#include "format/player_fields.h"
#include "sheets/messages.h"
#include "sys/file_browser.h"
#include "ui/dialogs/dialogs.h"
#include "ui/text/counts.h"
#include "ui/text/labels.h"
#include "ui/text/messages.h"
#include "ui/text/translations.h"

namespace uitest {
namespace {

// Every text a person can read in `root` and below: labels, buttons, entries and their
// placeholders, the chosen item of each select, tab titles, header titles, tooltips.
QStringList VisibleTexts(QWidget* root) {
  QStringList texts;
  const auto add = [&texts](const QString& text) {
    if (!text.isEmpty()) texts << text;
  };
  // Visibility plays no part in this search, so hidden widgets are read as well. The root is not
  // among its own children and is added by hand, otherwise a dialog's own title would be missed.
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    add(widget->toolTip());
    add(widget->windowTitle());
    if (auto* label = qobject_cast<QLabel*>(widget)) add(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(button->text());
    if (auto* entry = qobject_cast<QLineEdit*>(widget)) {
      add(entry->text());
      add(entry->placeholderText());
    }
    if (auto* select = qobject_cast<QComboBox*>(widget)) {
      add(select->currentText());
      add(select->placeholderText());
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
      for (int i = 0; i < tabs->count(); ++i) add(tabs->tabText(i));
    }
    // A header without a model has no titles to give, and asking for them would go through a null
    // pointer.
    if (auto* header = qobject_cast<QHeaderView*>(widget); header && header->model()) {
      for (int i = 0; i < header->count(); ++i) {
        add(header->model()->headerData(i, header->orientation()).toString());
      }
    }
    if (auto* bar = qobject_cast<QStatusBar*>(widget)) add(bar->currentMessage());
  }
  return texts;
}

// The fixed words of a table text: its pieces between %1, %2, ..., trimmed.
QStringList Pieces(const std::string& text) {
  // "%1 di %2 giocatori" splits into an empty piece, " di " and " giocatori", which gives "di" and
  // "giocatori". The pattern takes a single digit, so it fits placeholders up to %9.
  QStringList pieces;
  for (const QString& piece :
       QString::fromStdString(text).split(QRegularExpression(QStringLiteral("%\\d")))) {
    if (!piece.trimmed().isEmpty()) pieces << piece.trimmed();
  }
  return pieces;
}

// Whether `piece` stands in `text` as whole words.
bool HasWords(const QString& text, const QString& piece) {
  // The edges are spelled out instead of using \b because a piece may end in punctuation, as
  // "Età:" does. With Unicode properties an accented letter counts as part of a word; without them
  // "Et" would be found in "Età". Escaping keeps dots and brackets in a piece literal.
  const QRegularExpression pattern(
      QStringLiteral("(^|\\W)") + QRegularExpression::escape(piece) + QStringLiteral("($|\\W)"),
      QRegularExpression::UseUnicodePropertiesOption);
  return pattern.match(text).hasMatch();
}

// The words that only the English table uses, and Qt's English button texts.
std::set<QString> EnglishOnlyWords() {
  // Cuts each text at whatever is not a letter, so placeholders and punctuation fall away, and
  // puts the words in lower case for comparing.
  const auto words = [](const models::LabelTable& table) {
    std::set<QString> found;
    for (const auto& [key, text] : table) {
      for (const QString& word : QString::fromStdString(text).split(
               QRegularExpression(QStringLiteral("[^\\p{L}]+")), Qt::SkipEmptyParts)) {
        // Words of one or two letters are left out, so "di" and "of" do not take part.
        if (word.size() > 2) found.insert(word.toLower());
      }
    }
    return found;
  };
  const std::set<QString> italian = words(models::LangIT);
  std::set<QString> english;
  // A word that the Italian table also uses cannot show that a text is in the wrong language.
  for (const QString& word : words(models::LangEN)) {
    if (!italian.contains(word)) english.insert(word);
  }
  // Words from Qt's own dialogs, which need not be in the tables. They are added after the Italian
  // words were taken out, so a word listed here counts as English even if the Italian table uses
  // it.
  for (const char* word : {"close", "cancel", "open", "look",    "files",  "type",      "detail",
                           "list",  "view",   "back", "forward", "parent", "directory", "create",
                           "new",   "folder", "name", "size",    "date",   "modified"}) {
    english.insert(QString::fromLatin1(word));
  }
  return english;
}

// The English-only words in `text`, the paths in folder `path` taken out first.
QStringList EnglishWordsIn(QString text, const QString& path) {
  // Built once, at the first call, and kept for the later ones, since going through both tables
  // for each text would be repeated work.
  static const std::set<QString> english = EnglishOnlyWords();
  text.remove(QRegularExpression(QRegularExpression::escape(path) + QStringLiteral("\\S*")));
  QStringList found;
  for (const QString& word :
       text.split(QRegularExpression(QStringLiteral("[^\\p{L}]+")), Qt::SkipEmptyParts)) {
    if (english.contains(word.toLower())) found << word;
  }
  return found;
}

// Puts the window in a state where as many kinds of text as possible are on show, so that a search
// through its widgets has something to find.
class TextsTest : public FormTest {
 public:
  // Opens a database, a player with a role left empty, and makes the window show the
  // status bar's message and a retired save button.
  void ShowEverything() {
    // One role is set and five are left empty, so the form has both kinds of role select to show.
    // The second record makes the number in the status bar's message 2.
    testgen::RecordSpec spec = Plain();
    spec.roles = {9, 0, 0, 0, 0, 0};
    Open({spec, PlainRecord(2, "Bianchi", "Luca Bianchi")});
    Click(Get<QAbstractButton>("downloadButton"));
  }
};

// Checks the tables first and then the lookup. The steps on the language depend on their order,
// because SetLanguage reports whether the language changed.
TEST(TranslationTables, SameKeysAndLookupFallback) {
  EXPECT_EQ(models::LangEN.size(), models::TextRows().size());
  EXPECT_EQ(models::LangIT.size(), models::TextRows().size());
  // One direction is enough: the two tables were just found equal in size, so if each English key
  // is in the Italian table, neither has a key the other lacks.
  for (const auto& [key, text] : models::LangEN) EXPECT_TRUE(models::LangIT.count(key)) << key;
  EXPECT_EQ(models::LangEN.at("title"), "Golvara Player Editor - ");
  EXPECT_EQ(models::LangIT.at("age_label"), "Età:");
  // Keys match by exact spelling, and this pins the key as it is written here.
  EXPECT_TRUE(models::LangEN.count("rightContent_lable"));
  // One row per text, each key once.
  std::set<std::string_view> keys;
  for (const models::TextRow& row : models::TextRows()) {
    // Inserting into the set fails on a repeated key. The tables alone could not show a repeat,
    // because a map keeps one entry per key.
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
  }
  EXPECT_EQ(keys.size(), models::LangEN.size());

  using functions::GetLabel;
  // Expects Italian at the start, so a test that changes the language has to put it back, as this
  // one does at its end.
  EXPECT_EQ(functions::CurrentLanguage(), "IT");
  EXPECT_EQ(GetLabel("speed_label"), "Velocità");
  // A key the tables lack comes back as it is, so a missing text shows its key instead of an empty
  // label.
  EXPECT_EQ(GetLabel("no_such_key"), "no_such_key");
  // False because Italian is already in use. The two changes below return true, the one from "EN"
  // to "FR" included, although both read the English table.
  EXPECT_FALSE(functions::SetLanguage("IT"));
  EXPECT_TRUE(functions::SetLanguage("EN"));
  EXPECT_EQ(GetLabel("speed_label"), "Speed");
  EXPECT_TRUE(functions::SetLanguage("FR"));  // anything else reads English
  EXPECT_EQ(GetLabel("placeholder_label"), "Coming soon...");
  EXPECT_TRUE(functions::SetLanguage("IT"));
  EXPECT_EQ(GetLabel("placeholder_label"), "In arrivo...");
}

// Takes each text of the language not chosen, cuts it into its fixed words and looks for them in
// the whole window. With English chosen, for example, "Velocità" must not stand anywhere.
TEST_F(TextsTest, EveryTextTheTablesTranslateShowsInTheChosenLanguage) {
  ShowEverything();
  for (const char* language : {"IT", "EN"}) {
    SCOPED_TRACE(language);
    ChooseLanguage(language);
    // The row is clicked and the button pressed again in each round, so that the form is filled
    // and the status message is made in the language just chosen.
    ClickRow(0);
    Click(Get<QAbstractButton>("downloadButton"));
    const models::LabelTable& shown =
        std::string(language) == "IT" ? models::LangIT : models::LangEN;
    // Compares addresses, which works because `shown` is a reference to one of the two tables and
    // not a copy.
    const models::LabelTable& other = &shown == &models::LangIT ? models::LangEN : models::LangIT;
    // Paths are the user's, not the tables', and the window title is the same in both.
    QStringList texts = VisibleTexts(window_.get());
    texts.removeAll(window_->windowTitle());
    texts.replaceInStrings(
        QRegularExpression(QRegularExpression::escape(dir_.path()) + QStringLiteral("\\S*")),
        QString());
    for (const auto& [key, text] : other) {
      const std::string& mine = shown.at(key);
      // A text that is equal in both languages cannot tell them apart.
      if (mine == text) continue;
      for (const QString& piece : Pieces(text)) {
        // A piece both languages share says nothing about the language.
        if (QString::fromStdString(mine).contains(piece)) continue;
        for (const QString& visible : texts) {
          EXPECT_FALSE(HasWords(visible, piece)) << key << ": \"" << piece.toStdString()
                                                 << "\" in \"" << visible.toStdString() << "\"";
        }
      }
    }
    // The new captions and messages are there in this language.
    for (const char* key : {"day_caption", "month_caption", "year_caption", "select_one",
                            "save_changes_label", "unit_cm", "unit_kg"}) {
      // Here the whole text must be equal, unlike the search above, which looks for words inside a
      // text.
      const QString want = QString::fromStdString(shown.at(key));
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&want](const QString& t) {
        return t == want;
      })) << key;
    }
    // Read from the status bar itself, because the paths have been cut out of the list of texts.
    // The 2 is the number of records that ShowEverything opened.
    const QString status = window_->statusBar()->currentMessage();
    EXPECT_EQ(status, ui::LabelWith("csv_saved",
                                    {QStringLiteral("2"), QString::fromStdString(path_ + ".csv")}));
  }
}

// First brings about five dialogs and checks what they say, then builds real boxes from the same
// messages to read the buttons and titles as well.
TEST_F(TextsTest, ItalianDialogsShowNoEnglishWord) {
  ShowEverything();
  const QString folder = dir_.path();
  // What the editor says in its dialogs: a failed open, the gate, a save, a missing browser.
  OpenThroughDialog(WriteDatabase("notes.fdi", {'h', 'e', 'l', 'l', 'o'}));
  // The two failed opens leave the first database in place, which the edits and the saves below
  // need.
  OpenThroughDialog(Path("missing.fdi"));
  // Month 13 makes the save stop with a message that names the field. Month 7 then lets the same
  // save go through, so the two presses give one refusal and one success.
  Type("monthOfBirthEntry", "13");
  Save();
  Type("monthOfBirthEntry", "7");
  Save();
  // A program that does not exist cannot be started, so the button falls back to the dialog that
  // shows the path.
  functions::detail::SetFileBrowserProgram("/nonexistent/file-browser");
  Click(Get<QAbstractButton>("folderButton"));
  std::vector<FakeDialogs::Shown> shown = TakeDialogs();
  // Stops here on any other number, because the entries are then read by index in the order the
  // actions caused them.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].message,
            QStringLiteral("Formato del file non valido: manca l'intestazione DMFIv1.0"));
  // Only the beginning is compared; the cause follows it.
  EXPECT_TRUE(shown[1].message.startsWith(QStringLiteral("Errore nella lettura del file: ")));
  EXPECT_EQ(shown[2].message,
            QStringLiteral("Correggi questo campo prima di salvare: Mese di nascita"));
  EXPECT_EQ(shown[3].title, QStringLiteral("Operazione riuscita"));
  EXPECT_EQ(shown[4].kind, FakeDialogs::Kind::kPathCopy);
  EXPECT_TRUE(shown[4].message.contains(QString::fromStdString(WorkingCopy())));

  // The real boxes those dialogs are, with Qt's buttons, and Qt's file dialog.
  std::vector<std::unique_ptr<QWidget>> boxes;
  // The fixture records dialogs instead of showing them. The kind it recorded picks the function
  // that builds the real box.
  for (const auto& s : shown) {
    if (s.kind == FakeDialogs::Kind::kError) {
      boxes.emplace_back(ui::BuildErrorBox(window_.get(), s.message));
    } else if (s.kind == FakeDialogs::Kind::kInformation) {
      boxes.emplace_back(ui::BuildInformationBox(window_.get(), s.title, s.message));
    } else {
      boxes.emplace_back(ui::BuildPathBox(window_.get(), s.message));
    }
  }
  // Has both a parent and an owner in `boxes`. That works because `boxes` is destroyed at the end
  // of the test, before the window, and a deleted child leaves its parent's list. `files` stays
  // valid just as long.
  auto* files = new QFileDialog(window_.get(), QString(), folder, ui::DatabaseFileFilter());
  // A native dialog has no Qt widgets inside, so there would be nothing for VisibleTexts to read.
  files->setOption(QFileDialog::DontUseNativeDialog);
  boxes.emplace_back(files);
  for (const auto& box : boxes) {
    const QStringList texts = VisibleTexts(box.get());
    // Without this a box that gave no texts would pass the loop below unchecked.
    ASSERT_FALSE(texts.isEmpty());
    for (const QString& text : texts) {
      EXPECT_TRUE(EnglishWordsIn(text, folder).isEmpty())
          << text.toStdString() << ": " << EnglishWordsIn(text, folder).join(u' ').toStdString();
    }
  }
  // Finding "Annulla" shows that Qt's own buttons are translated too, since the dialog was given
  // only a folder and a filter.
  const QStringList fileTexts = VisibleTexts(files);
  EXPECT_TRUE(fileTexts.contains(QStringLiteral("Database giocatori (*.fdi)")));
  EXPECT_TRUE(fileTexts.contains(QStringLiteral("Annulla")));
}

// The arguments a message's format takes, in order: 's', 'v', 'd' or 'w' for each.
std::string Verbs(std::string_view format) {
  // "open %s: %w" gives "sw". A doubled percent sign is taken as a pair and adds nothing, so
  // "%d%%" gives "d", and a single one at the very end is passed over.
  std::string verbs;
  for (std::size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    const char verb = format[++i];
    if (verb != '%') verbs += verb;
  }
  return verbs;
}

// The highest %N a window text uses.
int HighestPlaceholder(const std::string& text) {
  // Looks for the highest number and not for how many there are, so the order of placeholders may
  // differ between languages: "%2, %1" and "%1, %2" both give 2. A text without any gives 0.
  int highest = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') {
      highest = std::max(highest, text[i + 1] - '0');
    }
  }
  return highest;
}

TEST_F(TextsTest, EveryMessageTheCoreCanGiveIsShownInBothLanguages) {
  std::vector<const functions::MessageFormat*> all = functions::CoreMessages();
  for (const functions::MessageFormat* format : golvara::sheets::SheetsMessages()) {
    all.push_back(format);
  }
  for (const functions::MessageFormat* format : ui::WindowMessages()) all.push_back(format);
  std::set<std::string_view> ids;
  // A cause that reads the same in any language, and arguments without words.
  const functions::Error cause = functions::Errorf(functions::msg::ReasonOther, {"42"});
  for (const functions::MessageFormat* format : all) {
    SCOPED_TRACE(std::string(format->id) + ": " + std::string(format->text));
    EXPECT_TRUE(ids.insert(format->id).second) << "identifier used twice";
    const char* key = ui::MessageKey(*format);
    ASSERT_NE(key, nullptr) << "the window has no text for this message";
    ASSERT_TRUE(models::LangEN.count(key)) << key;
    ASSERT_TRUE(models::LangIT.count(key)) << key;
    const std::string verbs = Verbs(format->text);
    // A reason the system words is said in the window's own words instead; every other
    // argument is shown.
    const bool systemWords = std::string_view(format->id).starts_with("Reason") &&
                             format->id != functions::msg::ReasonOther.id;
    const int shown = systemWords ? 0 : static_cast<int>(verbs.size());
    EXPECT_EQ(HighestPlaceholder(models::LangEN.at(key)), shown) << key;
    EXPECT_EQ(HighestPlaceholder(models::LangIT.at(key)), shown) << key;

    std::vector<functions::FormatArg> args;
    for (const char verb : verbs) {
      if (verb == 'd') {
        args.emplace_back(std::int64_t{7});
      } else if (verb == 's') {
        args.emplace_back(std::string_view("/x/1"));
      } else {
        args.emplace_back(cause);
      }
    }
    const functions::Error error = functions::Errorf(*format, args);
    EXPECT_EQ(error.message, functions::Format(format->text, args));
    functions::SetLanguage("IT");
    const QString italian = ui::ShownMessage(error);
    EXPECT_TRUE(EnglishWordsIn(italian, QString()).isEmpty())
        << italian.toStdString() << ": "
        << EnglishWordsIn(italian, QString()).join(u' ').toStdString();
    EXPECT_FALSE(italian.front().isLower()) << italian.toStdString();
    for (const char* kept : {"/x/1", "7", "42"}) {
      if (!systemWords && error.message.find(kept) != std::string::npos) {
        EXPECT_TRUE(italian.contains(QString::fromLatin1(kept))) << italian.toStdString();
      }
    }
    functions::SetLanguage("EN");
    const QString english = ui::ShownMessage(error);
    EXPECT_FALSE(english.front().isLower()) << english.toStdString();
    functions::SetLanguage("IT");
  }
}

TEST_F(TextsTest, CoreErrorsAreToldWithTheirPartsKeptAndTheirCausesTranslated) {
  namespace msg = functions::msg;
  // When `italian` is null the expected texts are not compared in full, and only the opening of
  // the Italian message is checked.
  struct Case {
    const char* name;
    functions::Error error;
    const char* italian;
    const char* english;
  };
  // The path in the first case holds "%2" on purpose: filling placeholders one after another would
  // take it for one of them and damage the path. The cases built with CheckValue need the field to
  // exist and the value to be refused, since both results are dereferenced straight away.
  const Case cases[] = {
      {"a path with a percent sign, and the system's reason",
       functions::Errorf(msg::ErrorReadingFile,
                         {functions::PathError(msg::OpOpen, "/a b/x%2.fdi", ENOENT)}),
       "Errore nella lettura del file: apertura di /a b/x%2.fdi: file o cartella inesistente",
       "Error reading file: open /a b/x%2.fdi: no such file or directory"},
      {"a failed save begins with a capital letter",
       functions::Errorf(msg::ErrorWritingUpdated,
                         {functions::PathError(msg::OpRename, "/d/p_updated.fdi", EACCES)}),
       "Errore nella scrittura del file aggiornato: rinomina di /d/p_updated.fdi: permesso "
       "negato",
       "Error writing updated file: rename /d/p_updated.fdi: permission denied"},
      {"a field named by its caption, a refused empty value",
       *functions::CheckValue(*functions::FindEditableField("Number"), ""),
       "Valore \"\" non valido per Numero: serve un valore",
       "Invalid value \"\" for Number: a value is required"},
      {"a code table by its name in the language, and a suggestion",
       *functions::CheckValue(*functions::FindEditableField("PreferredFoot"), "left"), nullptr,
       nullptr},
      {"an error the window has no text for is shown as it was made",
       [] {
         // Made by hand with a message and no format, so there is nothing to look a text up by.
         // The message is shown unchanged except for its first letter, which becomes a capital.
         functions::Error e;
         e.message = "something new";
         return e;
       }(),
       "Something new", "Something new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    functions::SetLanguage("IT");
    const std::string italian = ui::ShownMessage(c.error).toStdString();
    functions::SetLanguage("EN");
    const std::string english = ui::ShownMessage(c.error).toStdString();
    functions::SetLanguage("IT");
    if (c.italian != nullptr) {
      EXPECT_EQ(italian, c.italian);
      EXPECT_EQ(english, c.english);
    } else {
      EXPECT_TRUE(EnglishWordsIn(QString::fromStdString(italian), QString()).isEmpty()) << italian;
      // A search from the end limited to position 0 finds the text only at the very start, so this
      // checks how the message begins.
      EXPECT_EQ(italian.rfind("Valore \"left\" non valido per Piede preferito: ", 0), 0u)
          << italian;
    }
  }
}

TEST(Counts, GroupedByTheLanguageAndInTheirSingularForOne) {
  struct Case {
    const char* language;
    unsigned long long count;
    const char* players;  // CountText("count_players", count)
    const char* summary;  // the import's summary with that many of everything
  };
  // Zero takes the plural in Italian. The verb changes with the count as well, "cambia 1
  // giocatore" against "cambiano 0 giocatori", so it has to be part of the counted text and not of
  // the sentence around it.
  const Case cases[] = {
      {"IT", 0, "0 giocatori",
       "0 righe lette: cambiano 0 giocatori (0 valori), 0 righe rifiutate e "
       "non applicate."},
      {"IT", 1, "1 giocatore",
       "1 riga letta: cambia 1 giocatore (1 valore), 1 riga rifiutata e non "
       "applicata."},
      {"IT", 1000000, "1.000.000 giocatori",
       "1.000.000 righe lette: cambiano 1.000.000 giocatori (1.000.000 valori), 1.000.000 righe "
       "rifiutate e non applicate."},
      {"EN", 1, "1 player",
       "1 row read: 1 player changes (1 value), 1 row refused and not applied."},
      {"EN", 2, "2 players",
       "2 rows read: 2 players change (2 values), 2 rows refused and not applied."},
      {"EN", 1000000, "1,000,000 players",
       "1,000,000 rows read: 1,000,000 players change (1,000,000 values), 1,000,000 rows refused "
       "and not applied."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
    functions::SetLanguage(c.language);
    EXPECT_EQ(ui::CountText("count_players", c.count).toStdString(), c.players);
    // The summary is put together from four counted parts, each in its own singular or plural, so
    // a sentence may mix the two forms.
    EXPECT_EQ(ui::LabelWith("import_summary", {ui::CountText("import_rows_read", c.count),
                                               ui::CountText("import_players_change", c.count),
                                               ui::CountText("import_values", c.count),
                                               ui::CountText("import_rows_refused", c.count)})
                  .toStdString(),
              c.summary);
  }
  // A count decides the form; the other numbers only get grouped.
  functions::SetLanguage("IT");
  // The count given after the key picks the form, and the numbers in the list fill the
  // placeholders already grouped: dots in Italian, commas in English.
  EXPECT_EQ(
      ui::PluralText("table_count", 1000000, {ui::CountNumber(1000000), ui::CountNumber(1000000)})
          .toStdString(),
      "1.000.000 di 1.000.000 giocatori");
  EXPECT_EQ(
      ui::PluralText("table_count", 1, {ui::CountNumber(1), ui::CountNumber(1)}).toStdString(),
      "1 di 1 giocatore");
  functions::SetLanguage("EN");
  // The count here is the total of 1,000,000 while the first number shown is 999, the way the
  // table's count line works with its matches. Below a thousand there is nothing to group.
  EXPECT_EQ(ui::PluralText("table_count", 1000000, {ui::CountNumber(999), ui::CountNumber(1000000)})
                .toStdString(),
            "999 of 1,000,000 players");
  // The language is shared by the whole program, so it goes back to Italian for the tests that
  // follow.
  functions::SetLanguage("IT");
}

// Works from the singular to its base text: a row whose key ends in the suffix must have a partner
// without it. A text that has no singular is not reported here.
TEST(Counts, EverySingularHasItsTextAndTheSamePlaceholders) {
  for (const models::TextRow& row : models::TextRows()) {
    const std::string key(row.key);
    if (!key.ends_with(ui::kSingularSuffix)) continue;
    SCOPED_TRACE(key);
    // Cuts the suffix off the end to get the key of the general text.
    const std::string base = key.substr(0, key.size() - ui::kSingularSuffix.size());
    // Stops at a missing partner, because looking the key up with at() below would throw.
    ASSERT_TRUE(models::LangEN.count(base)) << "a singular without its text";
    // Both forms are filled from the same list of arguments, so a singular that used fewer
    // placeholders would lose one, and a singular that used more would have one left over.
    EXPECT_EQ(HighestPlaceholder(std::string(row.en)), HighestPlaceholder(models::LangEN.at(base)));
    EXPECT_EQ(HighestPlaceholder(std::string(row.it)), HighestPlaceholder(models::LangIT.at(base)));
  }
}

}  // namespace
}  // namespace uitest
