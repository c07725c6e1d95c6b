// Stands in for the file browser in the export tests on Windows: writes its argument count and
// arguments, one a line, to "args" in the folder it is given (through a temporary file, so
// the test never reads half of it).
#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string text = std::to_string(argc - 1) + "\n";
  for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + "\n";
  const std::filesystem::path folder = argv[1];
  const std::filesystem::path temp = folder / "args.tmp";
  std::FILE* f = std::fopen(temp.string().c_str(), "wb");
  if (f == nullptr) return 1;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !written) return 1;
  std::filesystem::rename(temp, folder / "args");
  return 0;
}
