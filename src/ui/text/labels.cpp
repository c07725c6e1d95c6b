/*
 * Holds the program's one language choice, a code and its label table, in a single static that
 * SetLanguage changes and the lookups read at each call.
 */
#include "ui/text/labels.h"

namespace ui::text {

namespace {

struct LanguageState {
  const models::LabelTable* labels = &models::LangIT;
  std::string code = "IT";
};

LanguageState& State() {
  static LanguageState state;
  return state;
}

}  // namespace

const models::LabelTable& CurrentLabels() {
  return *State().labels;
}

const std::string& CurrentLanguage() {
  return State().code;
}

bool SetLanguage(const std::string& code) {
  LanguageState& state = State();
  if (code == state.code) return false;
  // The code is kept as given: "FR" reads LangEN, yet CurrentLanguage then says "FR".
  state.code = code;
  state.labels = code == "IT" ? &models::LangIT : &models::LangEN;
  return true;
}

std::string GetLabel(std::string_view key) {
  const std::string k(key);
  if (auto it = CurrentLabels().find(k); it != CurrentLabels().end()) return it->second;
  if (auto it = models::LangEN.find(k); it != models::LangEN.end()) return it->second;
  return k;
}

}  // namespace ui::text
