/*
 * Assembles the search row and the player list and connects them through the session. Typing
 * stores the text in the session, clears the selection and refreshes the model, in that order,
 * because the model reads its filter from the session. The clear button takes the same path once,
 * with the field's own signal held back. The handlers keep a reference to the session, which must
 * therefore outlive the panel.
 */
#include "ui/player_list_panel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "ui/editor_session.h"
#include "ui/player_list_model.h"
#include "ui/widgets.h"

namespace ui {

namespace {

QListView* MakeListView(PlayerListModel* model) {
  auto* list = new QListView;
  list->setObjectName(QStringLiteral("playerList"));
  // Lets the view take one row's size for all of them, which matters with a very long list.
  list->setUniformItemSizes(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setModel(model);
  return list;
}

// The search field and its clear button, wired to the session and the list.
QWidget* MakeSearchRow(EditorSession& session, const PlayerListPanel& parts,
                       QWidget* shortcutScope) {
  auto* searchEntry = new QLineEdit;
  searchEntry->setObjectName(QStringLiteral("searchEntry"));
  searchEntry->setPlaceholderText(LabelText("search_placeholder"));
  // Filled in before textChanged is connected, so restoring the session's text does not filter
  // again or clear the selection.
  if (!session.currentSearchText().empty()) {
    searchEntry->setText(ToQString(session.currentSearchText()));
  }
  auto* clearButton = new QPushButton(QString(QChar(0x2715)));
  clearButton->setObjectName(QStringLiteral("clearButton"));
  clearButton->setFixedWidth(clearButton->sizeHint().height() + 8);

  QListView* list = parts.list;
  PlayerListModel* model = parts.model;
  // The model is the context object, so the connection ends when the model is destroyed.
  QObject::connect(searchEntry, &QLineEdit::textChanged, model,
                   [&session, list, model](const QString& text) {
                     session.SetSearchText(ToStdString(text));
                     // Cleared before the rows are replaced, while the selection still refers to
                     // the old ones.
                     list->clearSelection();
                     model->Refresh();
                   });
  QObject::connect(clearButton, &QPushButton::clicked, model, [&session, list, model, searchEntry] {
    {
      // Without the blocker, clear() would run the textChanged handler as well and the list would
      // be filtered twice.
      const QSignalBlocker quiet(searchEntry);
      searchEntry->clear();
    }
    // The blocked signal did not reach the session, so its text is emptied by hand before the
    // refresh reads it.
    session.SetSearchText({});
    list->clearSelection();
    model->Refresh();
  });
  auto* findShortcut = new QShortcut(QKeySequence::Find, shortcutScope);
  QObject::connect(findShortcut, &QShortcut::activated, searchEntry, [searchEntry] {
    searchEntry->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing replaces it.
    searchEntry->selectAll();
  });

  auto* searchContainer = new QWidget;
  searchContainer->setObjectName(QStringLiteral("searchContainer"));
  auto* searchRow = new QHBoxLayout(searchContainer);
  searchRow->setContentsMargins(0, 0, 0, 0);
  searchRow->addWidget(searchEntry, 1);
  searchRow->addWidget(clearButton);
  return searchContainer;
}

}  // namespace

PlayerListPanel MakePlayerListPanel(EditorSession& session, QWidget* shortcutScope) {
  PlayerListPanel parts;
  parts.panel = new QWidget;
  parts.panel->setObjectName(QStringLiteral("leftPanel"));
  // The panel is the model's parent because a view does not own the model it is given.
  parts.model = new PlayerListModel(session, parts.panel);
  parts.list = MakeListView(parts.model);

  auto* leftColumn = new QVBoxLayout(parts.panel);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  // Comes after the model and the list are made, since the handlers copy both pointers out of
  // `parts`.
  leftColumn->addWidget(MakeSearchRow(session, parts, shortcutScope));
  auto* listPadding = new QWidget;
  auto* padded = new QVBoxLayout(listPadding);
  padded->setContentsMargins(4, 4, 4, 4);
  padded->addWidget(parts.list);
  // The stretch gives all spare height to the list; the search row keeps its own.
  leftColumn->addWidget(listPadding, 1);
  return parts;
}

}  // namespace ui
