#pragma once

#include <QAbstractListModel>
#include <QDialog>
#include <QString>

#include <functional>

#include "csv/csv_import.h"
#include "document/document.h"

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

}  // namespace ui
