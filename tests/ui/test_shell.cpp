// The window, the language switch, the tab-selection refresh, the commands shared by buttons,
// menus and keys, and the two placeholder tabs.

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include "ui/table/player_table_model.h"
#include "ui/text/labels.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

// Drives the real window through its named widgets and compares what it shows with one table of
// captions per language. A change of language replaces the central widget, so the tests look
// widgets up again afterwards and carry only the session and database pointers across the change.
// Messages go to fake dialogs, which hold them until TakeDialogs hands them over; a test that
// skips it would find old messages among the new ones. ExpectTexts is the common check, used for
// the empty window and for one with a player open.
struct LanguageTexts {
  const char* language;
  const char* languageLabel;
  const char* tabs[3];
  const char* openFile;
  const char* saveCsv;
  const char* showSavedFile;
  const char* searchPlaceholder;
  // Only the start of the title label: ExpectTexts appends the path, so with no file the label
  // ends in the dash and space.
  const char* title;
  const char* prompt;
};

const LanguageTexts kItalian = {
    "IT",
    "Lingua",
    {"Editor Giocatori", "Modifiche Squadra", "Nuovo Giocatore"},
    "Apri File",
    "Salva CSV",
    "Mostra file salvato",
    "Cerca nome giocatore...",
    "Golvara Editor Giocatori - ",
    "Seleziona il giocatore dalla lista per vedere e modificare i dati."};
const LanguageTexts kEnglish = {"EN",
                                "Language",
                                {"Player Editor", "Team Modifications", "New Player"},
                                "Open File",
                                "Save CSV",
                                "Show saved file",
                                "Search player name...",
                                "Golvara Player Editor - ",
                                "Select a player from the list to view and edit details."};

class ShellTest : public EditorTest {
 protected:
  // The window's texts in `want`'s language; the details pane shows the prompt unless
  // `formOpen`.
  void ExpectTexts(const LanguageTexts& want, const std::string& path, bool formOpen = false) {
    SCOPED_TRACE(want.language);
    // The title is the same in every language: the listed file's name, then the program's.
    const QString file = QFileInfo(QString::fromStdString(path)).fileName();
    // A file is named only when a path is given and players are loaded. "[*]" is Qt's marker for
    // the modified sign, and windowTitle() returns it as it was set, so it belongs in the expected
    // text: "players.fdi[*] — Golvara Player Editor".
    EXPECT_EQ(window_->windowTitle(),
              path.empty() || !Session().players()
                  ? QStringLiteral("Golvara Player Editor")
                  : file + QStringLiteral("[*] \u2014 Golvara Player Editor"));
    EXPECT_EQ(Get<QComboBox>("languageSelect")->currentText().toStdString(), want.language);
    EXPECT_EQ(Get<QLabel>("languageLabel")->text().toStdString(), want.languageLabel);
    auto* tabs = Get<QTabWidget>("tabs");
    ASSERT_EQ(tabs->count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs->tabText(i).toStdString(), want.tabs[i]);
    // Callers must expect the editor tab in front; a rebuild returns to it even from another tab.
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(Get<QPushButton>("openFileButton")->text().toStdString(), want.openFile);
    EXPECT_EQ(Get<QPushButton>("downloadButton")->text().toStdString(), want.saveCsv);
    EXPECT_EQ(Get<QPushButton>("folderButton")->text().toStdString(), want.showSavedFile);
    EXPECT_EQ(Get<QLineEdit>("searchEntry")->placeholderText().toStdString(),
              want.searchPlaceholder);
    // The label carries the whole path, where the window title has the file name alone.
    EXPECT_EQ(Get<QLabel>("titleLabel")->text().toStdString(), want.title + path);
    auto* right = Get<QStackedWidget>("rightContent");
    // One page exactly: the prompt and the form replace each other and do not pile up in the
    // stack.
    ASSERT_EQ(right->count(), 1);
    if (formOpen) {
      EXPECT_EQ(right->widget(0)->objectName(), QStringLiteral("playerDetailsForm"));
      return;
    }
    auto* prompt = qobject_cast<QLabel*>(right->widget(0));
    // A fatal failure here ends the helper, not the test that called it.
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text().toStdString(), want.prompt);
  }
};

TEST_F(ShellTest, StartsInItalianWithNothingLoaded) {
#if !defined(_WIN32)
  // The preferred size, unless the screen is smaller. (Under wine the offscreen platform
  // measures text in other fonts than Windows, and the window comes out wider than its screen.)
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  // boundedTo takes the smaller value for width and height separately: a free area of 1280 by 1024
  // gives 1280 by 900.
  EXPECT_EQ(window_->size(), QSize(1440, 900).boundedTo(screen));
#endif
  auto* select = Get<QComboBox>("languageSelect");
  ASSERT_EQ(select->count(), 2);
  EXPECT_EQ(select->itemText(0), QStringLiteral("EN"));
  EXPECT_EQ(select->itemText(1), QStringLiteral("IT"));
  EXPECT_EQ(select->placeholderText(), QStringLiteral("(Seleziona)"));
  ExpectTexts(kItalian, "");
  EXPECT_EQ(Get<QTableView>("playerList")->model()->rowCount(), 0);
  EXPECT_TRUE(Get<QPushButton>("openFileButton")->isEnabled());
  // Exporting and showing the saved file need a loaded list, while opening a file has to work from
  // the start.
  EXPECT_FALSE(Get<QPushButton>("downloadButton")->isEnabled());
  EXPECT_FALSE(Get<QPushButton>("folderButton")->isEnabled());
}

TEST_F(ShellTest, LanguageChoicesRebuildOnlyWhenTheLanguageChanges) {
  struct Step {
    const char* choice;
    bool rebuilds;
    const LanguageTexts* texts;
  };
  // The window starts in Italian, so the first step is a change, the second repeats the language
  // in force and the third changes back.
  const Step steps[] = {{"EN", true, &kEnglish}, {"EN", false, &kEnglish}, {"IT", true, &kItalian}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.choice);
    // The central widget's address shows whether the window was rebuilt: a repeated choice must
    // leave the same widget in place.
    QWidget* before = window_->centralWidget();
    ChooseLanguage(step.choice);
    EXPECT_EQ(window_->centralWidget() != before, step.rebuilds);
    EXPECT_EQ(functions::CurrentLanguage(), step.choice);
    ExpectTexts(*step.texts, "");
  }
}

TEST_F(ShellTest, RebuildKeepsTheLoadedListSearchAndOpenPlayer) {
  const std::string path = WriteDatabase(
      "players.fdi",
      Database({PlainRecord(1, "Rossi", "Mario Rossi"), PlainRecord(2, "Bianchi", "Luca Bianchi"),
                PlainRecord(3, "Rossetti", "Ugo Rossetti")}));
  OpenThroughDialog(path);
  Get<QLineEdit>("searchEntry")->setText(QStringLiteral("ross"));
  ClickRow(1);
  ASSERT_EQ(Get<QStackedWidget>("rightContent")->widget(0)->objectName(),
            QStringLiteral("playerDetailsForm"));
  Get<QTabWidget>("tabs")->setCurrentIndex(2);
  const ui::EditorSession* session = &Session();
  const functions::PlayerDatabase* document = Session().players();

  ChooseLanguage("EN");

  // The same session and database, not a reloaded one; the open player stays open and
  // highlighted.
  EXPECT_EQ(&Session(), session);
  EXPECT_EQ(Session().players(), document);
  EXPECT_EQ(View().openPosition, 2);
  ExpectTexts(kEnglish, path, true);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Mario Rossi", "Ugo Rossetti"}));
  EXPECT_EQ(Get<QLineEdit>("searchEntry")->text(), QStringLiteral("ross"));
  auto* model = qobject_cast<ui::PlayerTableModel*>(Get<QTableView>("playerList")->model());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->SelectedId(), std::optional<std::string>("1003"));
  EXPECT_EQ(Get<QTableView>("playerList")->currentIndex().row(), 1);
  // The export buttons follow the loaded list, also in a rebuilt tab.
  EXPECT_TRUE(Get<QPushButton>("downloadButton")->isEnabled());
  // Nothing was saved yet, so there is no saved file to show.
  EXPECT_FALSE(Get<QPushButton>("folderButton")->isEnabled());
  EXPECT_TRUE(TakeDialogs().empty());

  // The rebuilt widgets follow the session's later loads: a failed one, then a good one.
  const std::string missing = Path("missing.fdi");
  OpenThroughDialog(missing);
  EXPECT_EQ(TakeDialogs().size(), 1u);
  EXPECT_TRUE(Get<QPushButton>("downloadButton")->isEnabled());
  EXPECT_EQ(Get<QLabel>("titleLabel")->text().toStdString(), kEnglish.title + path);
  OpenThroughDialog(WriteDatabase("other.fdi", Database({PlainRecord(7, "Rossa", "Ada Rossa")})));
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_TRUE(Get<QPushButton>("downloadButton")->isEnabled());
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"Ada Rossa"});
}

TEST_F(ShellTest, SelectingTheEditorTabRefreshesTheListOnlyWithPlayersLoaded) {
  struct Case {
    const char* name;
    bool loaded;
    int from;
    int to;
    bool refreshes;
    const char* language;  // chosen first: the rebuilt tab has another caption
  };
  // The order matters, because all cases share one window and a loaded file stays loaded: the case
  // with nothing loaded has to come first.
  const Case cases[] = {
      {"editor tab, nothing loaded", false, 1, 0, false, "IT"},
      {"editor tab, players loaded", true, 1, 0, true, "IT"},
      {"team tab", true, 0, 1, false, "IT"},
      {"new player tab", true, 0, 2, false, "IT"},
      {"rebuilt editor tab, in English", true, 1, 0, true, "EN"},
      {"team tab, in English", true, 0, 1, false, "EN"},
  };
  const std::string path =
      WriteDatabase("players.fdi", Database({PlainRecord(1, "Rossi", "Mario Rossi")}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.loaded && Session().PlayerCount() == 0) {
      OpenThroughDialog(path);
      TakeDialogs();
    }
    // Chosen before any widget is looked up, since a rebuild replaces the tabs and the table that
    // the spy watches.
    ChooseLanguage(c.language);
    auto* tabs = Get<QTabWidget>("tabs");
    // Moves to the starting tab before the spy exists, so a refresh caused by this step is not
    // counted. The "new player tab" case begins on tab 1, left there by the case before, and going
    // to 0 resets the model once already.
    tabs->setCurrentIndex(c.from);
    QSignalSpy refreshes(Get<QTableView>("playerList")->model(), &QAbstractItemModel::modelReset);
    tabs->setCurrentIndex(c.to);
    EXPECT_EQ(refreshes.count(), c.refreshes ? 1 : 0);
  }
}

// Each command is one action: its toolbar button, its menu items and its keys are views of it.
TEST_F(ShellTest, FileAndHelpMenusAndTheRecentFiles) {
  const std::string first =
      WriteDatabase("first.fdi", Database({PlainRecord(1, "Rossi", "Mario Rossi")}));
  const std::string second =
      WriteDatabase("second.fdi", Database({PlainRecord(2, "Bianchi", "Luca Bianchi")}));
  // With no file opened yet there is nothing to list, so the submenu is disabled.
  EXPECT_FALSE(Get<QMenu>("recentMenu")->isEnabled());
  OpenThroughDialog(first);
  OpenThroughDialog(second);
  TakeDialogs();

  // The File menu holds the toolbar's own actions.
  const QList<QAction*> file = Get<QMenu>("fileMenu")->actions();
  for (const char* name : {"openFileAction", "exportCsvAction", "exportListedCsvAction",
                           "importCsvAction", "showSavedFileAction", "quitAction"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(file.contains(Get<QAction>(name)));
  }
  // The recent files, newest first; choosing one opens it and puts it first.
  QMenu* recent = Get<QMenu>("recentMenu");
  // Fatal, because the next lines index both entries.
  ASSERT_EQ(recent->actions().size(), 2);
  EXPECT_EQ(recent->actions()[0]->text().toStdString(), second);
  EXPECT_EQ(recent->actions()[1]->text().toStdString(), first);
  recent->actions()[1]->trigger();
  EXPECT_EQ(Session().loadedFilename(), first);
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"Mario Rossi"});
  // The actions are asked for again, as opening the file has changed their order.
  EXPECT_EQ(Get<QMenu>("recentMenu")->actions()[0]->text().toStdString(), first);

  // Help: the shortcuts and the version, in the language.
  Get<QAction>("shortcutsAction")->trigger();
  Get<QAction>("aboutAction")->trigger();
  const auto shown = TakeDialogs();
  // The messages come in the order the actions were triggered: shortcuts first, then the version.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, QStringLiteral("Scorciatoie da tastiera"));
  EXPECT_TRUE(shown[0].message.contains(QStringLiteral("Ctrl+O\tApri un database")));
  // Only the start of the version is compared, so later digits may change without touching the
  // test.
  EXPECT_TRUE(shown[1].message.startsWith(QStringLiteral("Golvara Player Editor 0.")))
      << shown[1].message.toStdString();

  // Comes last because it closes the window; nothing was edited, so no unsaved changes stand in
  // the way.
  Get<QAction>("quitAction")->trigger();
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(ShellTest, ButtonsMenusAndKeysAreOneActionPerCommand) {
  OpenThroughDialog(
      WriteDatabase("players.fdi", Database({PlainRecord(1, "Rossi", "Mario Rossi")})));
  TakeDialogs();
  struct Button {
    const char* button;
    const char* action;
  };
  const Button buttons[] = {
      {"openFileButton", "openFileAction"},   {"downloadButton", "exportCsvAction"},
      {"xlsxButton", "exportXlsxAction"},     {"listedCsvButton", "exportListedCsvAction"},
      {"importCsvButton", "importCsvAction"}, {"folderButton", "showSavedFileAction"},
  };
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.button);
    auto* action = Get<QAction>(b.action);
    auto* button = Get<QPushButton>(b.button);
    EXPECT_EQ(button->text(), action->iconText());
    action->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    action->setEnabled(true);
    EXPECT_TRUE(button->isEnabled());
  }

  // The table's context menu and the Edit menu hold the same actions.
  const QList<QAction*> menu = Get<QMenu>("editMenu")->actions();
  const QList<QAction*> context = Get<QTableView>("playerList")->actions();
  for (const char* name : {"revertSelectionAction", "bulkEditAction"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(menu.contains(Get<QAction>(name)));
    EXPECT_TRUE(context.contains(Get<QAction>(name)));
  }

  // The button, Ctrl+O and the action run the open command once each: no second way to it
  // competes for the keys.
  auto* open = Get<QAction>("openFileAction");
  QSignalSpy triggered(open, &QAction::triggered);
  const int asked = dialogs_->asked;
  Click(Get<QPushButton>("openFileButton"));
  QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
  open->trigger();
  EXPECT_EQ(triggered.count(), 3);
  EXPECT_EQ(dialogs_->asked, asked + 3);
}

TEST_F(ShellTest, PlaceholderTabsAnnounceTheirFeatureInBothLanguages) {
  struct Case {
    const char* language;
    const char* content;
    const char* notice;
    const char* button;
  };
  // Cases of one language stand together, so the second of each pair runs on the window as the
  // first left it, without a rebuild.
  const Case cases[] = {
      {"EN", "teamModificationsContent", "Team Modifications - Coming Soon -", "Coming soon..."},
      {"EN", "newPlayerContent", "New Player - Coming Soon -", "Coming soon..."},
      {"IT", "teamModificationsContent", "Modifiche Squadra - Prossimamente -", "In arrivo..."},
      {"IT", "newPlayerContent", "Nuovo Giocatore - Prossimamente -", "In arrivo..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.content);
    ChooseLanguage(c.language);
    auto* content = Get<QWidget>(c.content);
    auto* tabs = Get<QTabWidget>("tabs");
    tabs->setCurrentWidget(content);
    // Both placeholder tabs use these object names, so the search starts at the tab's own content;
    // from the window it could find the other tab's widgets.
    auto* notice = content->findChild<QLabel*>(QStringLiteral("comingSoonLabel"));
    auto* button = content->findChild<QPushButton*>(QStringLiteral("placeholderButton"));
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(notice->text().toStdString(), c.notice);
    // Tests the horizontal bit alone, since the alignment may hold a vertical flag as well.
    EXPECT_TRUE(notice->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(button->text().toStdString(), c.button);

    // Taken before the click to show that the button only informs: neither the central widget nor
    // the chosen tab may change.
    QWidget* before = window_->centralWidget();
    Click(button);
    const auto shown = TakeDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kInformation);
    EXPECT_EQ(shown[0].title, QStringLiteral("Info"));
    // The message repeats the button's caption, so it follows the language, while the title is
    // "Info" in both.
    EXPECT_EQ(shown[0].message.toStdString(), c.button);
    EXPECT_EQ(window_->centralWidget(), before);
    EXPECT_EQ(tabs->currentWidget(), content);
  }
}

}  // namespace
}  // namespace uitest
