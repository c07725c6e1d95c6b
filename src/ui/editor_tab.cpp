#include "ui/editor_tab.h"

#include <QLabel>
#include <QListView>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/details_form.h"
#include "ui/dialogs.h"
#include "ui/editor_session.h"
#include "ui/editor_toolbar.h"
#include "ui/player_list_model.h"
#include "ui/player_list_panel.h"
#include "ui/widgets.h"

namespace ui {

namespace {

// The right side of the tab: the prompt until a row is opened, then that player's form.
QStackedWidget* MakeDetailsPane() {
  auto* rightContent = new QStackedWidget;
  rightContent->setObjectName(QStringLiteral("rightContent"));
  QLabel* prompt =
      MakeLabel(QStringLiteral("rightContentPrompt"), LabelText("rightContent_lable"), false);
  prompt->setAlignment(Qt::AlignCenter);
  prompt->setWordWrap(true);
  rightContent->addWidget(prompt);
  return rightContent;
}

// The first list position holding the player with `id`, as the form edits the first of
// several records that share one Id.
std::optional<std::size_t> FirstWithId(const functions::PlayerDatabase& players,
                                       const functions::RecordIndexEntry& entry) {
  const auto entries = players.Entries();
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&entry](const auto& e) { return e.id == entry.id; });
  if (found == entries.end()) return std::nullopt;
  return static_cast<std::size_t>(found - entries.begin());
}

// What opening a row needs.
struct RowOpener {
  QWidget* mainWindow;
  EditorSession* session;
  PlayerListModel* model;
  QStackedWidget* rightContent;

  // Opens the player shown at `row` in the details pane.
  void operator()(int row) const {
    const auto shown = model->PlayerIndexAt(row);
    if (!shown) return;
    const functions::PlayerDatabase& players = *session->players();
    model->SetSelectedId(players.IdAt(*shown));
    const auto position = FirstWithId(players, players.Entry(*shown));
    if (!position) return;
    session->SetSelectedPlayerID(static_cast<std::int64_t>(*position));

    QWidget* form = CreatePlayerDetailsForm(*session, *position, mainWindow);
    if (QWidget* old = rightContent->widget(0)) {
      rightContent->removeWidget(old);
      old->deleteLater();
    }
    rightContent->addWidget(form);
    rightContent->setCurrentWidget(form);
  }
};

// A click opens a row, and so does Enter (the view's "activated"); where the style already
// activates on a single click, the click is left to that signal.
void ConnectRowOpening(QListView* list, const RowOpener& open, QObject* context) {
  QObject::connect(list, &QListView::activated, context,
                   [open](const QModelIndex& index) { open(index.row()); });
  QObject::connect(list, &QListView::clicked, context, [open, list](const QModelIndex& index) {
    if (!list->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, list)) {
      open(index.row());
    }
  });
}

QSplitter* MakeSplit(QWidget* left, QWidget* right) {
  auto* split = new QSplitter(Qt::Horizontal);
  split->setObjectName(QStringLiteral("split"));
  split->setChildrenCollapsible(false);
  split->addWidget(left);
  split->addWidget(right);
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
  ConnectRowOpening(left.list, RowOpener{mainWindow, &session, left.model, rightContent}, content);

  auto* column = new QVBoxLayout(content);
  column->addWidget(MakeTitleLabel(session));
  column->addWidget(MakeEditorToolbar(mainWindow, session));
  column->addWidget(MakeSplit(left.panel, rightContent), 1);
  return content;
}

void openFileDialog(QWidget* window, EditorSession& session) {
  const OpenFileAnswer answer = CurrentDialogs().AskOpenFile(window, DatabaseFileFilter());
  if (answer.error) {
    session.ReportOpenFailure(ToQString(answer.error->message));
    return;
  }
  if (!answer.path || answer.path->empty()) return;
  session.LoadChosenFile(*answer.path);
}

}  // namespace ui
