#include "ui/dialogs/import_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "ui/form/widgets.h"
#include "ui/text/counts.h"
#include "ui/text/messages.h"
#include "ui/text/step_names.h"

namespace ui {

namespace {

QString SummaryText(const functions::ImportPlan& plan, std::size_t changes) {
  QString text =
      LabelWith("import_summary", {CountText("import_rows_read", plan.rows),
                                   CountText("import_players_change", plan.players.size()),
                                   CountText("import_values", changes),
                                   CountText("import_rows_refused", plan.refusedRows)});
  text += QLatin1Char(' ');
  text += LabelText(plan.matchedByOrder ? "import_matched_order" : "import_matched_id");
  return text;
}

}  // namespace

LinesModel::LinesModel(int count, std::function<QString(int row)> line, QObject* parent)
    : QAbstractListModel(parent), count_(count), line_(std::move(line)) {}

// A list has no nested rows, so a valid parent gets 0; the top level is the invalid index.
int LinesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count_;
}

QVariant LinesModel::data(const QModelIndex& index, int role) const {
  // A line too long for the list shows whole in its tooltip.
  if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid() ||
      index.row() >= count_) {
    return {};
  }
  return line_(index.row());
}

QString ChangeText(const functions::PlayerDatabase& database,
                   const functions::ImportedPlayer& player, const functions::FieldChange& change) {
  // All five values go into one arg() call, which replaces the markers in a single pass; a player
  // name or value that contains "%1" is therefore left as it is.
  return LabelText("import_change_line")
      .arg(ToQString(database.FullNameAt(player.position)),
           ToQString(database.IdAt(player.position)), FieldCaption(change.field),
           ToQString(change.oldValue), ToQString(change.newValue));
}

QString RefusalText(const functions::ImportRefusal& refusal) {
  // A long cell is cut, and its length said; control characters show as \xNN.
  QString value = ToQString(functions::EchoedCell(refusal.value));
  // Stays empty for a cell shown whole, so the line then says nothing about length.
  QString cut;
  if (functions::EchoIsCut(refusal.value)) {
    cut = CountText("import_cell_length", functions::CellCharacters(refusal.value));
  }
  return LabelWith("import_refusal_line",
                   {QString::number(refusal.row), QString::number(refusal.line),
                    FieldCaption(refusal.column), value, MessageText(refusal.rule), cut});
}

ImportPreviewDialog::ImportPreviewDialog(const functions::PlayerDatabase& database,
                                         const functions::ImportPlan& plan, const QString& fileName,
                                         QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("importPreview"));
  setWindowTitle(LabelText("import_preview_title").arg(fileName));
  auto changes = std::make_shared<PreviewChangeIndex<functions::ImportedPlayer>>(plan.players);
  auto* changeModel = new LinesModel(
      PreviewRows(changes->Count()),
      [&database, changes](int row) {
        const auto [player, change] = changes->At(static_cast<std::size_t>(row));
        return ChangeText(database, *player, *change);
      },
      this);
  auto* refusalModel = new LinesModel(
      PreviewRows(plan.refusals.size()),
      [&plan](int row) { return RefusalText(plan.refusals[static_cast<std::size_t>(row)]); }, this);
  auto* warningModel = new LinesModel(
      PreviewRows(plan.warnings.size()),
      [&plan](int row) { return ShownMessage(plan.warnings[static_cast<std::size_t>(row)]); },
      this);

  auto* summary =
      MakeLabel(QStringLiteral("importSummary"), SummaryText(plan, changes->Count()), false);
  summary->setWordWrap(true);
  auto* column = new QVBoxLayout(this);
  column->addWidget(summary);
  column->addWidget(PreviewCaption("importChangesCaption", "import_changes", changes->Count()));
  column->addWidget(MakePreviewList("importChanges", changeModel), 3);
  if (!plan.refusals.empty()) {
    column->addWidget(PreviewCaption("importRefusalsCaption", "import_refusals", plan.refusedRows));
    column->addWidget(MakePreviewList("importRefusals", refusalModel), 2);
  }
  if (!plan.warnings.empty()) {
    column->addWidget(
        PreviewCaption("importWarningsCaption", "import_warnings", plan.warnings.size()));
    column->addWidget(MakePreviewList("importWarnings", warningModel), 1);
  }

  AddPreviewButtons(*this, *column, "import", !plan.writes.empty());
  resize(900, 560);
}

QListView* MakePreviewList(const char* objectName, LinesModel* model) {
  // The lists show this many rows before they scroll.
  constexpr int kVisibleRows = 12;
  auto* list = new QListView;
  list->setObjectName(QString::fromLatin1(objectName));
  list->setModel(model);
  list->setUniformItemSizes(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setMinimumHeight(list->fontMetrics().height() * kVisibleRows / 2);
  return list;
}

int PreviewRows(std::size_t count) {
  return static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(INT32_MAX)));
}

QLabel* PreviewCaption(const char* objectName, const char* key, std::size_t count) {
  return MakeLabel(QString::fromLatin1(objectName), LabelWith(key, {CountNumber(count)}), true);
}

void AddPreviewButtons(QDialog& dialog, QBoxLayout& column, const char* prefix, bool canApply) {
  const QString name = QString::fromLatin1(prefix);
  auto* buttons = new QDialogButtonBox;
  QPushButton* apply = buttons->addButton(LabelText("import_apply"), QDialogButtonBox::AcceptRole);
  apply->setObjectName(name + QStringLiteral("ApplyButton"));
  apply->setEnabled(canApply);
  apply->setDefault(canApply);
  QPushButton* cancel =
      buttons->addButton(LabelText("import_cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(name + QStringLiteral("CancelButton"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  column.addWidget(buttons);
}

}  // namespace ui
