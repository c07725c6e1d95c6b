#include "ui/dialogs/health_dialog.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

#include "document/document.h"
#include "ui/form/widgets.h"
#include "ui/text/counts.h"
#include "ui/text/messages.h"
#include "ui/text/step_names.h"
#include "ui/window/editor_session.h"

namespace ui {

// The findings as rows; a cell is made when it is shown, so a million players' findings cost
// only the report itself.
class HealthFindingsModel final : public QAbstractTableModel {
 public:
  enum Column { kPlayer, kField, kValue, kProblem, kColumns };
  static constexpr int PositionRole = Qt::UserRole + 1;

  HealthFindingsModel(const EditorSession& session, QObject* parent)
      : QAbstractTableModel(parent), session_(session) {}

  void SetReport(std::shared_ptr<const functions::HealthReport> report,
                 std::uint64_t documentSerial) {
    beginResetModel();
    report_ = std::move(report);
    documentSerial_ = documentSerial;
    endResetModel();
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    if (parent.isValid() || !report_) return 0;
    return static_cast<int>(report_->findings.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : kColumns;
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static constexpr const char* kKeys[] = {"health_col_player", "health_col_field",
                                            "health_col_value", "health_col_problem"};
    if (section < 0 || section >= kColumns) return {};
    return LabelText(kKeys[section]);
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
      return {};
    }
    const functions::HealthFinding& finding =
        report_->findings[static_cast<std::size_t>(index.row())];
    if (role == PositionRole) return QVariant::fromValue(static_cast<qulonglong>(finding.position));
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const bool shared = finding.kind == functions::HealthFinding::Kind::kSharedKey;
    switch (index.column()) {
      case kPlayer:
        return PlayerText(finding, shared);
      case kField:
        return shared ? LabelText("health_shared_key")
                      : FieldCaption(functions::Field(finding.field).column);
      case kValue:
        return ToQString(functions::FindingValueText(finding));
      case kProblem:
        return MessageText(functions::FindingProblem(*report_, finding));
      default:
        return {};
    }
  }

 private:
  // "#3 BC0200:00AB Mario Rossi"; a shared key's line names the key alone.
  QString PlayerText(const functions::HealthFinding& finding, bool shared) const {
    const QString key = ToQString(functions::FindingKeyText(finding));
    if (shared) return key;
    QString text = QStringLiteral("#%1 %2").arg(finding.position).arg(key);
    // The name only while the session still holds the database the report was made from.
    const functions::PlayerDatabase* players = session_.players();
    if (players != nullptr && session_.documentSerial() == documentSerial_ &&
        finding.position < players->Count()) {
      text += QLatin1Char(' ') + ToQString(players->FullNameAt(finding.position));
    }
    return text;
  }

  const EditorSession& session_;
  std::shared_ptr<const functions::HealthReport> report_;
  std::uint64_t documentSerial_ = 0;
};

HealthDialog::HealthDialog(QWidget* window, const EditorSession& session,
                           std::function<void(std::size_t position)> openPlayer,
                           std::function<void()> checkAgain)
    : QDialog(window) {
  setObjectName(QStringLiteral("healthDialog"));
  setWindowTitle(LabelText("health_title"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(900, 460);
  summary_ = new QLabel;
  summary_->setObjectName(QStringLiteral("healthSummary"));
  summary_->setWordWrap(true);
  model_ = new HealthFindingsModel(session, this);
  view_ = new QTableView;
  view_->setObjectName(QStringLiteral("healthFindings"));
  view_->setModel(model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setWordWrap(false);
  view_->verticalHeader()->hide();
  view_->horizontalHeader()->setStretchLastSection(true);
  view_->setColumnWidth(HealthFindingsModel::kPlayer, 230);
  view_->setColumnWidth(HealthFindingsModel::kField, 130);
  view_->setColumnWidth(HealthFindingsModel::kValue, 90);
  auto* hint = new QLabel(LabelText("health_hint"));
  hint->setObjectName(QStringLiteral("healthHint"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  QPushButton* again =
      buttons->addButton(LabelText("health_check_again"), QDialogButtonBox::ActionRole);
  again->setObjectName(QStringLiteral("healthCheckAgain"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  connect(again, &QPushButton::clicked, this, [checkAgain = std::move(checkAgain)] {
    if (checkAgain) checkAgain();
  });
  connect(view_, &QTableView::activated, this,
          [this, openPlayer = std::move(openPlayer)](const QModelIndex& index) {
            const QVariant position = model_->data(index, HealthFindingsModel::PositionRole);
            if (position.isValid() && openPlayer) {
              openPlayer(static_cast<std::size_t>(position.toULongLong()));
            }
          });
  auto* column = new QVBoxLayout(this);
  column->addWidget(summary_);
  column->addWidget(view_, 1);
  column->addWidget(hint);
  column->addWidget(buttons);
}

void HealthDialog::ShowReport(std::shared_ptr<const functions::HealthReport> report,
                              std::size_t total, std::uint64_t documentSerial,
                              std::size_t players) {
  const std::size_t listed = report ? report->findings.size() : 0;
  QString text = total == 0 ? CountText("health_none", players)
                            : PluralText("health_found", total,
                                         {CountNumber(total), CountText("count_players", players)});
  if (listed < total) text += QLatin1Char(' ') + CountText("health_first_listed", listed);
  summary_->setText(text);
  model_->SetReport(std::move(report), documentSerial);
}

void HealthDialog::ShowCancelled() {
  summary_->setText(LabelText("health_cancelled"));
}

}  // namespace ui
