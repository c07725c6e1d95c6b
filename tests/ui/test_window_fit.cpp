// The window at the sizes people use: the save bar in sight, no sideways scrolling, a form
// that stops growing; the status bar after an export; the path offered when no file browser
// starts; the ratings chart against the listed players.

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>

#include "form_fixture.h"
#include "sys/file_browser.h"
#include "ui/form/details_form.h"
#include "ui/form/ratings_chart.h"
#include "ui/window/shell.h"

namespace uitest {
namespace {

// Whether `widget` lies wholly inside the window and shows some of itself.
::testing::AssertionResult InSight(QWidget* window, QWidget* widget) {
  const QRect where(widget->mapTo(window, QPoint(0, 0)), widget->size());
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
  EXPECT_LE(window->width(), std::max(screen.width(), 1));
  EXPECT_LE(window->height(), std::max(screen.height(), 1));
  EXPECT_LE(window->width(), ui::kWindowWidth);
  EXPECT_NE(window->statusBar(), nullptr);
}

TEST_F(FormTest, At1024x768TheSaveBarIsInSightAndNothingScrollsSideways) {
#if defined(_WIN32)
  GTEST_SKIP() << "under wine the offscreen platform measures text in other fonts than "
                  "Windows, and the window comes out wider than 1024 px; the fit is checked on "
                  "Linux";
#endif
  window_->resize(1024, 768);
  const testgen::Database db = testgen::Generate({.seed = 5, .players = 40});
  path_ = WriteDatabase("players.fdi", db.bytes);
  OpenThroughDialog(path_);
  for (const char* language : {"IT", "EN"}) {
    SCOPED_TRACE(language);
    ChooseLanguage(language);
    ClickRow(3);
    Flush();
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
  EXPECT_GT(In<QWidget>("formContent")->width(), ui::kMaxFormWidth / 2);
  EXPECT_TRUE(InSight(window_.get(), In<QWidget>("saveButton")));
}

TEST_F(FormTest, SaveCsvSaysWhereTheFileWentInTheStatusBar) {
  ChooseLanguage("EN");
  Open({Plain(), PlainRecord(2, "Bianchi", "Luca Bianchi")});
  Click(Get<QPushButton>("downloadButton"));
  EXPECT_TRUE(TakeDialogs().empty());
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
  EXPECT_EQ(chart->player()[14], 84);
  ASSERT_TRUE(chart->listed().has_value());
  EXPECT_EQ(chart->listed()->count, 2u);
  EXPECT_DOUBLE_EQ(chart->listed()->average[0], 40.0);   // (60 + 20) / 2
  EXPECT_DOUBLE_EQ(chart->listed()->average[14], 64.0);  // (84 + 44) / 2
  In<QSlider>("passingSlider")->setValue(5);
  EXPECT_EQ(chart->player()[6], 5);
  // Only the rows the table shows count.
  Get<QLineEdit>("searchEntry")->setText(QStringLiteral("bianchi"));
  Flush();
  ASSERT_TRUE(chart->listed().has_value());
  EXPECT_EQ(chart->listed()->count, 1u);
  EXPECT_DOUBLE_EQ(chart->listed()->average[0], 20.0);
  Get<QLineEdit>("searchEntry")->setText(QStringLiteral("nobody"));
  Flush();
  EXPECT_FALSE(chart->listed().has_value());
}

}  // namespace
}  // namespace uitest
