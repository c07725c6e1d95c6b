#pragma once

// The record format in one include: reading players from a file image, writing a player back,
// the UTF-8 codec names are held in, and the whole-list entry points over the document.

#include "document/load.h"
#include "format/reader.h"
#include "format/record_layout.h"
#include "format/utf8.h"
#include "format/writer.h"
