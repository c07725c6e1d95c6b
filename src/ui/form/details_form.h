#pragma once

#include <QList>
#include <QScrollArea>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/player.h"
#include "format/player_fields.h"
#include "sys/error.h"

class QBoxLayout;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QShortcut;
class QSlider;
class QVBoxLayout;

namespace ui {

class EditorSession;
class RatingBox;
class RatingsChart;
struct ListedRatings;

// The setting that turns the box after each save off ("Do not show this again").
inline constexpr const char* kQuietSavesKey = "confirmations/quietSaves";

// The widest the form's content grows, in pixels: wider windows leave room at the sides.
inline constexpr int kMaxFormWidth = 1180;
// Below this width of the form's pane the roles and the ratings chart are laid out narrower.
inline constexpr int kNarrowFormWidth = 800;
// The save refuses with this text once another file has been chosen after the form was built.
inline constexpr std::string_view kStaleFormKey = "stale_form";
// The save refuses with this text while the listed players do not come from the last chosen
// file (its load failed, so saves would go to the wrong working copy).
inline constexpr std::string_view kListNotCurrentKey = "list_not_current";
// The save refuses while the working copy cannot be written; the text names the reason.
inline constexpr std::string_view kReadOnlyKey = "read_only_tip";

// One of the fifteen rating sliders: what it shows and which Player field it edits.
struct RatingSlider {
  const functions::PlayerField* field;
  std::string sliderName;  // speedSlider, from the field's name
  std::string labelName;   // speedLabel
  bool core;               // one of the four that make the average
};

// The details form of one player of a session's database, in a scroll area. It keeps the
// player as decoded when the form was built; Save checks the entries, builds the edited player
// from the widgets and hands it to the session, which writes it. Dialogs open over the main
// window.
class PlayerDetailsForm final : public QScrollArea {
  Q_OBJECT

 public:
  // `position` must be a valid list position of the session's database.
  PlayerDetailsForm(EditorSession& session, std::size_t position, QWidget* mainWindow);

  // The list position and the player the form shows.
  std::size_t position() const { return position_; }
  const models::Player& player() const { return player_; }

  // What the save button and Ctrl+S run: the checks, then the write through the session's long
  // work, off the event thread for a large database (at once for a small one); the form takes
  // the saved record, or shows why the write failed keeping its edits, when it is done.
  void Save();
  // The same save written at once on this thread, for settling unsaved edits before something
  // goes on; true when the player was written.
  bool SaveNow();
  // Whether the widgets hold edits not saved yet.
  bool HasUnsavedEdits() const;
  // Why Save would refuse now (another file chosen, a working copy that cannot be written,
  // long work running), in the interface language; nothing when it would save.
  std::optional<QString> SaveRefusal() const;
  // True while the form's own save is being written.
  bool Saving() const { return saving_; }
  // What the "Revert to original" button runs: the original record back into the working
  // copy, as one step of the history.
  void RevertToOriginal();

  // As narrow as the scrolling part allows, and never narrower than the bar under it, which
  // the layout does not see.
  QSize minimumSizeHint() const override;

  // Draws `listed`, the average ratings of the players the table shows, over the chart.
  void ShowListedAverage(const ListedRatings& listed);

 signals:
  // The widgets came to hold edits not saved yet, or no longer do.
  void unsavedChanged(bool unsaved);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  using EntryRule = std::function<functions::Status(std::string_view)>;
  struct Rating {
    const RatingSlider* info = nullptr;
    std::int64_t models::Player::*field = nullptr;
    QSlider* slider = nullptr;
    RatingBox* box = nullptr;
    QLabel* label = nullptr;
    bool touched = false;  // moved since the form was built
  };
  struct Validated {
    QLineEdit* entry;
    EntryRule rule;
    const char* nameKey;  // how the gate names the field
  };

  // Building (details_form_build.cpp).
  void BuildTopFields();
  void BuildSelects();
  void BuildBirthAndBody();
  void BuildValidation();
  void BuildRatings();
  void BuildSummary();
  void BuildSaveButton();
  // Laying the widgets out (details_form_layout.cpp).
  void Assemble();
  void AddNamesSection(QVBoxLayout* column);
  QWidget* RolesSection();
  void AddPhysicalSection(QVBoxLayout* column) const;
  QWidget* SkillsSection();
  // On a narrow form the names take one column, the roles two and the chart goes under the
  // sliders, so that no select, slider or legend is cut.
  void Reflow(int width);
  QWidget* SaveRow() const;
  // Puts the bar of figures and the save button under the scrolling part.
  void PlaceBar();

  // Unsaved edits, marks against the original and the wheel (details_form_state.cpp).
  struct Snapshot {
    QStringList texts;
    QList<int> choices;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot Current() const;
  // The form's text entries and selects, in a fixed order.
  std::vector<QLineEdit*> Entries() const;
  std::vector<QComboBox*> Selects() const;
  void TrackEdits();
  void UpdateUnsavedMark();
  void ShowChanges();
  void MarkField(QWidget* widget, const QString& tip);
  void PassWheelToScrolling();
  // The widget showing each field, under the field's CSV column name.
  std::vector<std::pair<functions::FieldId, QWidget*>> FieldWidgets() const;

  functions::Status Validate(const Validated& v);
  // The calendar check of the birth date, once the user changed any of its parts.
  functions::Status DateStatus() const;
  bool DateTouched() const;
  void updateAge();
  void OnRatingChanged(std::size_t i, int value);
  std::int64_t Effective(std::size_t i) const;
  void updateAverageRating();
  void updatMaxAverage();
  // `why` is the key of the text the save button's tip gives.
  void Retire(std::string_view why);
  // Why the form may not save now, if it may not: the key of the text that says so.
  std::optional<std::string_view> Refusal() const;
  // The text of a Refusal.
  QString RefusalText(std::string_view key) const;
  // Ctrl+S belongs to the window's save command, which is disabled while the form refuses;
  // the form's own key then takes it, so that Ctrl+S still says why.
  void UpdateOwnSaveKey();
  // The shown player with the values of the widgets.
  models::Player EditedPlayer() const;
  // What a save starts from: the checks (a refusal or a failing field is shown) and the edited
  // player; nothing when it may not save.
  std::optional<models::Player> StartSave();
  // The widgets as a save took them, so that edits made while it is written stay unsaved.
  struct SavedWidgets {
    Snapshot snapshot;
    std::array<int, 15> ratings{};
  };
  SavedWidgets Taken() const;
  // Ends a save that wrote `taken` (or failed with `error`, shown then): the form takes the
  // saved record and says so. True when the player was written.
  bool FinishSave(const SavedWidgets& taken, functions::Status error);

  EditorSession& session_;
  std::size_t position_;
  QWidget* mainWindow_;
  models::Player player_;  // the record as the form was built, or as last saved
  std::uint64_t generation_;
  std::int64_t age_ = 0;
  std::int64_t avg_ = 0;

  QLabel* beginLabel_ = nullptr;
  QLabel* idLabel_ = nullptr;
  QLineEdit* numberEntry_ = nullptr;
  QLabel* positionLabel_ = nullptr;
  QLabel* surNameDigitsLabel_ = nullptr;
  QLabel* fullNameDigitsLabel_ = nullptr;
  QComboBox* nationalitySelect_ = nullptr;
  QLineEdit* surNameEntry_ = nullptr;
  QLineEdit* fullNameEntry_ = nullptr;
  QComboBox* nationOfBirthSelect_ = nullptr;
  std::array<QComboBox*, 6> roleSelects_{};
  QLineEdit* dayOfBirthEntry_ = nullptr;
  QLineEdit* monthOfBirthEntry_ = nullptr;
  QLineEdit* year1OfBirthEntry_ = nullptr;
  QLineEdit* heightEntry_ = nullptr;
  QLineEdit* weightEntry_ = nullptr;
  QComboBox* playerTypeEntry_ = nullptr;
  QComboBox* footSelect_ = nullptr;
  QComboBox* skinColorEntry_ = nullptr;
  QComboBox* hairColorEntry_ = nullptr;
  std::array<Rating, 15> ratings_{};
  QLabel* currentAgeLabel_ = nullptr;
  QLabel* averageRating_ = nullptr;
  QLabel* maxAverage_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QShortcut* saveKey_ = nullptr;
  RatingsChart* chart_ = nullptr;
  QWidget* bar_ = nullptr;  // under the scrolling part, always in sight
  QGridLayout* roleGrid_ = nullptr;
  std::array<QWidget*, 3> roleCells_{};
  QGridLayout* nameGrid_ = nullptr;
  std::array<QWidget*, 2> nameCells_{};
  QBoxLayout* skillsRow_ = nullptr;
  bool narrow_ = false;
  QPushButton* revertButton_ = nullptr;
  QLabel* changedBytesNote_ = nullptr;
  std::vector<Validated> validated_;
  Snapshot saved_;  // the widgets as built or last saved
  bool saving_ = false;
};

// The details form of the player at list position `position` of `session`'s database.
PlayerDetailsForm* CreatePlayerDetailsForm(EditorSession& session, std::size_t position,
                                           QWidget* mainWindow);

}  // namespace ui
