#include "ui/window/editor_tab.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "ui/form/details_form.h"
#include "ui/form/ratings_chart.h"
#include "ui/form/widgets.h"
#include "ui/table/player_list_panel.h"
#include "ui/table/player_table_model.h"
#include "ui/table/player_table_view.h"
#include "ui/window/edit_actions.h"
#include "ui/window/editor_session.h"
#include "ui/window/editor_split.h"
#include "ui/window/editor_toolbar.h"
#include "ui/window/unsaved_edits.h"
#include "ui/window/view_state.h"
#include "ui/window/write_access.h"

namespace ui {

namespace {

QLabel* MakePrompt() {
  QLabel* prompt =
      MakeLabel(QStringLiteral("rightContentPrompt"), LabelText("rightContent_lable"), false);
  prompt->setAlignment(Qt::AlignCenter);
  prompt->setWordWrap(true);
  return prompt;
}

// The right side of the tab: the prompt until a row is opened, then that player's form.
QStackedWidget* MakeDetailsPane() {
  auto* rightContent = new QStackedWidget;
  rightContent->setObjectName(QStringLiteral("rightContent"));
  rightContent->addWidget(MakePrompt());
  return rightContent;
}

}  // namespace

// Opens rows of the table in the details pane. A click, Enter, or moving the cursor with the
// keys opens the row under the cursor. The highlighted row is the open player's and no other:
// when the question about unsaved edits is cancelled, and when the rows are filtered or sorted
// again (then it is scrolled into sight). It watches the widgets of its tab, which outlive it.
class EditorTab::RowOpener final : public QObject {
 public:
  RowOpener(EditorTab* tab, QWidget* mainWindow, EditorSession& session, ViewState& view,
            PlayerTableModel* model, PlayerTableView* table, QStackedWidget* rightContent)
      : tab_(tab),
        mainWindow_(mainWindow),
        session_(session),
        view_(view),
        model_(model),
        table_(table),
        rightContent_(rightContent) {
    Connect();
  }

  PlayerDetailsForm* ShownForm() const {
    return rightContent_ ? qobject_cast<PlayerDetailsForm*>(rightContent_->currentWidget())
                         : nullptr;
  }

  // Opens the player at list position `position` in the details pane; every record opens
  // itself, also when several share one Id.
  void OpenPosition(std::size_t position) {
    const functions::PlayerDatabase& players = *session_.players();
    model_->SetSelectedId(players.IdAt(position));
    view_.openPosition = static_cast<std::int64_t>(position);
    formGeneration_ = session_.loadGeneration();
    ShowForm(CreatePlayerDetailsForm(session_, position, mainWindow_));
    ShowListedAverage();
  }

  // Opens `position` from outside the table (a window listing players).
  bool OpenFromOutside(std::size_t position) {
    if (session_.players() == nullptr || position >= session_.PlayerCount()) return false;
    const bool open = static_cast<std::int64_t>(position) == view_.openPosition && HasForm() &&
                      formGeneration_ == session_.loadGeneration();
    if (!open) {
      if (!SettleUnsavedEdits(mainWindow_, ShownForm())) {
        HighlightOpen();
        return false;
      }
      OpenPosition(position);
    }
    HighlightOpen();
    ScrollToOpen();
    return true;
  }

  // Highlights the row of the open player, or none when it is not shown, without opening.
  void HighlightOpen() {
    const std::int64_t open = view_.openPosition;
    const auto row = open >= 0 ? model_->RowOf(static_cast<std::size_t>(open)) : std::nullopt;
    const QSignalBlocker quiet(table_->selectionModel());
    if (!row) {
      table_->selectionModel()->clear();
      return;
    }
    const QModelIndex current = table_->currentIndex();
    const int column =
        current.isValid() ? current.column() : table_->horizontalHeader()->logicalIndexAt(0);
    const QModelIndex index = model_->index(*row, std::max(column, 0));
    table_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The blocked selection model does not tell the view; repaint it by hand.
    table_->viewport()->update();
  }

  EditorTab::Step OpenNeighbour(int step) {
    const int rows = model_->rowCount();
    if (rows == 0) return Step::kNoRows;
    const std::int64_t open = view_.openPosition;
    const auto row = open >= 0 ? model_->RowOf(static_cast<std::size_t>(open)) : std::nullopt;
    const int target = row ? *row + step : (step > 0 ? 0 : rows - 1);
    if (target < 0 || target >= rows) return Step::kAtEnd;
    const QModelIndex current = table_->currentIndex();
    const int column =
        current.isValid() ? current.column() : table_->horizontalHeader()->logicalIndexAt(0);
    if (current.isValid() && current.row() == target) {
      Open(target);
    } else {
      // The row opens as the current row moves to it, as with the arrow keys.
      table_->selectionModel()->setCurrentIndex(
          model_->index(target, std::max(column, 0)),
          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    table_->scrollTo(table_->currentIndex());
    return view_.openPosition == open ? Step::kKept : Step::kOpened;
  }

  void ReloadOpenForm() {
    const std::int64_t open = view_.openPosition;
    if (open >= 0 && HasForm() && static_cast<std::size_t>(open) < session_.PlayerCount()) {
      OpenPosition(static_cast<std::size_t>(open));
    }
  }

 private:
  void Connect() {
    // A click that the unsaved-edits question sent back to the open row opens nothing.
    const auto openIfCurrent = [this](const QModelIndex& index) {
      if (index.row() == table_->currentIndex().row()) Open(index.row());
    };
    connect(table_, &QTableView::activated, this, openIfCurrent);
    connect(table_, &QTableView::clicked, this, openIfCurrent);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
              if (current.isValid()) Open(current.row());
            });
    // A click or key the question was cancelled on may go on selecting rows after it (a
    // click selects its row, Shift a range); the open player's row takes the highlight back.
    connect(table_, &PlayerTableView::inputHandled, this, [this] {
      if (std::exchange(cancelled_, false)) HighlightOpen();
    });
    connect(model_, &PlayerTableModel::rowsRefreshed, this, [this] {
      HighlightOpen();
      ScrollToOpen();
      ShowListedAverage();
    });
    // Saves, undo, redo, reverts and bulk edits: the open form follows, and so does the
    // average.
    connect(&session_, &EditorSession::recordsWritten, this,
            [this](const std::vector<std::size_t>& positions) {
              FollowWrites(positions);
              ShowListedAverage();
            });
    // A new file shows no player until one is opened.
    connect(&session_, &EditorSession::loaded, this, [this] {
      view_.openPosition = -1;
      model_->SetSelectedId(std::nullopt);
      ShowForm(MakePrompt());
      HighlightOpen();
      table_->scrollToTop();
    });
  }

  // Brings the open player's row into sight, when the table shows it.
  void ScrollToOpen() {
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid()) return;
    // The rows were just reset; the scroll bars learn their new range from the layout.
    table_->doItemsLayout();
    table_->scrollTo(current);
  }

  // Gives the open form's chart the average ratings of the rows the table shows.
  void ShowListedAverage() {
    PlayerDetailsForm* form = ShownForm();
    if (form == nullptr || session_.players() == nullptr) return;
    form->ShowListedAverage(AverageRatings(*session_.players(), model_->filteredPlayers()));
  }

  // Opens the player shown at `row`, unless its form is open already for the current file.
  // Unsaved edits of the open form are settled first; a cancel keeps the edited player open
  // and highlighted.
  void Open(int row) {
    const auto shown = model_->PlayerIndexAt(row);
    if (!shown) return;
    if (static_cast<std::int64_t>(*shown) == view_.openPosition && HasForm() &&
        formGeneration_ == session_.loadGeneration()) {
      return;
    }
    if (!SettleUnsavedEdits(mainWindow_, ShownForm())) {
      if (table_->HandlingInput()) cancelled_ = true;
      HighlightOpen();
      return;
    }
    OpenPosition(*shown);
  }

  // Shows the written records of the open player again, unless its own save wrote them.
  void FollowWrites(const std::vector<std::size_t>& positions) {
    PlayerDetailsForm* form = ShownForm();
    if (form == nullptr || form->Saving() || formGeneration_ != session_.loadGeneration() ||
        std::find(positions.begin(), positions.end(), form->position()) == positions.end()) {
      return;
    }
    OpenPosition(form->position());
  }

  bool HasForm() const {
    return rightContent_->currentWidget() != nullptr &&
           rightContent_->currentWidget()->objectName() == QStringLiteral("playerDetailsForm");
  }

  // Puts `widget` in the details pane in place of what it showed.
  void ShowForm(QWidget* widget) {
    if (QWidget* old = rightContent_->widget(0)) {
      rightContent_->removeWidget(old);
      old->deleteLater();
    }
    rightContent_->addWidget(widget);
    rightContent_->setCurrentWidget(widget);
    // The window's title marks unsaved edits of the form it shows.
    if (mainWindow_) mainWindow_->setWindowModified(false);
    if (auto* form = qobject_cast<PlayerDetailsForm*>(widget); form && mainWindow_) {
      connect(form, &PlayerDetailsForm::unsavedChanged, mainWindow_,
              [window = mainWindow_](bool unsaved) {
                if (window) window->setWindowModified(unsaved);
              });
    }
    emit tab_->formShown();
  }

  EditorTab* tab_;
  QPointer<QWidget> mainWindow_;
  EditorSession& session_;
  ViewState& view_;
  QPointer<PlayerTableModel> model_;
  QPointer<PlayerTableView> table_;
  QPointer<QStackedWidget> rightContent_;
  // The file choice the open form was made for.
  std::uint64_t formGeneration_ = 0;
  // The question about unsaved edits was cancelled during a click or key the table is still
  // handling.
  bool cancelled_ = false;
};

EditorTab::EditorTab(QWidget* mainWindow, EditorSession& session, ViewState& view,
                     const EditorCommands& commands) {
  setObjectName(QStringLiteral("playerEditorContent"));
  const PlayerListPanel left = MakePlayerListPanel(session, view, this);
  model_ = left.model;
  table_ = left.list;
  QStackedWidget* rightContent = MakeDetailsPane();
  opener_ = std::make_unique<RowOpener>(this, mainWindow, session, view, left.model, left.list,
                                        rightContent);
  AddTableActions(left.list, commands);
  // A rebuild of the window (a language switch) opens the player that was open.
  const std::int64_t open = view.openPosition;
  if (open >= 0 && static_cast<std::size_t>(open) < session.PlayerCount()) {
    opener_->OpenPosition(static_cast<std::size_t>(open));
    opener_->HighlightOpen();
  }

  auto* column = new QVBoxLayout(this);
  column->addWidget(MakeTitleLabel(session));
  column->addWidget(MakeEditorToolbar(commands));
  // Whether the working copy can be written is said above the form, for the whole opening.
  auto* right = new QWidget;
  right->setObjectName(QStringLiteral("detailsColumn"));
  auto* rightColumn = new QVBoxLayout(right);
  rightColumn->setContentsMargins(0, 0, 0, 0);
  rightColumn->addWidget(MakeWriteAccessBar(session));
  rightColumn->addWidget(rightContent, 1);
  column->addWidget(new EditorSplit(left.panel, right, view), 1);
}

EditorTab::~EditorTab() = default;

PlayerDetailsForm* EditorTab::ShownForm() const {
  return opener_->ShownForm();
}

std::vector<std::size_t> EditorTab::SelectedPositions() const {
  std::vector<std::size_t> positions;
  QModelIndexList rows = table_->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& row : rows) {
    if (const auto position = model_->PlayerIndexAt(row.row())) positions.push_back(*position);
  }
  return positions;
}

std::vector<std::size_t> EditorTab::ShownPositions() const {
  const std::vector<std::uint32_t>& shown = model_->filteredPlayers();
  return {shown.begin(), shown.end()};
}

const std::vector<std::uint32_t>& EditorTab::ListedPlayers() const {
  return model_->filteredPlayers();
}

void EditorTab::RefreshList() {
  model_->Refresh();
}

bool EditorTab::OpenPlayer(std::size_t position) {
  return opener_->OpenFromOutside(position);
}

EditorTab::Step EditorTab::OpenNeighbour(int step) {
  return opener_->OpenNeighbour(step);
}

void EditorTab::ReloadOpenForm() {
  opener_->ReloadOpenForm();
}

}  // namespace ui
