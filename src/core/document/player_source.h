#pragma once

#include <functional>
#include <vector>

#include "document/namespace.h"
#include "format/player.h"

namespace golvara::document {

// Hands players one at a time to a visitor, in list order. The Player passed in lives only
// for the call.
using PlayerVisitor = std::function<void(const models::Player&)>;
using PlayerSource = std::function<void(const PlayerVisitor&)>;

// A source over a list of players.
inline PlayerSource PlayersOf(const std::vector<models::Player>& players) {
  return [&players](const PlayerVisitor& visit) {
    for (const models::Player& p : players) visit(p);
  };
}

}  // namespace golvara::document
