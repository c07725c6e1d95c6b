#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

class QLabel;

namespace ui {

// A UTF-8 text as a QString.
QString ToQString(std::string_view text);

// A QString as UTF-8.
std::string ToStdString(const QString& text);

// GetLabel(key) as a QString.
QString LabelText(std::string_view key);

// A label named `objectName` with `text`, bold when asked.
QLabel* MakeLabel(const QString& objectName, const QString& text, bool bold);

// A straight horizontal line of one colour, one pixel wide, across the full width.
class LineWidget final : public QWidget {
  Q_OBJECT

 public:
  explicit LineWidget(const QColor& colour, QWidget* parent = nullptr);
  // The colour the line is drawn in.
  QColor colour() const { return colour_; }
  QSize sizeHint() const override { return {1, 1}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
};

// A divider: a one-column grid of a spacer, the line `lineName` and a spacer.
QWidget* MakeDivider(const QString& objectName, const QString& lineName, const QColor& colour);

}  // namespace ui
