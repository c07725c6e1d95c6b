#pragma once

// What the tests' stand-ins for the file and preview dialogs share.

#include <QAbstractItemModel>
#include <QDialog>
#include <QListView>

#include <deque>
#include <string>
#include <vector>

#include "ui/dialogs/dialogs.h"

namespace testui {

// The next of `answers`, taken off; a cancelled dialog once they run out.
inline ui::OpenFileAnswer NextAnswer(std::deque<ui::OpenFileAnswer>& answers) {
  if (answers.empty()) return {};
  ui::OpenFileAnswer answer = answers.front();
  answers.pop_front();
  return answer;
}

// The lines of the list `name` in `dialog`, none when it has no such list.
inline std::vector<std::string> ListLines(QDialog& dialog, const char* name) {
  std::vector<std::string> lines;
  auto* list = dialog.findChild<QListView*>(QString::fromLatin1(name));
  if (list == nullptr) return lines;
  for (int row = 0; row < list->model()->rowCount(); ++row) {
    lines.push_back(list->model()->index(row, 0).data().toString().toStdString());
  }
  return lines;
}

}  // namespace testui
