#pragma once

// The record format in one include: reading players from a file image, writing a player back,
// and the UTF-8 codec names are held in.

#include "format/reader.h"
#include "format/record_layout.h"
#include "format/utf8.h"
#include "format/writer.h"
