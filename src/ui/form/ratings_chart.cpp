/*
 * Averages ratings over a set of players and paints one player's ratings as bars with those
 * averages marked on top. AverageRatings reads the database's index entries and returns plain
 * numbers, which the chart gets through SetListed. The chart keeps its own copies of the player's
 * values and the averages, and holds no link to the database. Its setters only store and ask for a
 * repaint, so paintEvent works everything out afresh from the stored values, the font and the
 * widget's size. One index selects the same rating in every array, from caption to value to
 * average.
 */
#include "ui/form/ratings_chart.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "document/document.h"
#include "document/entry_summary.h"
#include "ui/form/widgets.h"
#include "ui/text/counts.h"
#include "ui/text/messages.h"

namespace ui {

namespace {

// The order ties this table to the data: paintEvent draws caption i beside player_[i] and
// average[i], and AverageRatings fills average[i] from kRatingFields[i]. Moving an entry here
// alone would put captions beside the wrong values.
constexpr std::array<const char*, 15> kRatingKeys = {
    "speed_label",        "stamina_label",        "aggression_label",     "quality_label",
    "finishing_label",    "dribbling_label",      "passing_label",        "shooting_label",
    "tackling_label",     "handling_label",       "penalties_label",      "left_corner_label",
    "right_corner_label", "left_free_kick_label", "right_free_kick_label"};

const QColor kPlayerColour(31, 111, 209);
const QColor kTrackColour(226, 232, 240);
const QColor kListedColour(214, 96, 0);

constexpr int kRowGap = 3;
// Used for the minimum size only; paintEvent itself lets a bar shrink to 4 pixels.
constexpr int kMinBarHeight = 8;

}  // namespace

ListedRatings AverageRatings(const functions::PlayerDatabase& database,
                             std::span<const std::uint32_t> positions) {
  ListedRatings listed;
  // Whole-number sums stay exact until the single division at the end; a million players rated 99
  // add up to 99,000,000, far within 64 bits.
  std::array<std::uint64_t, 15> sums{};
  for (const std::uint32_t position : positions) {
    const functions::RecordIndexEntry& entry = database.Entry(position);
    for (std::size_t i = 0; i < sums.size(); ++i) {
      sums[i] += entry.Byte(functions::kRatingFields[i]);
    }
  }
  listed.count = positions.size();
  // Leaves before the division, so an empty list gives averages of 0 and not NaN.
  if (listed.count == 0) return listed;
  for (std::size_t i = 0; i < sums.size(); ++i) {
    listed.average[i] = static_cast<double>(sums[i]) / static_cast<double>(listed.count);
  }
  return listed;
}

RatingsChart::RatingsChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ratingsChart"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void RatingsChart::SetPlayer(const RatingValues& values) {
  player_ = values;
  update();
}

void RatingsChart::SetPlayerRating(std::size_t index, double value) {
  // An index past the last rating is ignored and causes no repaint.
  if (index >= player_.size()) return;
  player_[index] = value;
  update();
}

void RatingsChart::SetListed(const std::optional<ListedRatings>& listed) {
  listed_ = listed;
  // Averages over nobody are dropped here, so paintEvent needs to test only whether listed_ holds
  // a value and draws no marks at 0 for an empty list.
  if (listed_ && listed_->count == 0) listed_.reset();
  update();
}

QSize RatingsChart::sizeHint() const {
  const QSize least = minimumSizeHint();
  return {least.width() + 80, least.height() + 24};
}

QSize RatingsChart::minimumSizeHint() const {
  // The longest rating name, its value and a bar of some length.
  const QFontMetrics metrics(font());
  int labelWidth = 0;
  for (const char* key : kRatingKeys) {
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(LabelText(key)));
  }
  // The factor 18 is the fifteen rows plus one line for the title and two for the legend. With a
  // font 16 pixels high the least height is (16 + 3) * 18 = 342.
  return {labelWidth + metrics.horizontalAdvance(QStringLiteral("000")) + 76,
          (std::max(metrics.height(), kMinBarHeight) + kRowGap) * 18};
}

void RatingsChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  const QRect area = rect().adjusted(2, 2, -2, -2);

  // Title on top, legend at the bottom (two lines), the fifteen rows between.
  QFont titleFont = font();
  titleFont.setBold(true);
  painter.setFont(titleFont);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(area.left(), area.top(), area.width(), line), Qt::AlignLeft,
                   LabelText("chart_title"));
  // Back to the plain font, which is the one `metrics` measured; bold text would not fit the
  // widths worked out below.
  painter.setFont(font());

  // Room for both legend lines is kept even when there are no averages, so the bars do not move
  // when the marks come and go.
  const int legendHeight = 2 * line + 4;
  const int rowsTop = area.top() + line + 4;
  const int rowsHeight = area.bottom() - legendHeight - rowsTop;
  // The step stays fractional so that rounding does not add up over the rows. With rowsHeight 281
  // the step is 18.73 and the last row starts 262 pixels down; a whole step of 18 would start it
  // at 252 and leave a gap above the legend.
  const double rowStep = static_cast<double>(rowsHeight) / 15.0;
  int labelWidth = 0;
  for (const char* key : kRatingKeys) {
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(LabelText(key)));
  }
  // A few pixels to spare, so the longest name is never cut by rounding.
  labelWidth = std::min(labelWidth + 12, area.width() * 2 / 3);
  const int valueWidth = metrics.horizontalAdvance(QStringLiteral("000")) + 4;
  const int barLeft = area.left() + labelWidth;
  // At least 10 pixels, so a very narrow widget still gets a bar of positive width.
  const int barWidth = std::max(10, area.width() - labelWidth - valueWidth);

  for (std::size_t i = 0; i < kRatingKeys.size(); ++i) {
    const int top = rowsTop + static_cast<int>(rowStep * static_cast<double>(i));
    // The gap is taken from the row's own height: a step of 18.73 gives bars of 18 - 3 = 15
    // pixels.
    const int height = std::max(4, static_cast<int>(rowStep) - kRowGap);
    const QRect labelRect(area.left(), top, labelWidth - 5, height);
    // Set again for each row, because the average mark of the row before leaves the pen in
    // kListedColour.
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(
        labelRect, Qt::AlignRight | Qt::AlignVCenter,
        metrics.elidedText(LabelText(kRatingKeys[i]), Qt::ElideRight, labelRect.width()));
    const QRect track(barLeft, top, barWidth, height);
    painter.fillRect(track, kTrackColour);
    // Only the bar is clamped. A rating of 120 fills the whole track, while the number beside it
    // still reads 120.
    const double shown = std::clamp(player_[i], 0.0, 99.0) / 99.0;
    painter.fillRect(QRectF(track.left(), track.top(), track.width() * shown, track.height()),
                     kPlayerColour);
    painter.drawText(QRect(track.right() + 4, top, valueWidth, height),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::number(player_[i], 'f', 0));
    if (listed_) {
      // The same 0 to 99 scale as the bar, so mark and bar can be compared directly: an average of
      // 49.5 on a track 200 pixels wide lies 100 pixels from its left end.
      const double x =
          track.left() + track.width() * std::clamp(listed_->average[i], 0.0, 99.0) / 99.0;
      painter.setPen(QPen(kListedColour, 2));
      // One pixel beyond the track at both ends, so the mark stands out from the bar it crosses.
      painter.drawLine(QPointF(x, track.top() - 1), QPointF(x, track.bottom() + 1));
    }
  }

  // The legend.
  const int legendTop = area.bottom() - legendHeight + 4;
  const int swatch = line - 4;
  painter.fillRect(QRect(area.left(), legendTop + 2, swatch, swatch), kPlayerColour);
  painter.setPen(palette().color(QPalette::WindowText));
  const int textLeft = area.left() + swatch + 6;
  const int textWidth = area.width() - swatch - 6;
  painter.drawText(QRect(textLeft, legendTop, textWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(LabelText("chart_player"), Qt::ElideRight, textWidth));
  if (listed_) {
    const int y = legendTop + line + 2;
    painter.setPen(QPen(kListedColour, 2));
    const int mid = area.left() + swatch / 2;
    painter.drawLine(mid, y + 1, mid, y + line - 3);
    // The text must not take the colour of the mark drawn just before.
    painter.setPen(palette().color(QPalette::WindowText));
    const QString text = CountText("chart_listed", listed_->count);
    painter.drawText(QRect(textLeft, y, textWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text, Qt::ElideRight, textWidth));
  }
}

}  // namespace ui
