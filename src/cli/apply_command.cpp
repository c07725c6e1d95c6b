// The apply subcommand: patches that diff --patch wrote, checked against the players and
// written into the working copy in one save.

#include <optional>
#include <ostream>
#include <span>

#include "cli/commands.h"
#include "document/record_diff.h"
#include "patch/patch_apply.h"
#include "sys/files.h"
#include "sys/paths.h"

namespace cli {

// A const at namespace scope has internal linkage by default; extern lets other source files refer
// to this text.
extern const std::string_view kApplyHelp =
    R"(usage: golvara-cli apply DB PATCH... [--dry-run] [--all-or-nothing]

Applies the patches (files "golvara-cli diff --patch" writes), in the order given, to DB's
working copy (NAME_updated.EXT, created from DB at the first save, as set does; DB itself is
never written), all in one save. A patch may have been edited by hand: lines deleted, values
changed, "\r\n" line ends; lines starting with "# " are comments.

Each change line names its player as "#INDEX BEGIN:ID". The lines go to the one player with
that Begin:Id; when several players have it, to the one at INDEX if it is one of them,
otherwise they are refused. When the patch's "# player" line gives another full name than the
player has (and the patch does not change the full name), another player now holds that Id
and the lines are refused.

A field that holds OLD takes NEW, which must pass the checks set makes (the field's rule, a
date that exists, the room in the record); a field that already holds NEW is counted as
already applied; any other value is a conflict and is left as it is:
  #INDEX BEGIN:ID FIELD: expected OLD, found CURRENT
A RawData line replaces the record only when the record is exactly OLD. A player's lines are
checked together and applied all or none. A later patch meets the records as the earlier ones
left them, so two patches that change one field differently give a conflict.

The changes made go to standard output as diff prints them; refusals, conflicts, warnings (a
patch made against another database) and a summary go to standard error.

  --dry-run          write nothing; print and exit as the real run would
  --all-or-nothing   when any line is refused or in conflict, apply none

Exit codes: 0 every line applied or already applied, 2 some line refused or in conflict (the
others are applied unless --dry-run or --all-or-nothing) or a usage error, 1 a patch or the
database cannot be read or the save failed.

example: golvara-cli apply players.fdi mod.patch --dry-run
)";

namespace {

// Both kinds of message go to err, so standard output carries change lines alone. RunApply calls
// this after a failed save too, so the reasons for refused lines are shown even when nothing was
// written.
void ReportProblems(const functions::PatchPlan& plan,
                    std::span<const functions::NamedPatch> patches, std::ostream& err) {
  for (const functions::Error& warning : plan.warnings) {
    err << "golvara-cli: warning: " << warning.message << "\n";
  }
  for (const functions::PatchRefusal& refusal : plan.refusals) {
    err << functions::RefusalText(refusal, patches) << "\n";
  }
}

void Summary(const functions::PatchPlan& counts, bool apply, const std::string& savedIn,
             std::ostream& err) {
  err << "golvara-cli: " << (apply ? counts.applied : 0) << " changes applied, "
      << counts.alreadyApplied << " already applied, " << counts.conflicts << " in conflict, "
      << counts.refused << " refused";
  if (savedIn.empty()) {
    err << "; nothing was written";
  } else {
    err << "; saved in " << savedIn;
  }
  err << "\n";
}

// --dry-run: the patches are mapped and planned as they are read, the plan keeps a few changed
// bytes a player, and a database without a working copy yet is read without the editor's
// index, so a million changes take little memory beside the files. Both files are read in
// order, and what lies behind the reading is handed back, so that neither stays in memory
// whole: the patch's pages behind its reading, and the database's pages every so often as a
// whole, since the players a patch names (and the lines printed) come in list order and what
// is read again later is read in again.
int Preview(const std::string& db, std::span<const std::string> paths, bool allOrNothing,
            std::ostream& out, std::ostream& err) {
  constexpr auto kInOrder = functions::ReadOnlyFile::Reading::kInOrder;
  // How much of a patch, or of the lines printed, is read or written between two handings
  // back of the database.
  constexpr std::size_t kDatabaseStep = std::size_t{16} << 20;
  std::vector<functions::ReadOnlyFile> files;
  std::vector<functions::PatchText> patches;
  for (const std::string& path : paths) {
    functions::Result<functions::ReadOnlyFile> file = functions::MapPatchFile(path, kInOrder);
    functions::Result<functions::PatchHeader> header =
        file ? functions::ReadPatchHeader(file->Bytes())
             : functions::Result<functions::PatchHeader>(file.error());
    if (!header) {
      err << "golvara-cli: " << path << ": " << header.error().message << "\n";
      return kExitFailure;
    }
    // The header's checks read the whole text; the plan reads it again in order.
    file->HandBack(0, file->Bytes().size());
    patches.push_back({path, file->Bytes(), std::move(*header), {}});
    files.push_back(std::move(*file));
  }
  std::optional<functions::ListedRecords> listed;
  std::unique_ptr<functions::PlayerDatabase> database;
  if (!OpenForPreview(db, listed, database, err, kInOrder)) return kExitFailure;
  const auto handBackDatabase = [&listed] {
    if (listed) listed->source.HandBack(0, listed->file.size());
  };
  for (std::size_t i = 0; i < patches.size(); ++i) {
    patches[i].readTo = [&file = files[i], &handBackDatabase, handedBack = std::size_t{0},
                         databaseAt = std::size_t{0}](std::size_t offset) mutable {
      // A reading that starts again reads its pages in again.
      if (offset < handedBack) handedBack = databaseAt = 0;
      file.HandBack(handedBack, offset);
      handedBack = offset;
      if (offset - databaseAt >= kDatabaseStep) {
        handBackDatabase();
        databaseAt = offset;
      }
    };
  }
  const functions::PatchPreview preview = listed ? functions::PreviewPatches(*listed, patches)
                                                 : functions::PreviewPatches(*database, patches);
  const functions::PatchPlan& counts = preview.Counts();
  const bool refused = counts.conflicts + counts.refused > 0;
  const bool apply = !(refused && allOrNothing) && preview.HasChanges();
  for (const functions::Error& warning : counts.warnings) {
    err << "golvara-cli: warning: " << warning.message << "\n";
  }
  for (const functions::PatchRefusal& refusal : counts.refusals) {
    err << functions::RefusalText(refusal, patches[refusal.patch].name) << "\n";
  }
  if (apply) {
    std::size_t written = 0;
    preview.ForEachLinePiece([&](std::string_view piece) {
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      written += piece.size();
      if (written >= kDatabaseStep) {
        handBackDatabase();
        written = 0;
      }
    });
  }
  Summary(counts, apply, {}, err);
  return refused ? kExitUsage : kExitOk;
}

}  // namespace

int RunApply(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const WriteArgs parsed = ParseWriteArgs(args, 2, 0);
  if (parsed.help) {
    out << kApplyHelp;
    return kExitOk;
  }
  if (!parsed.error.empty()) return UsageError(err, parsed.error, kApplyUsage);
  const std::string& db = parsed.positional[0];
  if (parsed.dryRun) {
    return Preview(db, std::span<const std::string>(parsed.positional).subspan(1),
                   parsed.allOrNothing, out, err);
  }

  std::vector<functions::NamedPatch> patches;
  for (std::size_t i = 1; i < parsed.positional.size(); ++i) {
    const std::string& path = parsed.positional[i];
    functions::Result<functions::Patch> patch = functions::ReadPatchFile(path);
    if (!patch) {
      err << "golvara-cli: " << path << ": " << patch.error().message << "\n";
      return kExitFailure;
    }
    patches.push_back({path, std::move(*patch)});
  }
  std::unique_ptr<functions::PlayerDatabase> database = OpenForWriting(db, err);
  if (!database) return kExitFailure;
  functions::PatchPlan plan = functions::PlanPatches(*database, patches);

  const bool refused = plan.conflicts + plan.refused > 0;
  const bool apply = !(refused && parsed.allOrNothing) && !plan.writes.empty();
  if (apply && !parsed.dryRun) {
    if (database->WorkingPath().empty()) {
      const functions::PlayerDatabase* const read = database.get();
      functions::PlayerDatabase::OpenOutcome open =
          functions::PlayerDatabase::Open(std::move(database));
      if (open.error || !open.database) {
        OpenFailed(open.error, err);
        return kExitFailure;
      }
      // Another program made the working copy meanwhile: the patches meet that copy.
      if (open.database.get() != read) plan = functions::PlanPatches(*open.database, patches);
      database = std::move(open.database);
    }
    if (const functions::Status status = database->WriteRecords(plan.writes)) {
      ReportProblems(plan, patches, err);
      err << status->message << "\nnothing was written\n";
      return kExitFailure;
    }
  }
  ReportProblems(plan, patches, err);
  if (apply) {
    functions::ForEachPatchedLine(*database, plan,
                                  [&out](const std::string& line) { out << line << '\n'; });
  }
  Summary(plan, apply, apply ? database->WorkingPath() : std::string(), err);
  return refused ? kExitUsage : kExitOk;
}

}  // namespace cli
