// The window's own commands: Save in the File menu, Show saved file and what it offers when no
// file browser shows the folder, and a working copy that cannot be written.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include "form_fixture.h"
#include "sys/file_browser.h"
#include "ui/text/translations.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace uitest {
namespace {

class WindowCommandsTest : public FormTest {
 protected:
  void TearDown() override {
    functions::detail::SetBrowserWatchMs(functions::kBrowserWatchMs);
    FormTest::TearDown();
  }
  QAction* Action(const char* name) const { return Get<QAction>(name); }
  // The dialogs shown within `wait`, waiting for the first.
  std::vector<FakeDialogs::Shown> DialogsWithin(std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (dialogs_->shown.empty() && std::chrono::steady_clock::now() < end) QTest::qWait(20);
    return TakeDialogs();
  }
  std::string Script(const std::string& name, const std::string& body) const {
    const std::string path = Path(name);
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
#if !defined(_WIN32)
    ::chmod(path.c_str(), 0755);
#endif
    return path;
  }
  static std::string It(const char* key) {
    return models::LangIT.at(key);
  }
};

TEST_F(WindowCommandsTest, SaveIsInTheFileMenuAndEnabledOnlyWithEditsToSave) {
  QMenu* file = Get<QMenu>("fileMenu");
  EXPECT_TRUE(file->actions().contains(Action("saveAction")));
  EXPECT_EQ(Action("saveAction")->shortcut(), QKeySequence(QKeySequence::Save));
  EXPECT_EQ(Action("saveAction")->text().toStdString(), It("save_player_label"));
  struct Case {
    const char* name;
    std::function<void(WindowCommandsTest&)> step;
    bool enabled;
    const char* tipKey;  // when disabled
  };
  const Case cases[] = {
      {"nothing open", [](WindowCommandsTest&) {}, false, "save_no_player_tip"},
      {"a player open", [](WindowCommandsTest& t) { t.Open({Plain()}); }, false,
       "save_nothing_tip"},
      {"an edit", [](WindowCommandsTest& t) { t.Type("numberEntry", "12"); }, true, nullptr},
      {"the edit taken back", [](WindowCommandsTest& t) { t.Type("numberEntry", "7"); }, false,
       "save_nothing_tip"},
      {"another edit", [](WindowCommandsTest& t) { t.Type("numberEntry", "13"); }, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.step(*this);
    EXPECT_EQ(Action("saveAction")->isEnabled(), c.enabled);
    if (c.tipKey != nullptr) {
      EXPECT_EQ(Action("saveAction")->toolTip().toStdString(), It(c.tipKey));
    }
  }
  ASSERT_EQ(Text("numberEntry"), "13");
  // The menu item saves as the form's button does, and is off again once saved.
  Action("saveAction")->trigger();
  const auto shown = TakeDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message.toStdString(), It("update_player_ok_label"));
  EXPECT_EQ(Session().players()->PlayerAt(0).Number, 13);
  EXPECT_FALSE(Action("saveAction")->isEnabled());
}

TEST_F(WindowCommandsTest, CtrlSOnAFieldThatBreaksItsRuleNamesIt) {
  Open({Plain()});
  Type("dayOfBirthEntry", "32");
  ASSERT_TRUE(Action("saveAction")->isEnabled());
  QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
  const auto shown = TakeDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kError);
  EXPECT_NE(shown[0].message.toStdString().find("Giorno di nascita"), std::string::npos);
}

// What "Show saved file" shows: nothing until something was saved since the file was opened
// (or its working copy holds changes from before), then the file saved last.
TEST_F(WindowCommandsTest, ShowSavedFileWaitsForSomethingSavedAndShowsIt) {
  functions::detail::SetFileBrowserProgram("/nonexistent/file-browser");
  dialogs_->copyPath = true;
  const auto offered = [this]() -> std::string {
    Click(Get<QPushButton>("folderButton"));
    const auto shown = TakeDialogs();
    if (shown.size() != 1 || shown[0].kind != FakeDialogs::Kind::kPathCopy) return "<none>";
    return QGuiApplication::clipboard()->text().toStdString();
  };
  struct Case {
    const char* name;
    std::function<void(WindowCommandsTest&)> step;
    std::string shows;  // empty: disabled
  };
  const std::string csv = Path("players.fdi.csv");
  const Case cases[] = {
      {"a file opened", [](WindowCommandsTest& t) { t.Open({Plain()}); }, ""},
      {"a player saved",
       [](WindowCommandsTest& t) {
         t.Type("numberEntry", "12");
         t.Save();
       },
       Path("players_updated.fdi")},
      {"a CSV saved", [](WindowCommandsTest& t) { t.Click(t.Get<QPushButton>("downloadButton")); },
       csv},
      {"another file opened",
       [](WindowCommandsTest& t) {
         t.OpenThroughDialog(t.WriteDatabase("other.fdi", Database({Plain()})));
       },
       ""},
      {"the first file again, its working copy changed",
       [](WindowCommandsTest& t) { t.OpenThroughDialog(t.Path("players.fdi")); },
       Path("players_updated.fdi")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.step(*this);
    TakeDialogs();
    auto* button = Get<QPushButton>("folderButton");
    EXPECT_EQ(button->isEnabled(), !c.shows.empty());
    if (c.shows.empty()) {
      EXPECT_EQ(button->toolTip().toStdString(), It("show_saved_nothing_tip"));
    } else {
      EXPECT_EQ(offered(), c.shows);
    }
  }
}

#if !defined(_WIN32)

// A browser that starts but fails within the watch gets the same offer as one that cannot
// start; one that shows the folder, or fails only later, gets none. On Windows only a failed
// start counts, which the test above covers.
TEST_F(WindowCommandsTest, AFileBrowserThatFailsSoonAfterItsStartOffersThePath) {
  functions::detail::SetBrowserWatchMs(800);
  struct Case {
    const char* name;
    const char* body;
    bool offered;
  };
  const Case cases[] = {
      {"exits 1", "exit 1", true},
      {"exits 0", "exit 0", false},
      {"fails after the watch", "sleep 1.5; exit 1", false},
  };
  Open({Plain()});
  const std::string csv = Path("players.fdi.csv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = Script("browser.sh", c.body);
    functions::detail::SetFileBrowserProgram(script);
    // Save CSV opens the folder of the CSV; Show saved file then does too.
    for (const char* button : {"downloadButton", "folderButton"}) {
      SCOPED_TRACE(button);
      Click(Get<QPushButton>(button));
      const auto shown = DialogsWithin(std::chrono::milliseconds(c.offered ? 3000 : 1200));
      if (!c.offered) {
        EXPECT_TRUE(shown.empty()) << shown.front().message.toStdString();
        continue;
      }
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kPathCopy);
      EXPECT_EQ(shown[0].message.toStdString(),
                "Il gestore di file non ha potuto mostrare la cartella (" + script +
                    " è terminato con lo stato 1). Il file si trova qui:\n" + csv);
    }
  }
}

// The real xdg-open on a machine without a desktop: "no method available", status 3.
TEST_F(WindowCommandsTest, RealXdgOpenWithoutADesktopOffersThePathInBothLanguages) {
  if (::access("/usr/bin/xdg-open", X_OK) != 0) GTEST_SKIP() << "xdg-open is not installed";
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (desktop != nullptr && *desktop != '\0') GTEST_SKIP() << "a desktop session is running";
  functions::detail::SetFileBrowserProgram("xdg-open");
  const std::string csv = Path("players.fdi.csv");
  const struct {
    const char* language;
    std::string message;
  } cases[] = {
      {"IT",
       "Il gestore di file non ha potuto mostrare la cartella (/usr/bin/xdg-open è "
       "terminato con lo stato 3). Il file si trova qui:\n" +
           csv},
      {"EN",
       "The file browser could not show the folder (/usr/bin/xdg-open ended with status "
       "3). The file is here:\n" +
           csv},
  };
  Open({Plain()});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ChooseLanguage(c.language);
    dialogs_->copyPath = true;
    QGuiApplication::clipboard()->clear();
    Click(Get<QPushButton>("downloadButton"));
    const auto shown = DialogsWithin(std::chrono::seconds(6));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message.toStdString(), c.message);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), csv);
  }
}

TEST_F(WindowCommandsTest, AFailureAfterTheWindowClosedShowsNothing) {
  functions::detail::SetBrowserWatchMs(2000);
  Open({Plain()});
  functions::detail::SetFileBrowserProgram(Script("browser.sh", "sleep 0.3; exit 1"));
  Click(Get<QPushButton>("downloadButton"));
  TakeDialogs();
  window_.reset();
  QTest::qWait(800);
  Flush();
  EXPECT_TRUE(dialogs_->shown.empty());
}

// Root writes whatever the permission bits say: the window is run as the user nobody for the
// cases where the tests run as root.
class AsNobody {
 public:
  AsNobody() : root_(::geteuid() == 0), ok_(!root_ || ::seteuid(65534) == 0) {}
  ~AsNobody() {
    if (root_ && ok_) (void)!::seteuid(0);
  }
  bool ok() const { return ok_; }

 private:
  bool root_;
  bool ok_;
};

TEST_F(WindowCommandsTest, AWorkingCopyThatCannotBeWrittenIsSaidAndNothingWritesIt) {
  struct Case {
    const char* name;
    const char* language;
    unsigned fileMode;
    unsigned folderMode;
    // The bar's text, "" for no bar; %1 the working copy.
    const char* bar;
    bool saves;
    const char* tip = "";  // of the commands that write, when they cannot
  };
  const Case cases[] = {
      {"writable", "IT", 0666, 0777, "", true},
      {"read-only folder", "IT", 0666, 0555,
       "La cartella di %1 non è scrivibile (permesso negato): i salvataggi scrivono "
       "direttamente nel file, senza una copia di riserva, quindi un salvataggio interrotto può "
       "lasciarlo incompleto.",
       true},
      {"read-only file", "IT", 0444, 0777,
       "Questo file può essere letto ma non salvato: %1 (permesso negato). I comandi che lo "
       "scrivono restano disattivati; le esportazioni CSV funzionano.",
       false, "Questo file può essere letto ma non salvato: permesso negato"},
      {"read-only file, in English", "EN", 0444, 0555,
       "This file can be read but not saved: %1 (permission denied). The commands that write it "
       "stay off; the CSV exports still work.",
       false, "This file can be read but not saved: permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChooseLanguage(c.language);
    // The offscreen platform leaves no window active once the content that held the focus
    // was replaced; the keys below need an active one.
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    // The folder and both files exist before the user nobody opens them; the working copy
    // holds a change, so that revert has something to do.
    const std::string folder =
        Path("db-" + std::to_string(c.fileMode) + "-" + std::to_string(c.folderMode));
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string chosen = folder + "/players.fdi";
    const std::string working = folder + "/players_updated.fdi";
    testgen::RecordSpec changed = Plain();
    changed.number = 77;
    WriteFile(chosen, Database({Plain()}));
    WriteFile(working, Database({changed}));
    ::chmod(dir_.path().toLocal8Bit().constData(), 0755);
    ::chmod(working.c_str(), c.fileMode);
    ::chmod(folder.c_str(), c.folderMode);
    const models::Bytes before = FileBytes(working);
    {
      AsNobody nobody;
      if (!nobody.ok()) GTEST_SKIP() << "cannot act as uid 65534";
      OpenThroughDialog(chosen);
      ClickRow(0);
      TakeDialogs();
      auto* bar = Get<QLabel>("writeAccessBar");
      const std::string expected =
          QString::fromUtf8(c.bar).arg(QString::fromStdString(working)).toStdString();
      EXPECT_EQ(bar->isVisibleTo(window_.get()), *c.bar != '\0');
      if (*c.bar != '\0') {
        EXPECT_EQ(bar->text().toStdString(), expected);
      }
      // Every command that writes the working copy is off, saying why; the exports are not.
      const std::string tip = c.tip;
      for (const char* name : {"importCsvAction", "bulkEditAction", "revertSelectionAction"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Action(name)->isEnabled(), c.saves);
        if (!c.saves) {
          EXPECT_EQ(Action(name)->toolTip().toStdString(), tip);
        }
      }
      EXPECT_TRUE(Action("exportCsvAction")->isEnabled());
      EXPECT_EQ(In<QPushButton>("saveButton")->isEnabled(), c.saves);
      EXPECT_EQ(In<QPushButton>("revertButton")->isEnabled(), c.saves);
      Type("numberEntry", "12");
      EXPECT_EQ(Action("saveAction")->isEnabled(), c.saves);
      if (!c.saves) {
        EXPECT_EQ(In<QPushButton>("saveButton")->toolTip().toStdString(), tip);
        EXPECT_EQ(Action("saveAction")->toolTip(), In<QPushButton>("saveButton")->toolTip());
      }
      // Ctrl+S saves, or says why it cannot.

      QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
      const auto shown = TakeDialogs();
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].kind,
                c.saves ? FakeDialogs::Kind::kInformation : FakeDialogs::Kind::kError);
      EXPECT_EQ(Session().players()->PlayerAt(0).Number, c.saves ? 12 : 77);
    }
    EXPECT_EQ(FileBytes(working) == before, !c.saves);
    ::chmod(folder.c_str(), 0755);
    // The next file starts with the form's edits settled.
    dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kDiscard);
  }
}

// A folder (or file system) that is read-only before any working copy was made: the database
// opens as it is, said in the bar, and nothing can write it.
TEST_F(WindowCommandsTest, ADatabaseWhoseWorkingCopyCannotBeMadeOpensReadOnly) {
  ChooseLanguage("EN");
  const std::string folder = Path("read-only");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string chosen = folder + "/players.fdi";
  const std::string working = folder + "/players_updated.fdi";
  WriteFile(chosen, Database({Plain(), PlainRecord(2, "Bianchi", "Luca Bianchi")}));
  ::chmod(dir_.path().toLocal8Bit().constData(), 0755);
  ::chmod(chosen.c_str(), 0444);
  ::chmod(folder.c_str(), 0555);
  {
    AsNobody nobody;
    if (!nobody.ok()) GTEST_SKIP() << "cannot act as uid 65534";
    OpenThroughDialog(chosen);
    EXPECT_TRUE(TakeDialogs().empty());
    ASSERT_NE(Session().players(), nullptr);
    EXPECT_EQ(Session().players()->Count(), 2u);
    auto* bar = Get<QLabel>("writeAccessBar");
    EXPECT_TRUE(bar->isVisibleTo(window_.get()));
    EXPECT_EQ(bar->text().toStdString(),
              "This file can be read but not saved: " + working +
                  " (permission denied)."
                  " The commands that write it stay off; the CSV exports "
                  "still work.");
    for (const char* name : {"importCsvAction", "bulkEditAction", "revertSelectionAction"}) {
      EXPECT_FALSE(Action(name)->isEnabled()) << name;
    }
    ClickRow(1);
    EXPECT_FALSE(In<QPushButton>("saveButton")->isEnabled());
  }
  ::chmod(folder.c_str(), 0755);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(working)));
}

#endif

}  // namespace
}  // namespace uitest
