#include "patch/patch_write.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "format/reader.h"
#include "patch/compare.h"
#include "patch/messages.h"
#include "sys/files.h"
#include "sys/paths.h"
#include "sys/safe_write.h"

namespace golvara::patch {

namespace {

constexpr std::string_view kPlayerLine = "# player ";
// The lines go to the file in pieces of about this size.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

}  // namespace

Status CheckPatchTarget(const std::string& output, const std::string& database) {
  const auto same = [&output](const std::string& path) {
    std::error_code ec;
    return std::filesystem::equivalent(FileSystemPath(output), FileSystemPath(path), ec) && !ec;
  };
  if (same(database)) return Errorf(msg::PatchOverDatabase, {std::string_view(database)});
  const std::string workingCopy = WorkingCopyPath(database);
  if (same(workingCopy)) {
    return Errorf(msg::PatchOverWorkingCopy, {std::string_view(workingCopy)});
  }
  if (HasValidHeader(FirstBytes(output, kHeaderSize))) {
    return Errorf(msg::PatchOverPlayerDatabase, {std::string_view(output)});
  }
  return std::nullopt;
}

Result<std::size_t> WritePatchFile(const PlayerDatabase& from, const PlayerDatabase& to,
                                   std::string_view fromName, const std::string& output) {
  AtomicFileWriter writer(output);
  Status failed = writer.Open();
  std::string piece;
  const auto flush = [&] {
    if (!failed && !piece.empty()) {
      failed = writer.Write({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
    }
    piece.clear();
  };
  std::size_t players = 0;
  const std::vector<PlayerPair> pairs = PairPlayers(from, to);
  ForEachPatchLine(from, to, pairs, fromName, [&](const std::string& line) {
    if (line.starts_with(kPlayerLine)) ++players;
    piece += line;
    piece += '\n';
    if (piece.size() >= kPieceSize) flush();
  });
  flush();
  if (!failed) failed = writer.Commit();
  if (failed) return Errorf(msg::ErrorWritingPatch, {*failed});
  return players;
}

}  // namespace golvara::patch
