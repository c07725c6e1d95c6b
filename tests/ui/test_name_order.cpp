// The name order of the table against the plain way: a stable sort of the names by the
// collator's comparison, on generated names and on names chosen to trip the short keys.

#include <QCollator>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "document/document.h"
#include "gen/generator.h"
#include "ui/table/name_order.h"

namespace uitest {
namespace {

// Two lists of positions are compared place by place: the one ui::CollatedOrder returns and a
// reference made here by sorting indices instead of strings. ExpectPlainOrder builds both for
// Italian and English, ascending and descending, and the two tests feed it a fixed list and then
// the names read back from a generated database. Since the results are positions, even names that
// compare equal are told apart, so the order of ties is checked along with the order of names.
std::vector<std::uint32_t> PlainOrder(const std::vector<std::string>& names,
                                      const QCollator& collator, bool ascending) {
  std::vector<QString> texts;
  for (const std::string& name : names) texts.push_back(QString::fromStdString(name));
  std::vector<std::uint32_t> order(names.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int c = collator.compare(texts[a], texts[b]);
    // Descending turns the comparison round and does not reverse the ascending result, so equal
    // names keep their input order both ways. For {"b", "a", "A"}, ignoring case, ascending gives
    // 1, 2, 0 and descending 0, 1, 2; a reversal would give 0, 2, 1.
    return ascending ? c < 0 : c > 0;
  });
  return order;
}

void ExpectPlainOrder(const std::vector<std::string>& names) {
  for (const QLocale::Language language : {QLocale::Italian, QLocale::English}) {
    QCollator collator{QLocale(language)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (const bool ascending : {true, false}) {
      SCOPED_TRACE(testing::Message() << QLocale::languageToCode(language).toStdString()
                                      << (ascending ? " ascending" : " descending"));
      const auto got = ui::CollatedOrder(
          names.size(), [&names](std::size_t i) { return std::string_view(names[i]); }, collator,
          ascending);
      const auto want = PlainOrder(names, collator, ascending);
      // The loop reads want at the indices of got, so the lengths must agree first.
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], want[i])
            << "at " << i << ": " << names[got[i]] << " where " << names[want[i]] << " belongs";
      }
    }
  }
}

TEST(NameOrder, MatchesTheCollatorOnNamesChosenToTripTheShortKeys) {
  // Some names occur twice, such as "Rossi" and "Rossì", and only their positions tell the copies
  // apart. The long "Anna Maria" names share a prefix and differ near the end.
  ExpectPlainOrder({
      "Rossi",
      "rossi",
      "ROSSI",
      "Rossì",
      "Rössi",
      "Róssi",
      "Rôssi",
      "Rossí",
      "R0ssi",
      "R1ssi",
      "Ross",
      "Rossi ",
      "Rossi A",
      "Rossia",
      "De Rossi",
      "DeRossi",
      "De-Rossi",
      "De.Rossi",
      "D'Angelo",
      "d'angelo",
      "Dangelo",
      "D'Àngelo",
      "",
      " ",
      "É",
      "e",
      "E",
      "é",
      "ê",
      "è",
      "Ü",
      "u",
      "ü",
      "Ñandu",
      "Nandu",
      "ñandu",
      "æble",
      "Aeble",
      "Æble",
      "ærø",
      "Straße",
      "Strasse",
      "Strase",
      "Œuvre",
      "oeuvre",
      "Ødegaard",
      "Odegaard",
      "Ødegård",
      "ß",
      "ss",
      "Ǖber",
      "Über",
      "Ålesund",
      "Alesund",
      "Zed",
      "Þór",
      "Thor",
      "Łukasz",
      "Lukasz",
      "İlker",
      "Ilker",
      "ılker",
      "Anna Maria Giovanna Della Rovere",
      "Anna Maria Giovanna Della Rovère",
      "Anna Maria Giovanna Della Rovera",
      "Anna Maria Giovanna Della Rovere",
      "ANNA MARIA "
      "GIOVANNA DELLA ROVERE",
      "Anna Maria Giovanna Della Røvere",
      "Anna Maria Giovanna Della",
      "Anna Maria Giovanna Dellà",
      "Rossi",
      "Rossì",
      "Müller",
      "Muller",
      "Mueller",
      "Müler",
  });
}

TEST(NameOrder, MatchesTheCollatorOnGeneratedNames) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  testgen::Options options = testgen::Options::Awkward(7, 20'000);
  options.computeExpected = false;
  const std::string path = dir.path().toStdString() + "/names.fdi";
  std::string error;
  ASSERT_TRUE(testgen::WriteDatabase(path, testgen::Generate(options).bytes, &error)) << error;
  auto database = functions::PlayerDatabase::Read(path);
  ASSERT_TRUE(database);
  const functions::PlayerNames& names = (*database)->Names();
  std::vector<std::string> fullNames;
  std::vector<std::string> surnames;
  for (std::size_t i = 0; i < names.size(); ++i) {
    fullNames.emplace_back(names.FullName(i));
    surnames.emplace_back(names.SurName(i));
  }
  // A fatal failure inside the helper leaves only the helper, so the surnames are still compared
  // when the full names differ.
  ExpectPlainOrder(fullNames);
  ExpectPlainOrder(surnames);
}

}  // namespace
}  // namespace uitest
