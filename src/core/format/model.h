#pragma once

// The data model in one include: the player record, the code tables and the character table.

#include "format/char_map.h"
#include "format/code_tables.h"
#include "format/player.h"
