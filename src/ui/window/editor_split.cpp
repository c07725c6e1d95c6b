#include "ui/window/editor_split.h"

#include <QSettings>
#include <QWindow>

#include <algorithm>

#include "ui/form/details_form.h"
#include "ui/window/view_state.h"

namespace ui {

namespace {

constexpr const char* kTableWidthKey = "layout/tableWidth";
// Around the form's content: the scroll area's frame and its vertical scroll bar.
constexpr int kFormChrome = 24;
// On a small window the table takes this share, or what its filter bar needs.
constexpr double kSmallTableShare = 0.42;

}  // namespace

EditorSplit::EditorSplit(QWidget* table, QWidget* details, ViewState& view)
    : QSplitter(Qt::Horizontal), view_(view) {
  setObjectName(QStringLiteral("split"));
  setChildrenCollapsible(false);
  addWidget(table);
  addWidget(details);
  // The details pane takes what a window resize adds or removes, unless Place decides.
  setStretchFactor(0, 0);
  setStretchFactor(1, 1);
  if (view_.tableWidth < 0) {
    view_.tableWidth = QSettings().value(QString::fromLatin1(kTableWidthKey), -1).toInt();
  }
  connect(this, &QSplitter::splitterMoved, this, [this] {
    if (placing_) return;
    view_.tableWidth = sizes().value(0);
    QSettings().setValue(QString::fromLatin1(kTableWidthKey), view_.tableWidth);
  });
}

int EditorSplit::DefaultTableWidth(int width) const {
  const int available = width - handleWidth();
  const int formWidth = kMaxFormWidth + kFormChrome;
  // A window of kWideWindow pixels leaves about this much to the split.
  const int wideSplit = kWideWindow - 60;
  int table = available - formWidth;
  if (width >= wideSplit) {
    table = std::max(table, kTableMinWidth);
  } else {
    table = std::max(static_cast<int>(available * kSmallTableShare),
                     widget(0)->minimumSizeHint().width());
  }
  return std::clamp(table, 0, std::max(available - widget(1)->minimumSizeHint().width(), 0));
}

void EditorSplit::resizeEvent(QResizeEvent* event) {
  QSplitter::resizeEvent(event);
  Place();
}

void EditorSplit::Place() {
  const int available = width() - handleWidth();
  if (available <= 0) return;
  const int table = view_.tableWidth > 0
                        ? std::min(view_.tableWidth, std::max(available - 200, 200))
                        : DefaultTableWidth(width());
  placing_ = true;
  setSizes({table, available - table});
  placing_ = false;
}

}  // namespace ui
