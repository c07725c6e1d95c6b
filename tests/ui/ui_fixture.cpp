/*
 * Builds the surroundings of each editor test and plays the user's part in them. SetUp puts the
 * language, fake dialogs and empty settings in place before it creates the window, and TearDown
 * takes them down with the window first. The helpers in between drive real widgets by mouse or by
 * value, while answers queued in the fake dialogs stand in for the user's replies. Free functions
 * build database images from records and read files back, so a test can compare bytes. Failures in
 * the helpers are thrown as exceptions, which end the test.
 */
#include "ui_fixture.h"

#include <QComboBox>
#include <QSettings>
#include <QTest>

#include "csv/csv.h"
#include "sys/files.h"
#include "ui/text/labels.h"
#include "ui/window/shell.h"

namespace uitest {

testgen::RecordSpec PlainRecord(std::uint8_t id, const std::string& surname,
                                const std::string& fullName) {
  testgen::RecordSpec spec;
  // Only the second byte varies, so records in one database need different `id` arguments to have
  // different Ids.
  spec.id = {0x10, id};
  spec.number = 7;
  auto encodedSurname = testgen::EncodeName(surname);
  auto encodedFullName = testgen::EncodeName(fullName);
  if (!encodedSurname || !encodedFullName) {
    throw std::runtime_error("a test name has a character the database cannot hold");
  }
  spec.surname = *encodedSurname;
  spec.fullName = *encodedFullName;
  spec.position = 3;
  spec.roles = {9, 0, 0, 0, 0, 0};
  spec.nationality = 36;
  spec.skin = 1;
  spec.hair = 3;
  spec.playerType = 3;
  spec.day = 5;
  spec.month = 7;
  spec.year = 1975;
  spec.height = 182;
  spec.weight = 77;
  spec.nationOfBirth = 31;
  spec.middle = models::Bytes(6, 0x11);
  spec.skills = {60, 61, 62, 63, 70, 71, 72, 73, 74, 75};
  spec.foot = 1;
  spec.setPieces = {80, 81, 82, 83, 84};
  return spec;
}

models::Bytes Database(const std::vector<testgen::RecordSpec>& records) {
  models::Bytes image;
  for (const auto& spec : records) {
    const models::Bytes record = testgen::BuildRecord(spec);
    image.insert(image.end(), record.begin(), record.end());
  }
  return testgen::WithHeader(image);
}

models::Bytes FileBytes(const std::string& path) {
  auto bytes = functions::ReadWholeFile(path);
  // An unreadable file and an empty one give the same result, so a test that expects content
  // should compare with it.
  return bytes ? *bytes : models::Bytes{};
}

void WriteFile(const std::string& path, const models::Bytes& bytes) {
  std::string error;
  if (!testgen::WriteDatabase(path, bytes, &error)) throw std::runtime_error(error);
}

std::vector<models::Player> AllPlayers(const functions::PlayerDatabase* database) {
  std::vector<models::Player> players;
  if (database == nullptr) return players;
  for (std::size_t i = 0; i < database->Count(); ++i) players.push_back(database->PlayerAt(i));
  return players;
}

void EditorTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  functions::SetLanguage("IT");
  auto fake = std::make_unique<FakeDialogs>();
  // The plain pointer is taken before the move empties `fake`. It is for queueing answers and
  // reading what was shown, and it must not be used once TearDown has replaced the dialogs.
  dialogs_ = fake.get();
  ui::SetDialogs(std::move(fake));
  // Nothing starts a real file browser during the tests.
#if defined(_WIN32)
  functions::detail::SetFileBrowserProgram("hostname");  // ends at once, whatever it is given
#else
  functions::detail::SetFileBrowserProgram("true");
#endif
  // Every test starts from the default table, as on a first run.
  QSettings().clear();
  window_ = ui::CreateMainWindow();
  window_->show();
  window_->activateWindow();
  // Keyboard focus needs an active window; without this wait, tests of keys and focus would depend
  // on timing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
}

void EditorTest::TearDown() {
  // The window goes first, and its deferred deletions run, while the fake dialogs are still
  // installed for anything that asks on the way out.
  window_.reset();
  Flush();
  ui::SetDialogs(nullptr);
  functions::SetLanguage("IT");
}

ui::EditorSession& EditorTest::Session() const {
  return ui::SessionOf(window_.get());
}

ui::ViewState& EditorTest::View() const {
  return ui::ViewOf(window_.get());
}

std::string EditorTest::Path(const std::string& name) const {
  return dir_.path().toStdString() + "/" + name;
}

std::string EditorTest::WriteDatabase(const std::string& name, const models::Bytes& bytes) const {
  const std::string path = Path(name);
  WriteFile(path, bytes);
  return path;
}

void EditorTest::OpenThroughDialog(const std::string& path) {
  // The answer must be queued before the click, since the file dialog is asked during it and an
  // empty queue means cancel.
  dialogs_->answers.push_back({path, std::nullopt});
  Click(Get<QAbstractButton>("openFileButton"));
  // A large file opens on another thread.
  Session().work().WaitIdle();
}

void EditorTest::Flush() {
  QCoreApplication::processEvents();
  // processEvents() does not carry out deleteLater() when called outside an event loop, so those
  // deletions are sent by hand. The last call then handles whatever they posted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void EditorTest::ChooseLanguage(const char* code) {
  auto* select = Get<QComboBox>("languageSelect");
  // `code` must be the exact text of an entry: findText() gives -1 otherwise, which clears the
  // selection. Choosing the entry already current emits no change.
  select->setCurrentIndex(select->findText(QString::fromLatin1(code)));
  Flush();
}

void EditorTest::Click(QAbstractButton* button) {
  QTest::mouseClick(button, Qt::LeftButton);
}

void EditorTest::ClickRow(int row) {
  auto* list = Get<QTableView>("playerList");
  const QModelIndex index = list->model()->index(row, 0);
  // The row has to be scrolled into view first, because visualRect() is in viewport coordinates
  // and a row out of sight would put the click outside the viewport.
  list->scrollTo(index);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualRect(index).center());
}

std::vector<std::string> EditorTest::ListedNames() const {
  auto* list = Get<QTableView>("playerList");
  std::vector<std::string> names;
  for (int row = 0; row < list->model()->rowCount(); ++row) {
    names.push_back(list->model()->index(row, 0).data().toString().toStdString());
  }
  return names;
}

std::vector<FakeDialogs::Shown> EditorTest::TakeDialogs() {
  std::vector<FakeDialogs::Shown> shown;
  // The swap empties the fake's list, so the next call returns only newer dialogs. Queued answers
  // and the asked counters are left as they are.
  shown.swap(dialogs_->shown);
  return shown;
}

}  // namespace uitest
