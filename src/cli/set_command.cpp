// The set subcommand: one player edited and saved into the working copy, as the editor saves.

#include <ostream>

#include "cli/commands.h"
#include "document/document.h"
#include "document/edit_check.h"
#include "document/load.h"
#include "format/player_fields.h"
#include "format/writer.h"
#include "sys/files.h"

namespace cli {

namespace {

struct Edit {
  const EditableField* field;
  std::string value;
};

// Why `name` is not an editable field, pointing at the right name where there is one.
std::string UnknownFieldMessage(std::string_view name) {
  std::string message = "unknown field \"" + std::string(name) + "\"";
  for (const PlayerField& field : AllPlayerFields()) {
    if (field.name == name && field.editable()) {
      return message + "; the field is set as " + std::string(field.column);
    }
    if (field.name == name || field.column == name) {
      return message + "; " + std::string(name) + " cannot be changed";
    }
  }
  return message + " (golvara-cli set --help lists the fields)";
}

// Adds the problems of `edits` that depend on the player (name lengths); true if any.
bool PlayerProblems(const std::vector<Edit>& edits, const models::Player& player,
                    std::vector<std::string>& problems) {
  for (const Edit& edit : edits) {
    if (auto problem = CheckValueForPlayer(*edit.field, edit.value, player)) {
      problems.push_back(problem->message);
    }
  }
  return !problems.empty();
}

// The rules across fields of the edited player (a birth date that must exist): a refused value
// like any other, where the save would fail the whole command.
functions::Status AcrossFields(const models::Player& player) {
  return functions::CheckFieldsTogether(player.RawData.span(),
                                        functions::CreatePlayerBytes(player));
}

int Refuse(std::ostream& err, const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) err << "golvara-cli: " << problem << "\n";
  err << "golvara-cli: nothing was written\n";
  return kExitUsage;
}

// Reads FIELD=VALUE arguments into `edits`, collecting what can be checked without the file
// into `problems`; a malformed argument is a usage error, returned as the exit code.
std::optional<int> ParseEdits(const std::vector<std::string>& args, std::vector<Edit>& edits,
                              std::vector<std::string>& problems, std::ostream& err) {
  for (const std::string& arg : args) {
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
    if (auto problem = CheckValue(*field, value)) problems.push_back(problem->message);
    edits.push_back(Edit{field, value});
  }
  return std::nullopt;
}

// The document to save into, opened as the editor opens `db`. Before the first save of `db`
// there is no working copy yet: `db` is read and checked first, so that a refused value, an
// unknown player or a bad file leaves none behind, and the copy is then made from the bytes
// already read. Sets `exitCode` when the edit cannot go ahead.
functions::PlayerDatabase::OpenOutcome OpenForSave(const std::string& db, const PlayerKey& key,
                                                   const std::vector<Edit>& edits,
                                                   std::optional<int>& exitCode,
                                                   std::ostream& err) {
  if (functions::PathExists(functions::WorkingCopyPath(db))) {
    return functions::PlayerDatabase::Open(db);
  }
  auto preview = ReadDatabase(db, err);
  if (!preview) {
    exitCode = kExitFailure;
    return {};
  }
  const std::optional<std::size_t> index = FindPlayer(*preview, key);
  if (!index) {
    err << NotFoundMessage(key, db, preview->Count()) << "\n";
    exitCode = kExitFailure;
    return {};
  }
  models::Player player = preview->PlayerAt(*index);
  std::vector<std::string> problems;
  if (PlayerProblems(edits, player, problems)) {
    exitCode = Refuse(err, problems);
    return {};
  }
  // An edit the record cannot hold is refused before the copy is made, as the save would.
  for (const Edit& edit : edits) ApplyValue(*edit.field, edit.value, player);
  // A date the calendar lacks is a refused value; a record that cannot hold an edit fails the
  // save.
  if (const functions::Status impossible = AcrossFields(player)) {
    exitCode = Refuse(err, {impossible->message});
    return {};
  }
  const functions::Result<models::Bytes> checked = functions::CheckEdit(player);
  const functions::Status refused =
      checked ? functions::Status() : functions::Status(checked.error());
  if (refused) {
    err << refused->message << "\n";
    exitCode = kExitFailure;
    return {};
  }
  return functions::PlayerDatabase::Open(std::move(preview));
}

// Saves the edited player into the working copy of `db`.
int OpenAndSave(const std::string& db, const PlayerKey& key, const std::vector<Edit>& edits,
                std::ostream& out, std::ostream& err) {
  std::optional<int> exitCode;
  functions::PlayerDatabase::OpenOutcome open = OpenForSave(db, key, edits, exitCode, err);
  if (exitCode) return *exitCode;
  if (open.error || !open.database) {
    err << (open.error ? open.error->message : std::string(functions::kNoPlayersMessage)) << "\n";
    return kExitFailure;
  }
  functions::PlayerDatabase& players = *open.database;
  const std::optional<std::size_t> index = FindPlayer(players, key);
  if (!index) {
    err << NotFoundMessage(key, open.toModifyFilename, players.Count()) << "\n";
    return kExitFailure;
  }
  models::Player player = players.PlayerAt(*index);
  std::vector<std::string> problems;
  if (PlayerProblems(edits, player, problems)) return Refuse(err, problems);

  for (const Edit& edit : edits) ApplyValue(*edit.field, edit.value, player);
  if (const functions::Status impossible = AcrossFields(player)) {
    return Refuse(err, {impossible->message});
  }
  if (const functions::Status status = players.SavePlayer(*index, player)) {
    err << status->message << "\n";
    return kExitFailure;
  }
  out << "Saved player " << player.Begin << ":" << player.Id << " in " << open.toModifyFilename
      << "\n";
  return kExitOk;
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
  const std::vector<std::string> editArgs(split.positional.begin() + 2, split.positional.end());
  if (auto usage = ParseEdits(editArgs, edits, problems, err)) return *usage;
  if (!problems.empty()) return Refuse(err, problems);
  return OpenAndSave(db, *key, edits, out, err);
}

}  // namespace cli
