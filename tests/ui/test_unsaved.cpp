// Unsaved edits in the form are never lost without a question: every way of leaving the form
// (picking another player by mouse or keys, opening a file, switching the language, closing
// the window) asks Save, Discard or Cancel, and each answer does what it says. Also the wheel,
// which scrolls the form instead of editing what lies under the pointer.

#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <cstdio>
#include <functional>

#include "form_fixture.h"
#include "ui/form/details_form.h"
#include "ui/text/labels.h"

namespace uitest {
namespace {

class UnsavedTest : public FormTest {
 public:
  std::vector<testgen::RecordSpec> Records(std::uint8_t firstNumber = 7) const {
    testgen::RecordSpec first = Plain();
    first.number = firstNumber;
    return {first, PlainRecord(2, "Bianchi", "Luca Bianchi")};
  }
  std::string Other() {
    return WriteDatabase("other.fdi", Database({PlainRecord(5, "Neri", "Ada Neri")}));
  }
  int CurrentRow() const { return Get<QTableView>("playerList")->currentIndex().row(); }
  // A fresh window over fresh files, for one more case in the same test.
  void Restart() {
    TearDown();
    for (const char* name : {"players_updated.fdi", "other_updated.fdi"}) {
      std::remove(Path(name).c_str());
    }
    SetUp();
  }
};

struct Trigger {
  const char* name;
  std::function<void(UnsavedTest&)> fire;
  // Whether what the trigger asks for happened.
  std::function<bool(UnsavedTest&)> happened;
};

const Trigger kTriggers[] = {
    {"another player by mouse", [](UnsavedTest& t) { t.ClickRow(1); },
     [](UnsavedTest& t) { return t.View().openPosition == 1; }},
    {"another player by keys",
     [](UnsavedTest& t) {
       auto* table = t.Get<QTableView>("playerList");
       table->setFocus();
       QTest::keyClick(table, Qt::Key_Down);
     },
     [](UnsavedTest& t) { return t.View().openPosition == 1; }},
    {"opening a file", [](UnsavedTest& t) { t.OpenThroughDialog(t.Other()); },
     [](UnsavedTest& t) { return t.Session().currentFilename() == t.Path("other.fdi"); }},
    {"switching the language", [](UnsavedTest& t) { t.ChooseLanguage("EN"); },
     [](UnsavedTest&) { return functions::CurrentLanguage() == "EN"; }},
    {"closing the window", [](UnsavedTest& t) { t.window_->close(); },
     [](UnsavedTest& t) { return !t.window_->isVisible(); }},
};

TEST_F(UnsavedTest, EveryTriggerAsksAndEachAnswerDoesWhatItSays) {
  const ui::UnsavedAnswer answers[] = {ui::UnsavedAnswer::kSave, ui::UnsavedAnswer::kDiscard,
                                       ui::UnsavedAnswer::kCancel};
  for (const Trigger& trigger : kTriggers) {
    for (const ui::UnsavedAnswer answer : answers) {
      SCOPED_TRACE(std::string(trigger.name) + " answered " +
                   std::to_string(static_cast<int>(answer)));
      Restart();
      Open(Records());
      Type("numberEntry", "99");
      EXPECT_EQ(In<QPushButton>("saveButton")->text(), QStringLiteral("Salva *"));
      dialogs_->unsavedAnswers.push_back(answer);
      trigger.fire(*this);
      Flush();

      EXPECT_EQ(dialogs_->unsavedAsked, 1);
      const bool saved = answer == ui::UnsavedAnswer::kSave;
      EXPECT_EQ(FileBytes(WorkingCopy()), Database(Records(saved ? 99 : 7)));
      EXPECT_EQ(trigger.happened(*this), answer != ui::UnsavedAnswer::kCancel);
      if (answer == ui::UnsavedAnswer::kCancel) {
        // Everything stays as it was: the edit, the open player and its highlighted row.
        EXPECT_EQ(Text("numberEntry"), "99");
        EXPECT_EQ(View().openPosition, 0);
        EXPECT_EQ(CurrentRow(), 0);
        EXPECT_EQ(Session().currentFilename(), path_);
        EXPECT_EQ(functions::CurrentLanguage(), "IT");
        EXPECT_EQ(Get<QComboBox>("languageSelect")->currentText(), QStringLiteral("IT"));
        EXPECT_TRUE(window_->isVisible());
        EXPECT_TRUE(TakeDialogs().empty());
      }
    }
  }
}

TEST_F(UnsavedTest, NothingIsAskedWithoutUnsavedEdits) {
  for (const Trigger& trigger : kTriggers) {
    SCOPED_TRACE(trigger.name);
    Restart();
    Open(Records());
    // An edit taken back, and a slider moved and back, leave nothing unsaved.
    Type("numberEntry", "8");
    Type("numberEntry", "7");
    auto* speed = In<QSlider>("speedSlider");
    const int value = speed->value();
    speed->setValue(value == 0 ? 1 : value - 1);
    speed->setValue(value);
    EXPECT_EQ(In<QPushButton>("saveButton")->text(), QStringLiteral("Salva"));
    trigger.fire(*this);
    Flush();
    EXPECT_EQ(dialogs_->unsavedAsked, 0);
    EXPECT_TRUE(trigger.happened(*this));
  }
}

TEST_F(UnsavedTest, ASavedFormHasNothingUnsavedAndAFailedSaveKeepsTheEditor) {
  Open(Records());
  Type("numberEntry", "99");
  Save();
  EXPECT_EQ(In<QPushButton>("saveButton")->text(), QStringLiteral("Salva"));
  ClickRow(1);
  EXPECT_EQ(dialogs_->unsavedAsked, 0);
  EXPECT_EQ(View().openPosition, 1);

  // An edit that breaks its rule cannot be saved: the answer Save then keeps everything.
  TakeDialogs();
  Type("dayOfBirthEntry", "32");
  dialogs_->unsavedAnswers.push_back(ui::UnsavedAnswer::kSave);
  ClickRow(0);
  EXPECT_EQ(dialogs_->unsavedAsked, 1);
  EXPECT_EQ(View().openPosition, 1);
  EXPECT_EQ(Text("dayOfBirthEntry"), "32");
  const auto shown = TakeDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message,
            QStringLiteral("Correggi questo campo prima di salvare: Giorno di nascita"));
}

// Sends a wheel turn to the middle of `widget`.
void Wheel(QWidget* widget, int steps) {
  const QPointF at = QPointF(widget->rect().center());
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(widget, &event);
}

TEST_F(UnsavedTest, TheWheelScrollsTheFormAndEditsOnlyAWidgetGivenFocus) {
  window_->resize(1024, 768);
  Open(Records());
  Flush();
  auto* form = qobject_cast<ui::PlayerDetailsForm*>(Form());
  QScrollBar* bar = form->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the form must scroll at this size";
  auto* foot = In<QComboBox>("footSelect");
  auto* speed = In<QSlider>("speedSlider");
  const int footIndex = foot->currentIndex();
  const int speedValue = speed->value();
  for (QWidget* widget : {static_cast<QWidget*>(foot), static_cast<QWidget*>(speed)}) {
    SCOPED_TRACE(widget->objectName().toStdString());
    EXPECT_EQ(widget->focusPolicy(), Qt::StrongFocus);
    bar->setValue(0);
    Wheel(widget, 2);
    EXPECT_GT(bar->value(), 0) << "the wheel did not scroll the form";
    EXPECT_FALSE(widget->hasFocus());
  }
  EXPECT_EQ(foot->currentIndex(), footIndex);
  EXPECT_EQ(speed->value(), speedValue);
  EXPECT_EQ(In<QPushButton>("saveButton")->text(), QStringLiteral("Salva"));

  // Given focus by a click or Tab, a widget takes the wheel as usual.
  speed->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(speed->hasFocus());
  Wheel(speed, 1);
  EXPECT_NE(speed->value(), speedValue);
}

}  // namespace
}  // namespace uitest
