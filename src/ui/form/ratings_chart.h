#pragma once

#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace golvara::document {
class PlayerDatabase;
}  // namespace golvara::document
namespace functions {
using golvara::document::PlayerDatabase;
}  // namespace functions

namespace ui {

// The fifteen ratings in the form's order: the ten skills, then the five set pieces.
using RatingValues = std::array<double, 15>;

// The average of each rating over some players, and how many they are.
struct ListedRatings {
  RatingValues average{};
  std::size_t count = 0;
};

// The average ratings of the players at `positions` of `database` (from the index, so a
// million rows stay cheap); a count of 0 when there are none.
ListedRatings AverageRatings(const functions::PlayerDatabase& database,
                             std::span<const std::uint32_t> positions);

// A small bar chart of one player's fifteen ratings on the 0..99 scale, with the average of
// the listed players drawn over each bar as a mark; painted with QPainter.
class RatingsChart final : public QWidget {
  Q_OBJECT

 public:
  explicit RatingsChart(QWidget* parent = nullptr);

  // The player's ratings; a value above 99 fills its bar.
  void SetPlayer(const RatingValues& values);
  void SetPlayerRating(std::size_t index, double value);
  // The listed players' averages; none hides the marks.
  void SetListed(const std::optional<ListedRatings>& listed);

  const RatingValues& player() const { return player_; }
  const std::optional<ListedRatings>& listed() const { return listed_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RatingValues player_{};
  std::optional<ListedRatings> listed_;
};

}  // namespace ui
