// golvara-cli: the command-line companion of the editor; all the work is in RunCli.

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "sys/platform.h"

int main(int argc, char** argv) {
  // UTF-8 arguments on every system (Windows reads them as UTF-16), and output bytes that do
  // not depend on it.
  const std::vector<std::string> args = functions::platform::CommandLineArguments(argc, argv);
  functions::platform::UseBinaryStandardStreams();
  const int code = cli::RunCli(args, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
