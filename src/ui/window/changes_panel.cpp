#include "ui/window/changes_panel.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMainWindow>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

#include "ui/form/widgets.h"
#include "ui/text/counts.h"
#include "ui/text/messages.h"
#include "ui/text/step_names.h"
#include "ui/window/editor_session.h"
#include "ui/window/long_work.h"

namespace ui {

namespace {

// The filter's item data for every field.
constexpr int kAllFields = -1;

// Starting widths of the columns, in pixels; the last takes the rest. Fixed, so that a
// million rows are never measured.
constexpr int kColumnWidths[ChangesModel::kColumnCount - 1] = {64, 200, 56, 150, 150};

}  // namespace

ChangesPanel::ChangesPanel(QMainWindow* window, EditorSession& session,
                           std::function<bool(std::size_t position)> open)
    : QDockWidget(window),
      session_(session),
      open_(std::move(open)),
      model_(new ChangesModel(session, this)) {
  setObjectName(QStringLiteral("changesPanel"));
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
              QDockWidget::DockWidgetFloatable);
  hide();
  Build();
  // The window's own menu of docks (a right click beside them) shows and hides it too.
  connect(toggleViewAction(), &QAction::triggered, this, &ChangesPanel::SetShown);
  // The rows name players of the document they were read from: they go before another one
  // comes in.
  connect(&session_, &EditorSession::fileChosen, this, [this] {
    ++listing_;
    listingRuns_ = false;
    pendingAll_ = false;
    pending_.clear();
    error_.reset();
    model_->Clear();
    ShowSummary();
  });
  connect(&session_, &EditorSession::loaded, this, [this] {
    if (shown_) ListAll();
  });
  connect(&session_, &EditorSession::changesFound, this, [this] {
    if (shown_) ListAll();
  });
  connect(&session_, &EditorSession::recordsWritten, this,
          [this](const std::vector<std::size_t>& positions) {
            if (shown_) ListSome(positions);
          });
}

ChangesPanel::~ChangesPanel() = default;

void ChangesPanel::Build() {
  setWindowTitle(LabelText("changes_label"));
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("changesContent"));

  auto* filter = new QComboBox;
  filter->setObjectName(QStringLiteral("changesFieldFilter"));
  filter->addItem(LabelText("changes_all_fields"), kAllFields);
  const std::vector<const functions::PlayerField*>& fields = ChangeFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    filter->addItem(FieldCaption(fields[i] != nullptr ? fields[i]->column : "RawData"),
                    static_cast<int>(i));
  }
  // Kept across a rebuild in another language.
  if (filter_) filter->setCurrentIndex(filter_->currentIndex());
  connect(filter, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });

  auto* summary = MakeLabel(QStringLiteral("changesSummary"), QString(), false);
  auto* caption =
      MakeLabel(QStringLiteral("changesFieldLabel"), LabelText("changes_field_label"), false);
  caption->setBuddy(filter);
  auto* top = new QHBoxLayout;
  top->addWidget(caption);
  top->addWidget(filter);
  top->addSpacing(12);
  top->addWidget(summary, 1);

  auto* view = new QTableView;
  view->setObjectName(QStringLiteral("changesList"));
  view->setModel(model_);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setWordWrap(false);
  view->setAlternatingRowColors(true);
  view->verticalHeader()->hide();
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
  view->horizontalHeader()->setStretchLastSection(true);
  for (int column = 0; column < ChangesModel::kColumnCount - 1; ++column) {
    view->setColumnWidth(column, kColumnWidths[column]);
  }
  connect(view, &QAbstractItemView::activated, this,
          [this](const QModelIndex& index) { OpenRow(index.row()); });
  connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            current_ = current.isValid()
                           ? std::optional<Key>(Key{model_->RowAt(current.row()).position,
                                                    model_->RowAt(current.row()).field})
                           : std::nullopt;
          });

  view->viewport()->installEventFilter(this);

  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(6, 4, 6, 6);
  column->addLayout(top);
  column->addWidget(view, 1);

  QWidget* old = widget();
  setWidget(content);
  if (old != nullptr) old->deleteLater();
  filter_ = filter;
  summary_ = summary;
  view_ = view;
  ShowSummary();
}

void ChangesPanel::Retranslate() {
  const std::optional<Key> key = current_;
  Build();
  model_->Retranslate();
  SelectKey(key);
}

void ChangesPanel::SetShown(bool shown) {
  if (shown == shown_) {
    setVisible(shown);
    return;
  }
  shown_ = shown;
  setVisible(shown);
  if (shown) {
    ListAll();
  } else {
    // Hidden, it keeps nothing and reads nothing.
    ++listing_;
    listingRuns_ = false;
    pendingAll_ = false;
    pending_.clear();
    model_->Clear();
    current_.reset();
    beforePress_.reset();
  }
  emit shownChanged(shown);
}

void ChangesPanel::closeEvent(QCloseEvent* event) {
  QDockWidget::closeEvent(event);
  if (event->isAccepted()) SetShown(false);
}

std::optional<const functions::PlayerField*> ChangesPanel::ChosenField() const {
  const int chosen = filter_ ? filter_->currentData().toInt() : kAllFields;
  const std::vector<const functions::PlayerField*>& fields = ChangeFields();
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= fields.size()) return std::nullopt;
  return fields[static_cast<std::size_t>(chosen)];
}

void ChangesPanel::ApplyFilter() {
  const std::optional<Key> key = current_;
  const std::optional<const functions::PlayerField*> field = ChosenField();
  model_->ShowField(!field.has_value(), field.value_or(nullptr));
  SelectKey(key);
  ShowSummary();
}

void ChangesPanel::ListAll() {
  pendingAll_ = false;
  pending_.clear();
  error_.reset();
  const functions::PlayerDatabase* players = session_.players();
  if (players == nullptr || !players->ChangesKnown()) {
    ++listing_;
    listingRuns_ = false;
    model_->Clear();
    ShowSummary();
    return;
  }
  if (session_.work().Busy()) {
    pendingAll_ = true;
    WaitForWork();
    return;
  }
  Run({}, true);
}

void ChangesPanel::ListSome(const std::vector<std::size_t>& written) {
  const functions::PlayerDatabase* players = session_.players();
  // A write that left the changes unknown (the original changed on disk) lists nothing, and
  // one asked for while everything waits to be listed is part of that.
  if (players == nullptr || !players->ChangesKnown() || pendingAll_ || error_) {
    if (!pendingAll_) ListAll();
    return;
  }
  // Put in order by the work itself: a million written records come in file order.
  pending_.insert(pending_.end(), written.begin(), written.end());
  if (session_.work().Busy() || listingRuns_) {
    WaitForWork();
    return;
  }
  // Many players written among millions of listed rows: every change is read again off the
  // event thread, which then only puts the new list in place of the old.
  if (!model_->ReplacesQuickly(pending_.size())) {
    pending_.clear();
    Run({}, true);
    return;
  }
  Run(std::exchange(pending_, {}), false);
}

void ChangesPanel::Run(std::vector<std::size_t> positions, bool all) {
  const functions::PlayerDatabase* players = session_.players();
  struct Job {
    std::vector<std::size_t> positions;
    std::optional<functions::Result<ChangeList>> found;
    bool cancelled = false;
  };
  auto job = std::make_shared<Job>();
  job->positions = std::move(positions);
  const std::uint64_t listing = ++listing_;
  const std::uint64_t serial = session_.documentSerial();
  // Listing every change passes over every player to find the changed ones.
  const bool small = !IsLarge(all ? players->Count() : job->positions.size());
  listingRuns_ = true;
  if (!small) ShowSummary();
  QPointer<ChangesPanel> self(this);
  session_.work().Run(
      LabelText("work_listing_changes"), true,
      [players, job, all](WorkProgress& progress) {
        std::vector<std::size_t>& asked = job->positions;
        // Only the players marked as changed are read.
        if (all) {
          asked.reserve(players->ChangedCount());
          for (std::size_t p = 0; p < players->Count(); ++p) {
            if (players->IsChanged(p)) asked.push_back(p);
          }
        }
        if (!std::is_sorted(asked.begin(), asked.end())) std::sort(asked.begin(), asked.end());
        asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
        job->found = CollectChanges(*players, asked, &progress);
        job->cancelled = progress.Cancelled();
      },
      [self, job, listing, serial, all] {
        if (!self || listing != self->listing_) return;
        self->listingRuns_ = false;
        if (serial != self->session_.documentSerial()) return;
        // Cancelled, the panel goes: a list with only some of the changes would mislead.
        if (job->cancelled) {
          self->SetShown(false);
          return;
        }
        functions::Result<ChangeList>& found = *job->found;
        const std::optional<Key> key = self->current_;
        if (!found) {
          self->error_ = found.error();
          self->model_->Clear();
        } else if (all) {
          self->model_->Reset(std::move(*found));
        } else {
          self->model_->Replace(job->positions, std::move(*found));
        }
        self->SelectKey(key);
        self->ShowSummary();
        self->StartPending();
      },
      small);
}

void ChangesPanel::WaitForWork() {
  if (waiting_) return;
  waiting_ = true;
  connect(&session_.work(), &LongWork::busyChanged, this, [this](bool busy) {
    if (busy || !waiting_) return;
    waiting_ = false;
    disconnect(&session_.work(), &LongWork::busyChanged, this, nullptr);
    QMetaObject::invokeMethod(this, &ChangesPanel::StartPending, Qt::QueuedConnection);
  });
}

void ChangesPanel::StartPending() {
  if (!shown_) return;
  if (pendingAll_) {
    ListAll();
  } else if (!pending_.empty()) {
    ListSome({});
  }
}

void ChangesPanel::ShowSummary() {
  if (!summary_) return;
  const functions::PlayerDatabase* players = session_.players();
  QString text;
  if (players == nullptr) {
    text = LabelText("changes_no_file");
  } else if (error_) {
    text = LabelWith("changes_failed", {MessageText(*error_)});
  } else if (listingRuns_) {
    text = LabelText("work_listing_changes");
  } else if (!players->ChangesKnown()) {
    text = LabelText(session_.work().Busy() ? "work_comparing" : "changes_unknown");
  } else if (model_->ChangeCount() == 0) {
    text = LabelText("changes_none");
  } else {
    text = LabelWith("changes_summary", {CountText("changes_fields", model_->ChangeCount()),
                                         CountText("step_players", model_->PlayerCount())});
    if (ChosenField()) {
      text += QStringLiteral(" \u00b7 ") +
              CountText("changes_shown", static_cast<unsigned long long>(model_->rowCount()));
    }
  }
  summary_->setText(text);
}

void ChangesPanel::SelectKey(const std::optional<Key>& key) {
  if (!view_) return;
  const std::optional<int> row = key ? model_->RowOf(key->position, key->field) : std::nullopt;
  {
    const QSignalBlocker quiet(view_->selectionModel());
    if (!row) {
      view_->selectionModel()->clear();
    } else {
      view_->selectionModel()->setCurrentIndex(
          model_->index(*row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
  }
  current_ = row ? key : std::nullopt;
  // The blocked selection model does not tell the view.
  view_->viewport()->update();
  if (row) view_->scrollTo(model_->index(*row, 0));
}

bool ChangesPanel::eventFilter(QObject* watched, QEvent* event) {
  if (view_ && watched == view_->viewport()) {
    // The first click of a double click moves the highlight; a cancelled opening puts it back
    // where it was before that click.
    if (event->type() == QEvent::MouseButtonPress) beforePress_ = current_;
    if (event->type() == QEvent::MouseButtonDblClick) byMouse_ = true;
  }
  return QDockWidget::eventFilter(watched, event);
}

void ChangesPanel::OpenRow(int row) {
  const bool byMouse = std::exchange(byMouse_, false);
  if (row < 0 || row >= model_->rowCount()) return;
  const std::size_t position = model_->RowAt(row).position;
  const std::optional<Key> before = byMouse ? beforePress_ : current_;
  if (open_ && open_(position)) return;
  // The unsaved-edits question was cancelled: the highlight goes back to the row it was on.
  SelectKey(before);
}

}  // namespace ui
