#pragma once

// Shared fixture of the editor tests: a real window on the offscreen platform, dialogs that
// answer without a modal loop, a temporary folder and small databases built record by record.

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QString>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/model.h"
#include "gen/generator.h"
#include "ui/dialogs/dialogs.h"
#include "ui/window/editor_session.h"
#include "ui/window/view_state.h"

namespace uitest {

// Records every dialog and answers the file dialog from a queue (cancel when empty).
class FakeDialogs final : public ui::Dialogs {
 public:
  enum class Kind { kError, kInformation, kPathCopy };
  struct Shown {
    Kind kind;
    QString title;
    QString message;
  };

  void ShowError(QWidget*, const QString& message) override {
    shown.push_back({Kind::kError, QString(), message});
  }
  void ShowInformation(QWidget*, const QString& title, const QString& message) override {
    shown.push_back({Kind::kInformation, title, message});
  }
  bool ShowInformationOffer(QWidget*, const QString& title, const QString& message) override {
    shown.push_back({Kind::kInformation, title, message});
    return dontShowAgain;
  }
  bool OfferPathCopy(QWidget*, const QString& message) override {
    shown.push_back({Kind::kPathCopy, QString(), message});
    return copyPath;
  }
  ui::OpenFileAnswer AskOpenFile(QWidget*, const QString& filter) override {
    ++asked;
    lastFilter = filter;
    if (answers.empty()) return {};
    ui::OpenFileAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  ui::UnsavedAnswer AskUnsavedEdits(QWidget*) override {
    ++unsavedAsked;
    if (unsavedAnswers.empty()) return ui::UnsavedAnswer::kCancel;
    const ui::UnsavedAnswer answer = unsavedAnswers.front();
    unsavedAnswers.pop_front();
    return answer;
  }

  std::vector<Shown> shown;
  std::deque<ui::OpenFileAnswer> answers;
  int asked = 0;
  // The answers to the unsaved-edits question, in order (cancel when empty), and how often it
  // was asked.
  std::deque<ui::UnsavedAnswer> unsavedAnswers;
  int unsavedAsked = 0;
  QString lastFilter;
  bool copyPath = false;       // the answer to OfferPathCopy
  bool dontShowAgain = false;  // the answer to the check box of ShowInformationOffer
};

// A player record with plain, valid values; tests change what they look at.
testgen::RecordSpec PlainRecord(std::uint8_t id, const std::string& surname,
                                const std::string& fullName);

// "DMFIv1.0" and the records one after the other.
models::Bytes Database(const std::vector<testgen::RecordSpec>& records);

// The bytes of `path`, or empty when it cannot be read.
models::Bytes FileBytes(const std::string& path);

// Writes `bytes` to `path`; fails the test when it cannot.
void WriteFile(const std::string& path, const models::Bytes& bytes);

// Every player of `database` decoded, in list order; none for nullptr.
std::vector<models::Player> AllPlayers(const functions::PlayerDatabase* database);

class EditorTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // The widget named `name` in the window; throws (failing the test) when there is none.
  template <typename T>
  T* Get(const char* name) const {
    T* widget = window_->findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr) throw std::runtime_error(std::string("no widget named ") + name);
    return widget;
  }

  // The window's session.
  ui::EditorSession& Session() const;
  // What the window's views remember: the open player, the search, the table's state.
  ui::ViewState& View() const;
  // The players of the session's database, decoded.
  std::vector<models::Player> LoadedPlayers() const { return AllPlayers(Session().players()); }

  // A path in the test's folder.
  std::string Path(const std::string& name) const;
  // Writes a database file into the folder and returns its path.
  std::string WriteDatabase(const std::string& name, const models::Bytes& bytes) const;
  // Answers the next file dialog with `path`, clicks the open button and waits until the file
  // is in.
  void OpenThroughDialog(const std::string& path);
  // Lets queued events and deferred deletions run.
  static void Flush();
  // Picks a language in the language selector, as the user does.
  void ChooseLanguage(const char* code);
  // Clicks a button with the mouse.
  static void Click(QAbstractButton* button);
  // Clicks row `row` of the player list.
  void ClickRow(int row);
  // The full names the list shows, top to bottom.
  std::vector<std::string> ListedNames() const;
  // The dialogs shown so far, then forgets them.
  std::vector<FakeDialogs::Shown> TakeDialogs();

  std::unique_ptr<QMainWindow> window_;
  FakeDialogs* dialogs_ = nullptr;
  QTemporaryDir dir_;
};

}  // namespace uitest
