#pragma once

#include <QString>

#include <string_view>

#include "ui/window/write_history.h"

namespace ui {

// The caption of a field named by its CSV column name in the active language, as the form and
// the table show it ("Velocità" for Speed); the column name itself for one without a caption.
QString FieldCaption(std::string_view column);

// The text the history shows for a step, in the active language: "Speed 77 → 95, Rossi".
QString StepText(const StepName& name);

}  // namespace ui
