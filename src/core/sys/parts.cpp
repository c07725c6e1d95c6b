#include "sys/parts.h"

#include <algorithm>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace golvara::sys {

namespace {

// A thread for every this many bytes: less is done in a few milliseconds, of which starting a
// thread would be a large share.
constexpr std::size_t kBytesPerPart = std::size_t{16} << 20;
// The system's page provider and the memory bus gain little from more.
constexpr std::size_t kMostParts = 8;

}  // namespace

std::size_t PartsFor(std::size_t bytes) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(bytes / kBytesPerPart, 1, std::min(cores, kMostParts));
}

void RunParts(std::size_t parts, const std::function<void(std::size_t part)>& work) {
  std::vector<std::thread> threads;
  std::size_t started = 1;
  try {
    threads.reserve(parts > 0 ? parts - 1 : 0);
    for (; started < parts; ++started) threads.emplace_back(std::cref(work), started);
  } catch (const std::system_error&) {
    // No more threads now: the caller's does the rest.
  } catch (const std::bad_alloc&) {
  }
  if (parts > 0) work(0);
  for (std::size_t part = started; part < parts; ++part) work(part);
  for (std::thread& thread : threads) thread.join();
}

PartBounds PartOf(std::size_t part, std::size_t parts, std::size_t size, std::size_t align) {
  const auto bound = [&](std::size_t k) -> std::size_t {
    if (k == 0) return 0;
    if (k >= parts) return size;
    // size * k / parts without overflow, then down to the alignment.
    const std::size_t at = size / parts * k + size % parts * k / parts;
    return std::min(size, at & ~(align - 1));
  };
  return {bound(part), bound(part + 1)};
}

}  // namespace golvara::sys
