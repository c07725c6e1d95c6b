#pragma once

#include <QAbstractListModel>
#include <QDialog>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "csv/csv_import.h"
#include "document/document.h"

class QBoxLayout;
class QLabel;
class QListView;

namespace ui {

// A list of lines made when shown, so that a plan of a million changes lists them without
// building a million texts first.
class LinesModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  LinesModel(int count, std::function<QString(int row)> line, QObject* parent);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  int count_;
  std::function<QString(int)> line_;
};

// The preview of an import: what the file would change, player by player and field by field,
// the rows it refuses and why, the warnings about its columns, and the counts. Apply accepts
// the dialog and Cancel rejects it; Apply is off when nothing would change. The dialog reads
// `database` and `plan` while it is open.
class ImportPreviewDialog final : public QDialog {
  Q_OBJECT

 public:
  ImportPreviewDialog(const functions::PlayerDatabase& database, const functions::ImportPlan& plan,
                      const QString& fileName, QWidget* parent);
};

// "Mario Rossi (00AB) · Velocità: 50 → 60" for change `change` of `player`, the field as the
// form names it.
QString ChangeText(const functions::PlayerDatabase& database,
                   const functions::ImportedPlayer& player, const functions::FieldChange& change);

// A refusal in the interface language; the rule stays as the core words it.
QString RefusalText(const functions::ImportRefusal& refusal);

// What the previews of an import and of a patch are made of.

// The change lines of a plan's players, found by a binary search over the first line of each
// player rather than a table of every line. `Player` has `changes`; the players must outlive it.
template <typename Player>
class PreviewChangeIndex {
 public:
  explicit PreviewChangeIndex(const std::vector<Player>& players) : players_(players) {
    for (const Player& player : players) {
      first_.push_back(total_);
      total_ += player.changes.size();
    }
  }
  std::size_t Count() const { return total_; }
  auto At(std::size_t line) const {
    const auto next = std::upper_bound(first_.begin(), first_.end(), line);
    const auto at = static_cast<std::size_t>(next - first_.begin()) - 1;
    const Player& player = players_[at];
    return std::pair{&player, &player.changes[line - first_[at]]};
  }

 private:
  const std::vector<Player>& players_;
  std::vector<std::size_t> first_;
  std::size_t total_ = 0;
};

// A list of `model`'s lines, showing a few before it scrolls.
QListView* MakePreviewList(const char* objectName, LinesModel* model);
// `count` as a model's row count, which cannot go above INT32_MAX.
int PreviewRows(std::size_t count);
// A caption over a list, with the list's count.
QLabel* PreviewCaption(const char* objectName, const char* key, std::size_t count);
// Apply (accepts `dialog`, enabled when `canApply`) and Cancel, named PREFIXApplyButton and
// PREFIXCancelButton, at the end of `column`.
void AddPreviewButtons(QDialog& dialog, QBoxLayout& column, const char* prefix, bool canApply);

}  // namespace ui
