// Opening a database: the working copy, the list, the title line, the export buttons, every
// load error with its dialog, the log lines, and the two export buttons' results.

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "csv/csv.h"
#include "sys/files.h"
#include "sys/paths.h"
#include "ui/text/messages.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

// The names keep the generator's order, so comparing them with the listed names checks the order
// of the rows as well as their content.
std::vector<std::string> Names(const testgen::Database& db) {
  std::vector<std::string> names;
  for (const auto& p : db.expected) names.push_back(p.FullName);
  return names;
}

// Collects what is written to standard error while it lives.
class CaptureStderr final {
 public:
  // Redirects descriptor 2 itself, so output is caught whether it goes through the stderr stream
  // or straight to the descriptor. The flush comes first because text buffered earlier would
  // otherwise end up in the capture file.
  explicit CaptureStderr(const std::string& path) : path_(path) {
    std::fflush(stderr);
    // A duplicate of the original descriptor, the only way back to it once descriptor 2 has been
    // replaced.
    saved_ = ::dup(2);
    FILE* f = std::fopen(path.c_str(), "w");
    ::dup2(::fileno(f), 2);
    // Closing the stream does not end the capture: descriptor 2 is its own duplicate of the open
    // file.
    std::fclose(f);
  }
  ~CaptureStderr() { Restore(); }
  // Reading ends the capture. Restoring first flushes what is still buffered into the file;
  // anything written to standard error afterwards goes to the original target and is not in the
  // text.
  std::string Text() {
    Restore();
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  // Runs from both Text and the destructor, so saved_ drops to -1 after the first call and a
  // second one does nothing. The flush must come before descriptor 2 is switched back, or the
  // buffered tail would miss the file.
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

class LoadTest : public EditorTest {
 protected:
  bool ExportButtonsEnabled() const {
    const bool download = Get<QPushButton>("downloadButton")->isEnabled();
    // Nothing was saved in these tests: there is no saved file to show.
    EXPECT_FALSE(Get<QPushButton>("folderButton")->isEnabled());
    return download;
  }
  std::string Title() const { return Get<QLabel>("titleLabel")->text().toStdString(); }
};

TEST_F(LoadTest, FirstOpeningCopiesTheFileAndLaterOpeningsReadTheCopy) {
  const testgen::Database first = testgen::Generate({.seed = 11, .players = 40});
  const std::string path = WriteDatabase("players.fdi", first.bytes);
  const std::string copy = Path("players_updated.fdi");

  OpenThroughDialog(path);

  EXPECT_EQ(dialogs_->asked, 1);
  EXPECT_EQ(dialogs_->lastFilter, ui::DatabaseFileFilter());
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_EQ(FileBytes(copy), first.bytes);
  EXPECT_EQ(ListedNames(), Names(first));
  EXPECT_EQ(Session().currentFilename(), path);
  EXPECT_EQ(Session().toModifyFilename(), copy);
  // The title line shows the file at once, not only after the next rebuild.
  EXPECT_EQ(Title(), "Golvara Editor Giocatori - " + path);
  EXPECT_TRUE(ExportButtonsEnabled());

  // A later opening of the same file reads the working copy as it stands, never recopying.
  const testgen::Database edited = testgen::Generate({.seed = 12, .players = 25});
  WriteFile(copy, edited.bytes);
  OpenThroughDialog(path);
  // Its players are not those of the chosen file, so none can be marked as changed.
  const auto shown = TakeDialogs();
  // An assertion rather than an expectation, because the next check indexes the first dialog.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].message.startsWith(
      QStringLiteral("Il file originale non si può leggere, quindi i giocatori modificati non "
                     "sono segnati: ")));
  EXPECT_EQ(ListedNames(), Names(edited));
  // Both files are compared after the second opening: a fresh copy would put the 40 players of
  // seed 11 back into the working copy, and a write in the other direction would change the chosen
  // file.
  EXPECT_EQ(FileBytes(path), first.bytes);
  EXPECT_EQ(FileBytes(copy), edited.bytes);
}

TEST_F(LoadTest, EachLoadFailureShowsItsMessageAndKeepsThePreviousDatabase) {
  const models::Bytes good = testgen::Generate({.seed = 3, .players = 12}).bytes;
  // Differs from the good database in its first byte alone, so a rejection can only come from the
  // case of that letter.
  models::Bytes wrongCase = good;
  wrongCase[0] = 'd';
  struct Case {
    const char* name;
    // Called inside the loop, after the good database has been opened, so each row's files appear
    // just before they are needed.
    std::function<std::string(LoadTest&)> chosen;  // prepares the files, returns the path
    const functions::MessageFormat* message;       // exact, or a prefix when `prefix`
    bool prefix;
    // Left false where the test itself puts something at the working copy's path, since that path
    // then exists whatever the load does.
    bool notADatabase;  // the chosen file gets no working copy
  };
  const Case cases[] = {
    {"chosen file missing", [](LoadTest& t) { return t.Path("missing.fdi"); },
     &functions::msg::ErrorReadingFile, true, false},
#if !defined(_WIN32)
    // A file of /proc reads as empty, whatever it shows.
    {"a file that reads as empty", [](LoadTest&) { return std::string("/proc/version"); },
     &functions::msg::InvalidHeader, false, true},
#endif
    {"working copy is a folder",
     [&](LoadTest& t) {
       // Takes the name the working copy of folder.fdi would have, so the chosen file is good and
       // only its copy cannot be read.
       QDir(t.dir_.path()).mkdir(QStringLiteral("folder_updated.fdi"));
       return t.WriteDatabase("folder.fdi", good);
     },
     &functions::msg::ErrorReadingFile, true, false},
    {"header in the wrong case",
     [&](LoadTest& t) { return t.WriteDatabase("lower.fdi", wrongCase); },
     &functions::msg::InvalidHeader, false, true},
    {"shorter than the header",
     [](LoadTest& t) {
       return t.WriteDatabase("short.fdi", {'D', 'M', 'F', 'I'});
     },
     &functions::msg::InvalidHeader, false, true},
    {"working copy is no database",
     [&](LoadTest& t) {
       // Nine bytes, one more than the eight-byte header, so the content is refused and not the
       // length. The chosen file is valid, which shows that an existing copy is the one checked.
       WriteFile(t.Path("stale_updated.fdi"), {'n', 'o', 'p', 'e', '!', '!', '!', '!', '!'});
       return t.WriteDatabase("stale.fdi", good);
     },
     &functions::msg::InvalidHeader, false, false},
    {"no player records",
     [](LoadTest& t) {
       // The header is accepted, but 200 zero bytes hold no player, so the load fails at the later
       // step with a different message.
       return t.WriteDatabase("empty.fdi", testgen::WithHeader(models::Bytes(200, 0x00)));
     },
     &functions::msg::NoPlayers, false, true},
    {"empty file", [](LoadTest& t) { return t.WriteDatabase("nothing.fdi", {}); },
     &functions::msg::InvalidHeader, false, true},
    {"header only",
     [](LoadTest& t) {
       // The boundary between two messages: these eight bytes are a complete header and give
       // NoPlayers, while the four bytes of the short file give InvalidHeader.
       return t.WriteDatabase("header.fdi", {'D', 'M', 'F', 'I', 'v', '1', '.', '0'});
     },
     &functions::msg::NoPlayers, false, true},
    {"a text file",
     [](LoadTest& t) {
       return t.WriteDatabase("notes.fdi", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l'});
     },
     &functions::msg::InvalidHeader, false, true},
  };
  const std::string goodPath = WriteDatabase("good.fdi", good);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from the good database again, so its outcome does not depend on the rows
    // before it.
    OpenThroughDialog(goodPath);
    ASSERT_TRUE(TakeDialogs().empty());
    ASSERT_TRUE(ExportButtonsEnabled());
    const std::vector<std::string> before = ListedNames();
    const std::string workingBefore = Session().toModifyFilename();

    const std::string path = c.chosen(*this);
    OpenThroughDialog(path);

    const auto shown = TakeDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kError);
    // Shown in the interface language (Italian here).
    const std::string message = shown[0].message.toStdString();
    // A prefix is the message's text up to its cause.
    const std::string want =
        c.prefix ? ui::LabelWith(ui::MessageKey(*c.message), {QString()}).toStdString()
                 : ui::ShownMessage(functions::Errorf(*c.message)).toStdString();
    // Searching backwards from position 0 can match only at the start, which makes this a
    // starts-with test. The size check then demands some text after the prefix.
    if (c.prefix) {
      EXPECT_EQ(message.rfind(want, 0), 0u) << message;
      EXPECT_GT(message.size(), want.size()) << "the cause is missing";
    } else {
      EXPECT_EQ(message, want);
    }
    EXPECT_TRUE(ExportButtonsEnabled());
    EXPECT_EQ(Session().currentFilename(), goodPath);
    EXPECT_EQ(Session().toModifyFilename(), workingBefore);
    EXPECT_EQ(Title(), "Golvara Editor Giocatori - " + goodPath);
    EXPECT_EQ(ListedNames(), before);
    if (c.notADatabase) {
      // A copy left behind would be read in place of the chosen file at the next opening, even
      // after that file had been replaced by a good one.
      EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(functions::WorkingCopyPath(path))));
    }
  }
}

TEST_F(LoadTest, FileDialogErrorAndCancel) {
  const std::string path =
      WriteDatabase("players.fdi", Database({PlainRecord(1, "Rossi", "Mario Rossi")}));
  OpenThroughDialog(path);
  ASSERT_TRUE(ExportButtonsEnabled());

  // Cancelling changes nothing.
  Click(Get<QPushButton>("openFileButton"));
  // One request from the first opening and one from this click. No answer was queued for the
  // second, which the fake dialog treats as a cancel.
  EXPECT_EQ(dialogs_->asked, 2);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_TRUE(ExportButtonsEnabled());
  EXPECT_EQ(Session().currentFilename(), path);
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"Mario Rossi"});

  // A dialog error is shown; the list and the export buttons stay.
  functions::Error portal;
  portal.message = "portal went away";
  // No path together with an error, unlike the cancel above, which carries neither.
  dialogs_->answers.push_back({std::nullopt, portal});
  Click(Get<QPushButton>("openFileButton"));
  const auto shown = TakeDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kError);
  // The interface capitalises the first letter of the error's text.
  EXPECT_EQ(shown[0].message, QStringLiteral("Portal went away"));
  EXPECT_TRUE(ExportButtonsEnabled());
  EXPECT_EQ(Session().currentFilename(), path);
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"Mario Rossi"});
}

TEST_F(LoadTest, SuccessfulLoadWritesItsLogLines) {
  const std::string path =
      WriteDatabase("players.fdi", Database({PlainRecord(1, "Rossi", "Mario Rossi"),
                                             PlainRecord(2, "Bianchi", "Luca Bianchi")}));
  // Created after the database is written, so the capture covers the opening alone.
  CaptureStderr capture(Path("stderr.txt"));
  OpenThroughDialog(path);
  const std::string log = capture.Text();
  // Searched as a substring, so whatever precedes the message on its line does not matter, while
  // the newline fixes where it ends.
  EXPECT_NE(log.find(" Bottoni 'Save CSV' e 'Show saved file' abilitati.\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find(" File caricato con successo. Chiamo refreshPlayerListFunc. Numero "
                     "giocatori: 2\n"),
            std::string::npos)
      << log;
}

TEST_F(LoadTest, CtrlOAsksForAFileFromEveryTab) {
  auto* tabs = Get<QTabWidget>("tabs");
  for (int tab = 0; tab < 3; ++tab) {
    SCOPED_TRACE(tab);
    tabs->setCurrentIndex(tab);
    const int before = dialogs_->asked;
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    // Compared with the count taken in the same pass. No answer is queued, so each request is
    // cancelled and no database is opened between tabs.
    EXPECT_EQ(dialogs_->asked, before + 1);
  }
}

TEST_F(LoadTest, SaveCsvWritesTheWholeListBesideTheChosenFileSilently) {
  const testgen::Database db = testgen::Generate({.seed = 5, .players = 30});
  const std::string path = WriteDatabase("players.fdi", db.bytes);
  OpenThroughDialog(path);
  Get<QLineEdit>("searchEntry")->setText(QStringLiteral("a"));  // the export ignores it

  Click(Get<QPushButton>("downloadButton"));

  EXPECT_TRUE(TakeDialogs().empty());
  const models::Bytes csv = FileBytes(path + ".csv");
  const std::string text(csv.begin(), csv.end());
  EXPECT_EQ(text, functions::CsvText(LoadedPlayers()));
  // One line per player plus the header line, each ended by a newline: 31 for 30 players.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
            static_cast<std::ptrdiff_t>(db.expected.size() + 1));

  Click(Get<QPushButton>("folderButton"));
  EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(LoadTest, ExportButtonFailuresShowTheErrorText) {
  const std::string path =
      WriteDatabase("players.fdi", Database({PlainRecord(1, "Rossi", "Mario Rossi")}));
  OpenThroughDialog(path);
  // A folder at the export's path keeps a file from being opened there for writing.
  QDir().mkpath(QString::fromStdString(path + ".csv"));
  Click(Get<QPushButton>("downloadButton"));
  const auto shown = TakeDialogs();
  // The core call that fails the same way, its message as the interface shows it.
  const functions::Status expected =
      functions::ExportToCsv(Session().players()->Players(), path + ".csv");
  // A status holds a value when the call failed; the checks below dereference it.
  ASSERT_TRUE(expected.has_value());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kError);
  EXPECT_EQ(shown[0].message, ui::ShownMessage(*expected));
  EXPECT_NE(shown[0].message.toStdString(), expected->message);  // translated
}

}  // namespace
}  // namespace uitest
