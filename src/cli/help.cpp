#include "cli/commands.h"

namespace cli {

namespace {

constexpr std::string_view kToolHelp =
    R"(golvara-cli: read, check and edit a DMFIv1.0 player database from scripts.

usage: golvara-cli <command> [arguments]

commands:
  export-csv DB [-o OUT]        write the players of DB as CSV (the editor's Save CSV file)
  show DB KEY                   print every field of one player, with age and averages
  set DB KEY FIELD=VALUE...     edit one player in DB's working copy (DB stays as it is)
  check DB                      count the players and check that each re-encodes unchanged
  diff DB                       list what DB's working copy changed, field by field
  revert DB KEY...              put players back as DB holds them, in DB's working copy
  import-csv DB CSV             check a CSV file's changes, then save them into DB's working copy

KEY is a player's Id (four hex digits, either case; the first player with that Id),
Begin:Id (for example BC0201:00AB) or #INDEX, the player's 0-based position in the list
(quote it in a shell, '#12', since # starts a comment there).

"golvara-cli <command> --help" describes a command. Exit codes: 0 done, 1 failure (file
unreadable or not a database, no players, player not found, save failed), 2 usage error or
refused value. Diagnostic log lines go to standard error; standard output carries only the
command's output.
)";

constexpr std::string_view kExportCsvHelp =
    R"(usage: golvara-cli export-csv DB [-o OUT [--force]] [--bom]

Reads DB (never writes it), extracts its players and writes them as CSV, byte for byte the
file the editor's "Save CSV" button writes: 40 columns under a fixed header, UTF-8, "\n" line
ends. The CSV goes to OUT (replaced safely; a device such as /dev/null is written directly),
or to standard output when -o is absent. A name that a spreadsheet would take for a formula
(beginning with =, +, - or @) is written with one more leading ' inside double quotes.
OUT may not be DB, its working copy, or any other player database (a file starting with
DMFIv1.0) unless --force is given.

  -o, --output OUT   the CSV file to write
  --force            write OUT even when it holds a player database
  --bom              begin with a UTF-8 byte-order mark, for spreadsheets that need one to
                     read UTF-8

example: golvara-cli export-csv players_updated.fdi -o players.csv
)";

constexpr std::string_view kShowHelp =
    R"(usage: golvara-cli show DB KEY

Prints one player of DB (read as it stands, never written) as "Name: value" lines: the
fields of the player record in record order, Begin to RightFreeKick, then Offset (where the
record starts in the file), Age (on 1999-07-01, as the editor counts it), Average (of Speed,
Stamina, Aggression and Quality) and MaxAverage.

KEY is an Id (four hex digits, either case; the first player with that Id in list order),
Begin:Id, or '#INDEX', the 0-based position in DB's list. To see edits saved by "set", show the working copy (NAME_updated.EXT).

example: golvara-cli show players_updated.fdi 00ab
)";

constexpr std::string_view kSetHelp =
    R"(usage: golvara-cli set DB KEY FIELD=VALUE...

Edits one player and saves it into DB's working copy, exactly as the editor does: the
working copy NAME_updated.EXT beside DB is created from DB if it does not exist yet, the
players are read from it, and the record is rewritten in place at the same length. DB itself
is never written. Every value is checked first; if any is refused, nothing is written.
KEY is an Id, Begin:Id or '#INDEX' (the 0-based position in the working copy's list).

FIELD is a CSV column name:
  Number                 whole number 0-255
  SurName, FullName      at most the stored length in characters (a shorter name is padded
                         with spaces, which the reader trims), every character one the
                         database's character table holds
  Role1 .. Role6         a name of PlayerTypes, e.g. "Regista"
  PlayerType             a name of Positions: Portiere, Difensore, Mediano, Attaccante
  Nationality,
  NationOfBirth          a name of Nations, upper case, e.g. ITALIA
  SkinColor              a name of SkinType, e.g. Bianco
  HairColor              a name of HairType, e.g. Castano
  PreferredFoot          Destro, Sinistro or Ambidestro
  DayOfBirth             1-31 (max 2 digits)
  MonthOfBirth           1-12 (max 2 digits)
  YearOfBirth            1900-9999 (4 digits)
  Height                 100-250 (3 digits)
  Weight                 50-150 (max 3 digits)
  Speed, Stamina, Aggression, Quality, Finishing, Dribbling, Passing, Shooting, Tackling,
  Handling, Penalties, LeftCorner, RightCorner, LeftFreeKick, RightFreeKick
                         whole number 0-99
Names are exact and case-sensitive.

Exit codes: 0 saved, 1 file or save failure or unknown player, 2 refused value or usage.

example: golvara-cli set players.fdi 00AB Speed=88 Nationality=ITALIA "SurName=Verdi"
)";

constexpr std::string_view kCheckHelp =
    R"(usage: golvara-cli check DB

Reads DB (never writes it), reports its number of players and checks that every player,
re-encoded without any change, gives exactly the bytes stored for it. Exit 0 when all do;
otherwise the first few that do not are listed and the exit code is 1.

example: golvara-cli check players_updated.fdi
)";

constexpr std::string_view kDiffHelp =
    R"(usage: golvara-cli diff DB

Compares DB's working copy (NAME_updated.EXT) with DB and writes nothing. For every player
whose record differs, in list order, one line per changed field:

  #INDEX BEGIN:ID FIELD: OLD -> NEW

INDEX is the player's 0-based position in the list, FIELD the CSV column name (YearOfBirth
for the year), OLD and NEW the values as "show" writes them. A record whose bytes differ
where no field shows it gets one line with FIELD RawData and both records in upper-case hex.
Nothing is printed when nothing differs or when there is no working copy yet.

Exit codes: 0 compared, 1 when a file cannot be read or is not a database, or when the two
lists do not pair up (another number of players, or another Begin and Id at a position).

example: golvara-cli diff players.fdi
)";

constexpr std::string_view kRevertHelp =
    R"(usage: golvara-cli revert DB KEY...

Writes the records of the named players back into DB's working copy as DB holds them, all in
one safe write, and prints "#INDEX BEGIN:ID reverted" for each. DB itself is never written.
KEY is an Id, Begin:Id or '#INDEX' (the 0-based position in the working copy's list). When a
KEY names no player, nothing is written.

Exit codes: 0 reverted, 1 player not found, file unreadable, lists that do not pair up or a
failed write, 2 usage.

example: golvara-cli revert players.fdi 00AB '#12'
)";

}  // namespace

std::string_view HelpText(std::string_view subcommand) {
  if (subcommand == "export-csv") return kExportCsvHelp;
  if (subcommand == "show") return kShowHelp;
  if (subcommand == "set") return kSetHelp;
  if (subcommand == "check") return kCheckHelp;
  if (subcommand == "diff") return kDiffHelp;
  if (subcommand == "revert") return kRevertHelp;
  if (subcommand == "import-csv") return kImportCsvHelp;
  return kToolHelp;
}

}  // namespace cli
