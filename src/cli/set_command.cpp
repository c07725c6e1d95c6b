// The set subcommand: one player edited and saved into the working copy, as the editor saves.

#include <ostream>

#include "cli/commands.h"
#include "core/files.h"
#include "core/function.h"
#include "core/load.h"
#include "core/player_fields.h"

namespace cli {

using functions::AllPlayerFields;
using functions::ApplyValue;
using functions::CheckValue;
using functions::CheckValueForPlayer;
using functions::EditableField;
using functions::FieldValue;
using functions::FindEditableField;
using functions::PlayerField;

namespace {

struct Edit {
  const EditableField* field;
  std::string value;
};

// Why `name` is not an editable field, pointing at the right name where there is one.
std::string UnknownFieldMessage(std::string_view name) {
  std::string message = "unknown field \"" + std::string(name) + "\"";
  if (name == "Year1OfBirth") return message + "; the year is set as YearOfBirth";
  for (const PlayerField& field : AllPlayerFields()) {
    if (field.name == name) return message + "; " + std::string(name) + " cannot be changed";
  }
  return message + " (golvara-cli set --help lists the fields)";
}

// Adds the problems of `edits` that depend on the player (name lengths); true if any.
bool PlayerProblems(const std::vector<Edit>& edits, const models::Player& player,
                    std::vector<std::string>& problems) {
  for (const Edit& edit : edits) {
    if (auto problem = CheckValueForPlayer(*edit.field, edit.value, player)) {
      problems.push_back(*problem);
    }
  }
  return !problems.empty();
}

int Refuse(std::ostream& err, const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) err << "golvara-cli: " << problem << "\n";
  err << "golvara-cli: nothing was written\n";
  return kExitUsage;
}

}  // namespace

int RunSet(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const SubcommandArgs split = SplitArgs(args, false);
  if (split.help) {
    out << HelpText("set");
    return kExitOk;
  }
  if (!split.error.empty()) return UsageError(err, split.error, kSetUsage);
  if (split.positional.size() < 3) return UsageError(err, "missing arguments", kSetUsage);
  const std::string& db = split.positional[0];
  const std::optional<PlayerKey> key = ParsePlayerKey(split.positional[1]);
  if (!key) {
    return UsageError(err, BadKeyMessage(split.positional[1]), kSetUsage);
  }

  // Everything that can be checked without the file is checked before it is opened.
  std::vector<Edit> edits;
  std::vector<std::string> problems;
  for (std::size_t i = 2; i < split.positional.size(); ++i) {
    const std::string& arg = split.positional[i];
    const std::size_t equals = arg.find('=');
    if (equals == std::string::npos) {
      return UsageError(err, "expected FIELD=VALUE, not \"" + arg + "\"", kSetUsage);
    }
    const std::string name = arg.substr(0, equals);
    const std::string value = arg.substr(equals + 1);
    const EditableField* field = FindEditableField(name);
    if (field == nullptr) {
      problems.push_back(UnknownFieldMessage(name));
      continue;
    }
    bool repeated = false;
    for (const Edit& edit : edits) repeated = repeated || edit.field == field;
    if (repeated) {
      problems.push_back("field " + name + " is given more than once");
      continue;
    }
    if (auto problem = CheckValue(*field, value)) problems.push_back(*problem);
    edits.push_back(Edit{field, value});
  }
  if (!problems.empty()) return Refuse(err, problems);

  // A read-only look at the file the opening will load (the working copy once it exists), so
  // that a refused value, an unknown player or a bad file leaves no working copy behind.
  const std::string workingCopy = functions::WorkingCopyPath(db);
  const std::string source = functions::PathExists(workingCopy) ? workingCopy : db;
  const auto preview = ReadDatabase(source, err);
  if (!preview) return kExitFailure;
  const std::optional<std::size_t> previewIndex = FindPlayer(*preview, *key);
  if (!previewIndex) {
    err << NotFoundMessage(*key, source) << "\n";
    return kExitFailure;
  }
  if (PlayerProblems(edits, (*preview)[*previewIndex], problems)) return Refuse(err, problems);

  // Opening works as in the editor: the working copy is created from the chosen file the first
  // time, and the players come from it.
  const functions::LoadOutcome load = functions::LoadPlayerFile(db);
  if (load.error) {
    err << load.error->message << "\n";
    return kExitFailure;
  }
  if (!load.players || load.players->empty()) {
    err << functions::kNoPlayersMessage << "\n";
    return kExitFailure;
  }
  const std::vector<models::Player>& players = *load.players;
  const std::optional<std::size_t> index = FindPlayer(players, *key);
  if (!index) {
    err << NotFoundMessage(*key, load.toModifyFilename) << "\n";
    return kExitFailure;
  }
  models::Player player = players[*index];
  if (PlayerProblems(edits, player, problems)) return Refuse(err, problems);

  for (const Edit& edit : edits) ApplyValue(*edit.field, edit.value, player);
  if (const functions::Status status =
          functions::UpdatePlayerInFile(load.toModifyFilename, player)) {
    err << status->message << "\n";
    return kExitFailure;
  }
  out << "Saved player " << player.Begin << ":" << player.Id << " in " << load.toModifyFilename
      << "\n";
  return kExitOk;
}

}  // namespace cli
