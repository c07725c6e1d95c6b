#include "ui/window/editor_tab.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "ui/dialogs/dialogs.h"
#include "ui/form/details_form.h"
#include "ui/form/ratings_chart.h"
#include "ui/form/widgets.h"
#include "ui/table/player_list_panel.h"
#include "ui/table/player_table_model.h"
#include "ui/text/messages.h"
#include "ui/window/edit_actions.h"
#include "ui/window/editor_session.h"
#include "ui/window/editor_toolbar.h"
#include "ui/window/unsaved_edits.h"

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

// What opening a row needs.
struct RowOpener {
  QWidget* mainWindow;
  EditorSession* session;
  PlayerTableModel* model;
  QTableView* table;
  QStackedWidget* rightContent;
  // The file choice the open form was made for.
  std::shared_ptr<std::uint64_t> formGeneration = std::make_shared<std::uint64_t>(0);

  // Opens the player at list position `position` in the details pane; every record opens
  // itself, also when several share one Id.
  void OpenPosition(std::size_t position) const {
    const functions::PlayerDatabase& players = *session->players();
    model->SetSelectedId(players.IdAt(position));
    session->SetSelectedPlayerID(static_cast<std::int64_t>(position));
    *formGeneration = session->loadGeneration();
    PlayerDetailsForm* form = CreatePlayerDetailsForm(*session, position, mainWindow);
    ShowForm(form);
    ShowListedAverage();
  }

  // Gives the open form's chart the average ratings of the rows the table shows.
  void ShowListedAverage() const {
    auto* form = qobject_cast<PlayerDetailsForm*>(rightContent->currentWidget());
    if (form == nullptr || session->players() == nullptr) return;
    form->ShowListedAverage(AverageRatings(*session->players(), model->filteredPlayers()));
  }

  // Opens the player shown at `row`, unless its form is open already for the current file.
  // Unsaved edits of the open form are settled first; a cancel keeps the edited player open
  // and highlighted.
  void operator()(int row) const {
    const auto shown = model->PlayerIndexAt(row);
    if (!shown) return;
    if (static_cast<std::int64_t>(*shown) == session->selectedPlayerID() && HasForm() &&
        *formGeneration == session->loadGeneration()) {
      return;
    }
    if (!SettleUnsavedEdits(mainWindow)) {
      HighlightOpen();
      return;
    }
    OpenPosition(*shown);
  }

  // Shows the written records of the open player again, unless its own save wrote them.
  void FollowWrites(const std::vector<std::size_t>& positions) const {
    auto* form = qobject_cast<PlayerDetailsForm*>(rightContent->currentWidget());
    if (form == nullptr || form->Saving() || *formGeneration != session->loadGeneration() ||
        std::find(positions.begin(), positions.end(), form->position()) == positions.end()) {
      return;
    }
    OpenPosition(form->position());
  }

  bool HasForm() const {
    return rightContent->currentWidget() != nullptr &&
           rightContent->currentWidget()->objectName() == QStringLiteral("playerDetailsForm");
  }

  // Puts `widget` in the details pane in place of what it showed.
  void ShowForm(QWidget* widget) const {
    if (QWidget* old = rightContent->widget(0)) {
      rightContent->removeWidget(old);
      old->deleteLater();
    }
    rightContent->addWidget(widget);
    rightContent->setCurrentWidget(widget);
  }

  // Highlights the row of the open player, or none when it is not shown, without opening.
  void HighlightOpen() const {
    const std::int64_t open = session->selectedPlayerID();
    const auto row = open >= 0 ? model->RowOf(static_cast<std::size_t>(open)) : std::nullopt;
    const QSignalBlocker quiet(table->selectionModel());
    if (!row) {
      table->selectionModel()->clear();
      return;
    }
    const QModelIndex current = table->currentIndex();
    const QModelIndex index = model->index(*row, current.isValid() ? current.column() : 0);
    table->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The blocked selection model does not tell the view; repaint it by hand.
    table->viewport()->update();
  }
};

// A click, Enter, or moving the cursor with the keys opens the row under the cursor; the
// row of the open player stays highlighted when the rows are filtered or sorted again.
void ConnectRowOpening(const RowOpener& open, QObject* context) {
  QTableView* table = open.table;
  // A click that the unsaved-edits question sent back to the open row opens nothing.
  const auto openIfCurrent = [open](const QModelIndex& index) {
    if (index.row() == open.table->currentIndex().row()) open(index.row());
  };
  QObject::connect(table, &QTableView::activated, context, openIfCurrent);
  QObject::connect(table, &QTableView::clicked, context, openIfCurrent);
  QObject::connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, context,
                   [open](const QModelIndex& current) {
                     if (current.isValid()) open(current.row());
                   });
  QObject::connect(open.model, &PlayerTableModel::rowsRefreshed, context, [open] {
    open.HighlightOpen();
    open.ShowListedAverage();
  });
  // Saves, undo, redo, reverts and bulk edits: the open form follows, and so does the average.
  QObject::connect(open.session, &EditorSession::recordsWritten, context,
                   [open](const std::vector<std::size_t>& positions) {
                     open.FollowWrites(positions);
                     open.ShowListedAverage();
                   });
  // A new file shows no player until one is opened.
  QObject::connect(open.session, &EditorSession::loaded, context, [open] {
    open.session->SetSelectedPlayerID(-1);
    open.model->SetSelectedId(std::nullopt);
    open.ShowForm(MakePrompt());
    open.HighlightOpen();
  });
}

QSplitter* MakeSplit(QWidget* left, QWidget* right) {
  auto* split = new QSplitter(Qt::Horizontal);
  split->setObjectName(QStringLiteral("split"));
  split->setChildrenCollapsible(false);
  split->addWidget(left);
  split->addWidget(right);
  // The table and its filter bar take two fifths.
  // The table starts with a quarter of the width; the divider can be dragged.
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 3);
  split->setSizes({1000, 3000});
  return split;
}

}  // namespace

QWidget* CreatePlayerEditorTab(QWidget* mainWindow, EditorSession& session) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("playerEditorContent"));
  const PlayerListPanel left = MakePlayerListPanel(session, content);
  QStackedWidget* rightContent = MakeDetailsPane();
  const RowOpener opener{mainWindow, &session, left.model, left.list, rightContent};
  ConnectRowOpening(opener, content);
  AddTableActions(left.list, left.model, mainWindow, session);
  // A rebuild of the window (a language switch) opens the player that was open.
  const std::int64_t open = session.selectedPlayerID();
  if (open >= 0 && static_cast<std::size_t>(open) < session.PlayerCount()) {
    opener.OpenPosition(static_cast<std::size_t>(open));
    opener.HighlightOpen();
  }

  auto* column = new QVBoxLayout(content);
  column->addWidget(MakeTitleLabel(session));
  column->addWidget(MakeEditorToolbar(mainWindow, session));
  column->addWidget(MakeSplit(left.panel, rightContent), 1);
  return content;
}

void openFileDialog(QWidget* window, EditorSession& session) {
  const OpenFileAnswer answer = CurrentDialogs().AskOpenFile(window, DatabaseFileFilter());
  if (answer.error) {
    session.ReportOpenFailure(ShownMessage(*answer.error));
    return;
  }
  if (!answer.path || answer.path->empty()) return;
  if (!SettleUnsavedEdits(window)) return;
  session.LoadChosenFile(*answer.path);
}

}  // namespace ui
