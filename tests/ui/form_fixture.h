/*
 * Loads a database, opens one row and lets a test read, fill in and save the details form by the
 * object names of its widgets. Open comes first, as it puts a player in the form; after that the
 * helpers search only inside the form, not the whole window. A name with no widget of the wanted
 * type throws, so the test fails with that name in the message. The table at the end lists entries
 * the form must refuse, with the wording expected in both languages.
 */
#pragma once

// The details-form tests' fixture: a database loaded and one of its rows opened, with
// helpers that read and set the form's widgets by name.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <stdexcept>
#include <string>
#include <vector>

#include "ui_fixture.h"

namespace uitest {

class FormTest : public EditorTest {
 public:
  // Loads `records`, opens row `row` and returns the database path.
  std::string Open(const std::vector<testgen::RecordSpec>& records, int row = 0) {
    path_ = WriteDatabase("players.fdi", Database(records));
    OpenThroughDialog(path_);
    ClickRow(row);
    return path_;
  }
  // Takes page 0 by its index rather than the current page, so the form is found even while
  // another page shows.
  QWidget* Form() const { return Get<QStackedWidget>("rightContent")->widget(0); }
  template <typename T>
  T* In(const char* name) const {
    // Type and name must both match: a label called like the wanted combo box counts as missing.
    T* widget = Form()->findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr) throw std::runtime_error(std::string("form has no ") + name);
    return widget;
  }
  std::string Text(const char* name) const {
    // Some names belong to labels and some to line edits. The label is tried first; if the name
    // fits neither, In throws.
    if (auto* label = Form()->findChild<QLabel*>(QString::fromLatin1(name))) {
      return label->text().toStdString();
    }
    return In<QLineEdit>(name)->text().toStdString();
  }
  std::string Choice(const char* name) const {
    auto* select = In<QComboBox>(name);
    return select->currentIndex() < 0 ? std::string("<none>") : select->currentText().toStdString();
  }
  std::vector<std::string> Options(const char* name) const {
    auto* select = In<QComboBox>(name);
    std::vector<std::string> items;
    for (int i = 0; i < select->count(); ++i) items.push_back(select->itemText(i).toStdString());
    return items;
  }
  void Type(const char* entry, const char* text) {
    // setText replaces the whole content and is not held back by a validator, so entries such as
    // "7a" or " 60" do reach the form.
    In<QLineEdit>(entry)->setText(QString::fromUtf8(text));
  }
  void Save() { Click(In<QPushButton>("saveButton")); }
  std::string WorkingCopy() const { return Path("players_updated.fdi"); }

  std::string path_;
};

// Uses number 1; records put beside it take other numbers, as 2 and 3 in the bulk edit tests.
inline testgen::RecordSpec Plain() {
  return PlainRecord(1, "Rossi", "Mario Rossi");
}

struct BadEntry {
  const char* entry;
  const char* text;
  const char* message;    // the tooltip in English
  const char* messageIt;  // and in Italian
  const char* fieldIt;    // how the gate names the field in Italian
  const char* fieldEn;
};
// Most rows lie one step outside a range: 256, 32, 13, 1899, 151, and "099" for a height from 100.
// The others are refused for their form: "005" is a valid day but has three digits, "7a" is no
// number, and " 60" has a leading space.
inline const BadEntry kBadEntries[] = {
    {"numberEntry", "256", "Number must be between 0-255 (max 3 digits)",
     "Il numero deve essere tra 0 e 255 (massimo 3 cifre)", "Numero", "Number"},
    {"numberEntry", "7a", "Number must be between 0-255 (max 3 digits)",
     "Il numero deve essere tra 0 e 255 (massimo 3 cifre)", "Numero", "Number"},
    {"dayOfBirthEntry", "32", "Day must be between 1-31 (max 2 digits)",
     "Il giorno deve essere tra 1 e 31 (massimo 2 cifre)", "Giorno di nascita", "Day of birth"},
    {"dayOfBirthEntry", "005", "Day must be between 1-31 (max 2 digits)",
     "Il giorno deve essere tra 1 e 31 (massimo 2 cifre)", "Giorno di nascita", "Day of birth"},
    {"monthOfBirthEntry", "13", "Month must be between 1-12 (max 2 digits)",
     "Il mese deve essere tra 1 e 12 (massimo 2 cifre)", "Mese di nascita", "Month of birth"},
    {"year1OfBirthEntry", "1899", "Year must be between 1900-9999 (4 digits)",
     "L'anno deve essere tra 1900 e 9999 (4 cifre)", "Anno di nascita", "Year of birth"},
    {"heightEntry", "099", "Height must be between 100-250 (3 digits)",
     "L'altezza deve essere tra 100 e 250 (3 cifre)", "Altezza", "Height"},
    {"weightEntry", "151", "Weight must be between 50-150 (max 3 digits)",
     "Il peso deve essere tra 50 e 150 (massimo 3 cifre)", "Peso", "Weight"},
    {"weightEntry", " 60", "Weight must be between 50-150 (max 3 digits)",
     "Il peso deve essere tra 50 e 150 (massimo 3 cifre)", "Peso", "Weight"},
};

}  // namespace uitest
