#pragma once

// What the workbook tests share: a scratch folder, generated databases, and workbooks laid out
// part by part with minizip, as a spreadsheet program or an attacker would write them.

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli_fixture.h"
#include "gen/generator.h"

namespace sheetstest {

namespace fs = std::filesystem;
using models::Bytes;

// The tool run in this process, as the command-line tests run it.
using clitest::Cli;
using clitest::CliRun;

inline Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A zip archive of `parts` (name, content), deflated as spreadsheet programs do.
inline Bytes Zip(const fs::path& scratch,
                 const std::vector<std::pair<std::string, std::string>>& parts) {
  const fs::path path = scratch / "made.zip";
  fs::remove(path);
  zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
  EXPECT_NE(zip, nullptr);
  for (const auto& [name, content] : parts) {
    zip_fileinfo info{};
    EXPECT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, 6, content.size() > 0xFFFFFFFFu),
              ZIP_OK);
    for (std::size_t at = 0; at < content.size(); at += 1 << 20) {
      const std::size_t n = std::min<std::size_t>(content.size() - at, 1 << 20);
      EXPECT_EQ(zipWriteInFileInZip(zip, content.data() + at, static_cast<unsigned>(n)), ZIP_OK);
    }
    EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
  return ReadBytes(path);
}

inline constexpr std::string_view kMain =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A workbook of one sheet holding `sheetData` (the rows' XML), with `sharedStrings` as its
// shared texts part when given.
inline Bytes Workbook(const fs::path& scratch, const std::string& sheetData,
                      const std::string& sharedStrings = {}) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::vector<std::pair<std::string, std::string>> parts = {
      {"_rels/.rels",
       "<?xml version=\"1.0\"?><Relationships "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           rel +
           "/officeDocument\" Target=\"xl/workbook.xml\"/>"
           "</Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\"?><workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" + rel +
           "\"><sheets><sheet name=\"Hidden\" sheetId=\"2\" state=\"hidden\" r:id=\"rId2\"/>"
           "<sheet name=\"Players\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\"?><Relationships "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           rel +
           "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
           "<Relationship Id=\"rId2\" Type=\"" +
           rel + "/worksheet\" Target=\"/xl/worksheets/other.xml\"/>" +
           (sharedStrings.empty() ? std::string()
                                  : "<Relationship Id=\"rId3\" Type=\"" + rel +
                                        "/sharedStrings\" Target=\"sharedStrings.xml\"/>") +
           "</Relationships>"},
      {"xl/worksheets/other.xml", "<worksheet xmlns=\"" + std::string(kMain) +
                                      "\"><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>"
                                      "not me</t></is></c></row></sheetData></worksheet>"},
      {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><worksheet xmlns=\"" +
                                       std::string(kMain) + "\"><sheetData>" + sheetData +
                                       "</sheetData></worksheet>"},
  };
  if (!sharedStrings.empty()) {
    parts.emplace_back("xl/sharedStrings.xml",
                       "<sst xmlns=\"" + std::string(kMain) + "\">" + sharedStrings + "</sst>");
  }
  return Zip(scratch, parts);
}

// A scratch folder of its own for each test.
class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("golvara-sheets-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A generated database written to the scratch folder.
  std::string Database(const testgen::Options& options, const std::string& name = "db.fdi") {
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(testgen::WriteDatabase(path, testgen::Generate(options).bytes));
    return path;
  }

  fs::path dir_;
};

}  // namespace sheetstest
