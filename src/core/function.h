#pragma once

// The record format in one include: reading players from a file image, writing a player back,
// and the UTF-8 codec names are held in.

#include "core/reader.h"
#include "core/record_layout.h"
#include "core/utf8.h"
#include "core/writer.h"
