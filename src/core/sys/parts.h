#pragma once

// Work over a large block of memory split between a few threads. On a virtual machine the
// first touch of fresh memory costs more than the work done in it (the host provides every
// page, a couple of milliseconds per megabyte for one thread), and a pass over a gigabyte
// takes a core for a good part of a second: both shrink with the threads that share them.

#include <cstddef>
#include <functional>

#include "sys/namespace.h"

namespace golvara::sys {

// How many threads a pass over `bytes` bytes of memory is worth: one for every 16 MB, at
// most eight and the machine's cores.
std::size_t PartsFor(std::size_t bytes);

// Runs `work(0)` .. `work(parts - 1)`, each on a thread of its own but the first, which runs
// on the caller's, and returns when all have ended. Parts no thread could be started for run
// on the caller's thread too. `work` must not throw.
void RunParts(std::size_t parts, const std::function<void(std::size_t part)>& work);

// The bounds of part `part` of `parts` over [0, size): the parts follow each other and cover it
// all, each starting at a multiple of `align` (a power of two) but the first.
struct PartBounds {
  std::size_t begin;
  std::size_t end;
};
PartBounds PartOf(std::size_t part, std::size_t parts, std::size_t size, std::size_t align = 1);

}  // namespace golvara::sys
