// golvara-cli: the command-line companion of the editor; all the work is in RunCli.

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int code = cli::RunCli(args, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
