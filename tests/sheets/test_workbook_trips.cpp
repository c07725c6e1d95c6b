// The workbook through real spreadsheet programs from Debian: LibreOffice Calc (headless) and
// Gnumeric's ssconvert open it and save it as .xlsx again, and python3-openpyxl edits cells
// in what they saved. An unchanged trip imports as no change and writes nothing; an edit lands
// on its own player, exactly; names that look like numbers, dates or formulas stay texts.

#include <cstdlib>
#include <string>
#include <vector>

#include "workbook_fixture.h"

namespace sheetstest {
namespace {

// Runs a shell command line; its output goes to `log` in the scratch folder.
int Shell(const std::string& command) {
  return std::system(command.c_str());
}

std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

class WorkbookTrips : public Scratch {
 protected:
  // The database of the trips: generated with every awkward feature, then a few names set to
  // what a spreadsheet would read as a number, a date, a time, a truth value or a formula.
  std::string Crafted() {
    const std::string db = Database(testgen::Options::Awkward(11, 200), "gen.fdi");
    const std::vector<std::string> names = {"=1+2", "0012", "3/4",   "'Rossi", "1E05",
                                            "50%",  "TRUE", "12:30", "+39",    "4-5"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto set = Cli({"set", db, "#" + std::to_string(i * 7), "SurName=" + names[i]});
      EXPECT_EQ(set.code, 0) << set.err;
    }
    const std::string crafted = (dir_ / "crafted.fdi").string();
    fs::copy_file(dir_ / "gen_updated.fdi", crafted);
    return crafted;
  }

  // The workbook saved again by LibreOffice or Gnumeric, as .xlsx.
  fs::path Through(const std::string& program, const fs::path& workbook) {
    const fs::path folder = dir_ / program;
    fs::create_directories(folder);
    const fs::path saved = folder / workbook.filename();
    std::string command;
    if (program == "libreoffice") {
      // A profile of its own, so that no other soffice running here gets the job.
      command = "soffice -env:UserInstallation=file://" + (dir_ / "profile").string() +
                " --headless --convert-to xlsx --outdir " + Quoted(folder) + " " +
                Quoted(workbook) + " >" + Quoted(dir_ / "log") + " 2>&1";
    } else {
      command = "ssconvert " + Quoted(workbook) + " " + Quoted(saved) + " >" +
                Quoted(dir_ / "log") + " 2>&1";
    }
    EXPECT_EQ(Shell(command), 0) << command;
    EXPECT_TRUE(fs::exists(saved)) << command;
    return saved;
  }

  // A python3 program run with openpyxl on `workbook`; its standard output.
  std::string Python(const std::string& program, const fs::path& workbook) {
    const fs::path script = dir_ / "edit.py";
    WriteBytes(script,
               "import sys, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\n" + program);
    const fs::path out = dir_ / "python.out";
    // Debian's own interpreter, where python3-openpyxl is installed, whatever else is on PATH.
    const std::string command = "/usr/bin/python3 " + Quoted(script) + " " + Quoted(workbook) +
                                " >" + Quoted(out) + " 2>&1";
    const int code = Shell(command);
    const Bytes text = ReadBytes(out);
    EXPECT_EQ(code, 0) << std::string(text.begin(), text.end());
    return std::string(text.begin(), text.end());
  }

  static void ExpectNoChange(const std::string& db, const fs::path& workbook) {
    const fs::path working =
        fs::path(db).parent_path() / (fs::path(db).stem().string() + "_updated.fdi");
    fs::remove(working);
    const auto run = Cli({"import", db, workbook.string()});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(" 0 players changed, 0 rows refused; nothing was written"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(working)) << "an unchanged trip wrote the working copy";
  }
};

TEST_F(WorkbookTrips, UnchangedTripsThroughLibreOfficeAndGnumericChangeNothing) {
  for (const std::string& db : {std::string(GOLVARA_SAMPLE_DB), Crafted()}) {
    const std::string copy = (dir_ / ("trip-" + fs::path(db).filename().string())).string();
    fs::copy_file(db, copy, fs::copy_options::overwrite_existing);
    const fs::path workbook = dir_ / "players.xlsx";
    ASSERT_EQ(Cli({"export-xlsx", copy, "-o", workbook.string()}).code, 0);
    for (const char* program : {"libreoffice", "gnumeric"}) {
      SCOPED_TRACE(std::string(program) + " on " + db);
      ExpectNoChange(copy, Through(program, workbook));
    }
  }
}

// What the workbook holds for the spreadsheet: text and number cells, the frozen header, the
// autofilter, the widths, the lists and the ranges, and that LibreOffice keeps the checks.
TEST_F(WorkbookTrips, TheWorkbookCarriesItsListsAndChecks) {
  const fs::path workbook = dir_ / "sample.xlsx";
  ASSERT_EQ(Cli({"export-xlsx", GOLVARA_SAMPLE_DB, "-o", workbook.string()}).code, 0);
  const std::string program = R"(
ws = wb['Players']
print(wb.sheetnames, wb['Lists'].sheet_state, ws.freeze_panes, ws.auto_filter.ref)
print(ws['A2'].data_type, ws['D2'].data_type, ws['Y2'].data_type, ws['B2'].data_type)
head = [c.value for c in ws[1]]
print(all((ws.column_dimensions[c.column_letter].width or 0) > len(str(c.value)) for c in ws[1]))
checks = {}
for dv in ws.data_validations.dataValidation:
    for rng in dv.sqref.ranges:
        checks[head[rng.min_col - 1]] = (dv.type, dv.formula1, dv.formula2, dv.errorStyle, rng.max_row)
for name in ['Nationality', 'Role1', 'PreferredFoot', 'Speed', 'DayOfBirth', 'MonthOfBirth', 'YearOfBirth', 'Number']:
    print(name, checks.get(name))
print('Id' in checks, 'SurName' in checks)
lists = wb['Lists']
print([c.value for c in lists[1]], lists.max_row)
)";
  const std::string seen = Python(program, workbook);
  EXPECT_NE(seen.find("['Players', 'Lists'] hidden A2 A1:AN301"), std::string::npos) << seen;
  EXPECT_NE(seen.find("s s n n\nTrue\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Nationality ('list', 'Lists!$C$2:$C$"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Role1 ('list', 'Lists!$B$2:$B$"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Speed ('whole', '0', '99', None, 1048576)"), std::string::npos) << seen;
  EXPECT_NE(seen.find("DayOfBirth ('whole', '1', '31'"), std::string::npos) << seen;
  EXPECT_NE(seen.find("MonthOfBirth ('whole', '1', '12'"), std::string::npos) << seen;
  EXPECT_NE(seen.find("YearOfBirth ('whole', '1900', '9999'"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Number ('whole', '0', '255'"), std::string::npos) << seen;
  EXPECT_NE(seen.find("False False"), std::string::npos) << seen;
  EXPECT_NE(seen.find("['Positions', 'PlayerTypes', 'Nations', 'SkinType', 'HairType', "
                      "'FootPreference']"),
            std::string::npos)
      << seen;

  // LibreOffice saves the checks again, so its users get the lists and the refusals too.
  const std::string kept = Python(R"(
ws = wb['Players']
print(len(ws.data_validations.dataValidation), ws.freeze_panes, ws.auto_filter.ref)
)",
                                  Through("libreoffice", workbook));
  EXPECT_NE(kept.find(" A1:AN301"), std::string::npos) << kept;
  EXPECT_GE(std::atoi(kept.c_str() + kept.rfind('\n', kept.size() - 2) + 1), 30) << kept;
}

// Edits made with openpyxl in what each program saved land exactly, on their own players.
TEST_F(WorkbookTrips, EditsInTheSavedWorkbookLandExactly) {
  const std::string db = Crafted();
  const fs::path workbook = dir_ / "players.xlsx";
  ASSERT_EQ(Cli({"export-xlsx", db, "-o", workbook.string()}).code, 0);
  for (const char* program : {"libreoffice", "gnumeric"}) {
    SCOPED_TRACE(program);
    const fs::path saved = Through(program, workbook);
    // Row 3 is player #1, row 8 player #6, row 15 player #13.
    const std::string ids = Python(R"(
ws = wb['Players']
head = [c.value for c in ws[1]]
col = lambda name: head.index(name) + 1
ws.cell(3, col('Speed')).value = 95
ws.cell(8, col('Nationality')).value = wb['Lists']['C5'].value
ws.cell(15, col('SurName')).value = 'Neri'
ws.cell(15, col('Stamina')).value = 0
wb.save(sys.argv[1])
print('nation=' + wb['Lists']['C5'].value)
)",
                                   saved);
    // openpyxl may warn first, on the same output.
    const std::size_t from = ids.find("nation=") + 7;
    const std::string nation = ids.substr(from, ids.find('\n', from) - from);
    const fs::path working = dir_ / "crafted_updated.fdi";
    fs::remove(working);
    const auto run = Cli({"import", db, saved.string()});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find(" 3 players changed, 0 rows refused"), std::string::npos) << run.err;
    const auto diff = Cli({"diff", db});
    EXPECT_EQ(diff.out, run.out);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < diff.out.size();) {
      const std::size_t end = diff.out.find('\n', at);
      lines.push_back(diff.out.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u) << diff.out;
    EXPECT_EQ(lines[0].rfind("#1 ", 0), 0u);
    EXPECT_NE(lines[0].find(" Speed: "), std::string::npos);
    EXPECT_TRUE(lines[0].ends_with(" -> 95"));
    EXPECT_EQ(lines[1].rfind("#6 ", 0), 0u);
    EXPECT_TRUE(lines[1].ends_with(" -> " + nation)) << lines[1];
    EXPECT_EQ(lines[2].rfind("#13 ", 0), 0u);
    EXPECT_NE(lines[2].find(" SurName: "), std::string::npos);
    EXPECT_TRUE(lines[2].ends_with(" -> Neri")) << lines[2];
    EXPECT_EQ(lines[3].rfind("#13 ", 0), 0u);
    EXPECT_TRUE(lines[3].ends_with(
        " Stamina: " +
        lines[3].substr(lines[3].find(": ") + 2, lines[3].find(" ->") - lines[3].find(": ") - 2) +
        " -> 0"))
        << lines[3];
  }
}

}  // namespace
}  // namespace sheetstest
