// The window at the sizes people use: the save bar in sight, no sideways scrolling, a form
// that stops growing; the status bar after an export; the path offered when no file browser
// starts; the ratings chart against the listed players.

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include "form_fixture.h"
#include "sys/file_browser.h"
#include "ui/form/details_form.h"
#include "ui/form/ratings_chart.h"
#include "ui/window/editor_split.h"
#include "ui/window/shell.h"

namespace uitest {
namespace {

// Whether `widget` lies wholly inside the window and shows some of itself.
::testing::AssertionResult InSight(QWidget* window, QWidget* widget) {
  // The corner is mapped into window coordinates so that it can be compared with window->rect(),
  // whose own corner is 0,0.
  const QRect where(widget->mapTo(window, QPoint(0, 0)), widget->size());
  // A widget scrolled out of its viewport still reports isVisible(), and only its empty
  // visibleRegion() gives it away. Without the second test, such a widget could pass as in sight.
  if (!widget->isVisible() || widget->visibleRegion().isEmpty()) {
    return ::testing::AssertionFailure() << widget->objectName().toStdString() << " is hidden";
  }
  if (!window->rect().contains(where)) {
    return ::testing::AssertionFailure()
           << widget->objectName().toStdString() << " at " << where.x() << "," << where.y() << " "
           << where.width() << "x" << where.height();
  }
  return ::testing::AssertionSuccess();
}

TEST_F(FormTest, TheWindowFitsTheScreen) {
  const auto window = ui::CreateMainWindow();
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  // The bound is at least 1, so a screen reporting an empty geometry does not demand a window of
  // no size.
  EXPECT_LE(window->width(), std::max(screen.width(), 1));
  EXPECT_LE(window->height(), std::max(screen.height(), 1));
  EXPECT_LE(window->width(), ui::kWindowWidth);
  EXPECT_NE(window->statusBar(), nullptr);
}

// The offscreen screen (800 x 600) is smaller than the window's size, so the window opens
// maximized and its status bar stays on the screen.
TEST_F(FormTest, OnASmallScreenTheWindowOpensMaximized) {
  const auto window = ui::CreateMainWindow();
  ASSERT_LT(QGuiApplication::primaryScreen()->availableGeometry().height(), ui::kWindowHeight);
  ui::ShowOnScreen(*window);
  Flush();
  EXPECT_TRUE(window->isMaximized());
  EXPECT_TRUE(window->isVisible());
}

TEST_F(FormTest, At1024x768TheSaveBarIsInSightAndNothingScrollsSideways) {
#if defined(_WIN32)
  GTEST_SKIP() << "under wine the offscreen platform measures text in other fonts than "
                  "Windows, and the window comes out wider than 1024 px; the fit is checked on "
                  "Linux";
#endif
  window_->resize(1024, 768);
  // The fixed seed lays out the same 40 players on each run, so the measured widths do not change
  // with the data.
  const testgen::Database db = testgen::Generate({.seed = 5, .players = 40});
  path_ = WriteDatabase("players.fdi", db.bytes);
  OpenThroughDialog(path_);
  for (const char* language : {"IT", "EN"}) {
    SCOPED_TRACE(language);
    ChooseLanguage(language);
    ClickRow(3);
    Flush();
    // A layout that needs more room pushes its window wider than the size asked for. Checking the
    // size in both languages catches a longer text that does this, and the checks below hold only
    // at exactly this size.
    ASSERT_EQ(window_->size(), QSize(1024, 768));
    auto* form = qobject_cast<QScrollArea*>(Form());
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->horizontalScrollBar()->isVisible())
        << "the form needs " << form->widget()->minimumSizeHint().width() << " of "
        << form->viewport()->width() << " pixels";
    for (const char* name :
         {"saveButton", "revertButton", "currentAgeLabel", "averageRating", "maxAverage"}) {
      EXPECT_TRUE(InSight(window_.get(), In<QWidget>(name))) << name;
    }
    // Scrolling the form to its end moves the fields, not the bar.
    const QPoint before = In<QPushButton>("saveButton")->mapTo(window_.get(), QPoint(0, 0));
    // Scrolling to the maximum brings the last fields into the viewport. The save button must keep
    // its place in the window, which it can do only if it lies outside the scrolled content.
    form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
    Flush();
    EXPECT_EQ(In<QPushButton>("saveButton")->mapTo(window_.get(), QPoint(0, 0)), before);
    EXPECT_TRUE(InSight(window_.get(), In<QWidget>("rightFreeKickSlider")));
  }
}

TEST_F(FormTest, AtLargeSizesTheFormStopsGrowing) {
  window_->resize(1920, 1080);
  Open({Plain()});
  Flush();
  EXPECT_LE(In<QWidget>("formContent")->width(), ui::kMaxFormWidth);
  // The lower bound catches a form that collapsed, which the upper bound alone would let through.
  EXPECT_GT(In<QWidget>("formContent")->width(), ui::kMaxFormWidth / 2);
  EXPECT_TRUE(InSight(window_.get(), In<QWidget>("saveButton")));
}

TEST_F(FormTest, SaveCsvSaysWhereTheFileWentInTheStatusBar) {
  ChooseLanguage("EN");
  Open({Plain(), PlainRecord(2, "Bianchi", "Luca Bianchi")});
  Click(Get<QPushButton>("downloadButton"));
  EXPECT_TRUE(TakeDialogs().empty());
  // The expected path is the whole database path with ".csv" added, its own extension kept. The
  // count 2 is the two records opened above.
  EXPECT_EQ(window_->statusBar()->currentMessage().toStdString(),
            "Saved 2 players to " + path_ + ".csv");
  EXPECT_FALSE(FileBytes(path_ + ".csv").empty());
}

TEST_F(FormTest, WithoutAFileBrowserTheSavedFilesPathIsOffered) {
  Open({Plain()});
  // A save makes the working copy the saved file.
  Type("numberEntry", "12");
  Save();
  TakeDialogs();
  functions::detail::SetFileBrowserProgram("/nonexistent/file-browser");
  QGuiApplication::clipboard()->clear();
  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copied" : "closed");
    dialogs_->copyPath = copy;
    Click(Get<QPushButton>("folderButton"));
    const auto shown = TakeDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::kPathCopy);
    EXPECT_EQ(shown[0].message.toStdString(),
              "Non è stato possibile avviare un gestore di file. Il file si trova qui:\n" +
                  WorkingCopy());
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), copy ? WorkingCopy() : "");
  }
  EXPECT_EQ(window_->statusBar()->currentMessage().toStdString(),
            "Percorso copiato negli appunti: " + WorkingCopy());
}

TEST_F(FormTest, TheChartFollowsTheSlidersAndTheListedPlayers) {
  testgen::RecordSpec second = PlainRecord(2, "Bianchi", "Luca Bianchi");
  second.skills = {20, 21, 22, 23, 30, 31, 32, 33, 34, 35};
  second.setPieces = {40, 41, 42, 43, 44};
  Open({Plain(), second});
  auto* chart = Form()->findChild<ui::RatingsChart*>();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->player()[0], 60);
  // The chart holds the ten skills first and the five set pieces after them, so index 14 is 10 +
  // 4, the last set piece.
  EXPECT_EQ(chart->player()[14], 84);
  ASSERT_TRUE(chart->listed().has_value());
  EXPECT_EQ(chart->listed()->count, 2u);
  EXPECT_DOUBLE_EQ(chart->listed()->average[0], 40.0);   // (60 + 20) / 2
  EXPECT_DOUBLE_EQ(chart->listed()->average[14], 64.0);  // (84 + 44) / 2
  // Nothing is saved here: the chart has to take the 5 from the slider itself, not from the stored
  // record.
  In<QSlider>("passingSlider")->setValue(5);
  EXPECT_EQ(chart->player()[6], 5);
  // Only the rows the table shows count.
  Get<QLineEdit>("searchEntry")->setText(QStringLiteral("bianchi"));
  Flush();
  ASSERT_TRUE(chart->listed().has_value());
  EXPECT_EQ(chart->listed()->count, 1u);
  // With one row left the average is that player's own value, 20, where both rows gave 40.
  EXPECT_DOUBLE_EQ(chart->listed()->average[0], 20.0);
  Get<QLineEdit>("searchEntry")->setText(QStringLiteral("nobody"));
  Flush();
  // With no rows listed there is no average at all, rather than one of zeros.
  EXPECT_FALSE(chart->listed().has_value());
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// Whether `text` is drawn whole in a box `width` pixels wide with `room` pixels of chrome.
::testing::AssertionResult Whole(const QWidget* widget, const QString& text, int width, int room) {
  const int needs = widget->fontMetrics().horizontalAdvance(text) + room;
  if (needs <= width) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << widget->objectName().toStdString() << " \"" << text.toStdString() << "\" needs "
         << needs << " of " << width << " px";
}

// At the sizes people use, in both languages: the table's share, its columns without
// sideways scrolling and their captions whole, and in the form the role selects, the sliders
// and the chart with room for what they show, the filter choices whole.
TEST_F(FormTest, AtEverySizeTheTableAndTheFormShowTheirContents) {
#if defined(_WIN32)
  GTEST_SKIP() << "wine's offscreen fonts are not Windows' own; the fit is checked on Linux";
#endif
  const testgen::Database db = testgen::Generate({.seed = 7, .players = 60});
  path_ = WriteDatabase("players.fdi", db.bytes);
  OpenThroughDialog(path_);
  struct Case {
    int width;
    int height;
  };
  const Case sizes[] = {{1024, 768}, {1280, 800}, {1440, 900}, {1920, 1080}};
  for (const Case& size : sizes) {
    for (const char* language : {"IT", "EN"}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " + language);
      ChooseLanguage(language);
      window_->resize(size.width, size.height);
      ClickRow(3);
      Flush();
      ASSERT_EQ(window_->size(), QSize(size.width, size.height));
      auto* split = Get<QSplitter>("split");
      const int table = split->sizes().value(0);
      if (size.width >= ui::kWideWindow) {
        EXPECT_GE(table, ui::kTableMinWidth);
      }
      // Beyond its widest the form leaves nothing unused: the table takes it.
      if (size.width >= 1920) {
        EXPECT_EQ(In<QWidget>("formContent")->width(), ui::kMaxFormWidth);
        EXPECT_LE(Form()->width() - ui::kMaxFormWidth, 40) << "the form's pane is wider";
      }
      auto* list = Get<QTableView>("playerList");
      EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
      const QHeaderView* header = list->horizontalHeader();
      int used = 0;
      for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        used += header->sectionSize(column);
        EXPECT_TRUE(Whole(header, list->model()->headerData(column, Qt::Horizontal).toString(),
                          header->sectionSize(column), 8));
      }
      EXPECT_LE(used, list->viewport()->width());
      for (const char* name : {"role1Entry", "role2Entry", "role3Entry", "role4Entry", "role5Entry",
                               "role6Entry", "nationalitySelect"}) {
        auto* select = In<QComboBox>(name);
        // The longest choice and the arrow.
        int longest = 0;
        for (int i = 0; i < select->count(); ++i) {
          longest = std::max(longest, select->fontMetrics().horizontalAdvance(select->itemText(i)));
        }
        EXPECT_GE(select->width(), std::min(longest, 150) + 30) << name;
      }
      // The bar under the form shows its figures and buttons whole.
      QWidget* bar = In<QWidget>("saveBar");
      for (const char* name : {"saveButton", "revertButton", "maxAverage"}) {
        QWidget* part = In<QWidget>(name);
        const QRect where(part->mapTo(bar, QPoint(0, 0)), part->size());
        EXPECT_TRUE(bar->rect().contains(where)) << name;
        EXPECT_GE(part->width(), part->minimumSizeHint().width()) << name;
      }
      for (QSlider* slider : Form()->findChildren<QSlider*>()) {
        EXPECT_GE(slider->width(), 80) << slider->objectName().toStdString();
      }
      auto* chart = Form()->findChild<ui::RatingsChart*>();
      ASSERT_NE(chart, nullptr);
      EXPECT_GE(chart->width(), chart->minimumSizeHint().width());
      EXPECT_GE(chart->height(), chart->minimumSizeHint().height())
          << "form " << Form()->width() << " chart " << chart->width();
      QWidget* panel = Get<QWidget>("filterBar");
      for (QComboBox* choice : panel->findChildren<QComboBox*>()) {
        if (!choice->isVisible()) continue;
        EXPECT_TRUE(Whole(choice, choice->currentText(), choice->width(), 24));
        const QRect where(choice->mapTo(panel, QPoint(0, 0)), choice->size());
        EXPECT_TRUE(panel->rect().contains(where)) << choice->objectName().toStdString();
      }
    }
  }
}

// A divider the user dragged stays where it was put, as the window is resized and rebuilt.
TEST_F(FormTest, TheDividerTheUserDraggedIsKept) {
#if defined(_WIN32)
  GTEST_SKIP() << "under wine the offscreen platform measures text in other fonts than "
                  "Windows, and the window comes out wider than asked for; checked on Linux";
#endif
  window_->resize(1440, 900);
  Open({Plain()});
  Flush();
  auto* split = Get<QSplitter>("split");
  const int before = split->sizes().value(0);
  QSplitterHandle* handle = split->handle(1);
  const QPoint middle = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, middle);
  QTest::mouseMove(handle, middle + QPoint(-120, 0));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(-120, 0));
  Flush();
  const int dragged = split->sizes().value(0);
  ASSERT_LT(dragged, before - 60);
  window_->resize(1920, 1080);
  Flush();
  EXPECT_EQ(split->sizes().value(0), dragged);
  ChooseLanguage("EN");
  Flush();
  EXPECT_EQ(Get<QSplitter>("split")->sizes().value(0), dragged);
}

// A changed field keeps its frame, with the tint inside it, and nothing of the form moves
// between a changed and an unchanged player or one changed only in bytes no field shows.
TEST_F(FormTest, ChangedFieldsKeepTheirFramesAndNothingMovesBetweenPlayers) {
#if defined(_WIN32)
  GTEST_SKIP() << "under wine the offscreen platform measures text in other fonts than "
                  "Windows, and the window comes out wider than asked for; checked on Linux";
#endif
  window_->resize(1440, 900);
  testgen::RecordSpec changed = PlainRecord(2, "Bianchi", "Luca Bianchi");
  testgen::RecordSpec rawOnly = PlainRecord(3, "Verdi", "Ada Verdi");
  const std::string chosen = WriteDatabase("players.fdi", Database({Plain(), changed, rawOnly}));
  changed.number = 99;
  changed.nationality = 12;
  changed.roles[1] = 3;
  rawOnly.spare[0] ^= 0x5A;
  WriteFile(Path("players_updated.fdi"), Database({Plain(), changed, rawOnly}));
  OpenThroughDialog(chosen);
  struct Shot {
    std::vector<QRect> places;
    QImage number;
  };
  const char* names[] = {"numberEntry",     "nationalitySelect", "role2Entry",  "role6Entry",
                         "dayOfBirthEntry", "speedSlider",       "skillsHeader"};
  const auto shoot = [&](int row) {
    ClickRow(row);
    Flush();
    Shot shot;
    for (const char* name : names) {
      QWidget* widget = In<QWidget>(name);
      shot.places.emplace_back(widget->mapTo(window_.get(), QPoint(0, 0)), widget->size());
    }
    shot.number = In<QWidget>("numberEntry")->grab().toImage();
    return shot;
  };
  const Shot plain = shoot(0);
  const Shot tinted = shoot(1);
  const Shot raw = shoot(2);
  EXPECT_TRUE(In<QWidget>("changedBytesNote")->isVisible());
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(tinted.places[i], plain.places[i]);
    EXPECT_EQ(raw.places[i], plain.places[i]);
  }
  // The frame is drawn alike; inside it the changed entry is tinted.
  ASSERT_EQ(tinted.number.size(), plain.number.size());
  const QPoint edge(0, plain.number.height() / 2);
  const QPoint inside(plain.number.width() - 6, plain.number.height() / 2);
  EXPECT_EQ(tinted.number.pixelColor(edge), plain.number.pixelColor(edge));
  EXPECT_NE(tinted.number.pixelColor(edge), tinted.number.pixelColor(inside));
  EXPECT_NE(tinted.number.pixelColor(inside), plain.number.pixelColor(inside));
}

}  // namespace
}  // namespace uitest
