#pragma once

// The data model in one include: the player record, the code tables, the character table and
// the translation tables.

#include "core/char_map.h"
#include "core/code_tables.h"
#include "core/player.h"
#include "core/translations.h"
