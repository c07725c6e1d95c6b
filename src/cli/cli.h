#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// Runs one golvara-cli command line (the arguments after the program name), writing the
// command's output to `out` and messages to `err`. Returns the exit code: 0 success, 1 failure
// (unreadable or invalid file, unknown player, failed save), 2 usage error or refused value.
int RunCli(std::vector<std::string> args, std::ostream& out, std::ostream& err);

}  // namespace cli
