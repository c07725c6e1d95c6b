#pragma once

// Running golvara-cli commands (through cli::RunCli) in a child process with a deadline, as a
// script would run the tool: blocking, killing or dropping root never touches the test binary.

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "cli/cli.h"
#include "document/document.h"

namespace reliability {

struct CliOutcome {
  bool timedOut = false;
  bool exited = false;  // ended through _exit rather than a signal
  int code = -1;        // RunCli's exit code when it returned
  std::string out;      // the command's standard output
  std::string err;      // its messages and the core's log
};

// Runs `golvara-cli ARGS` in a child after `setup`, killing it after `timeout`.
inline CliOutcome RunCliInChild(
    const std::vector<std::string>& args, const std::function<bool()>& setup = [] { return true; },
    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const ChildResult r = RunInChildFor(timeout, setup, [&args] {
    std::ostringstream out;
    std::ostringstream err;
    const int code = cli::RunCli(args, out, err);
    std::cerr << err.str() << std::flush;
    return std::to_string(code) + "\n" + out.str();
  });
  CliOutcome outcome;
  outcome.timedOut = r.timedOut;
  outcome.exited = r.exited && r.status == 0;
  outcome.err = r.log;
  const std::size_t newline = r.text.find('\n');
  if (outcome.exited && newline != std::string::npos) {
    outcome.code = std::stoi(r.text.substr(0, newline));
    outcome.out = r.text.substr(newline + 1);
  }
  return outcome;
}

// The golvara-cli key of a player: Begin:Id.
inline std::string KeyOf(const models::Player& player) {
  return player.Begin + ":" + player.Id;
}

// The player `key` (Id or Begin:Id) names in the database at `path` as it stands now, or nothing.
inline std::optional<models::Player> PlayerIn(const std::string& path, const std::string& key) {
  auto database = functions::PlayerDatabase::Read(path);
  if (!database) return std::nullopt;
  const std::size_t colon = key.find(':');
  const auto at = colon == std::string::npos
                      ? (*database)->Find(key)
                      : (*database)->Find(key.substr(colon + 1), key.substr(0, colon));
  if (!at) return std::nullopt;
  return (*database)->PlayerAt(*at);
}

}  // namespace reliability
