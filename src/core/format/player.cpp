/*
 * Builds RawBytes as an owned copy or a shared view, and compares two by content.
 */
#include "format/player.h"

#include <cstring>

namespace models {

RawBytes::RawBytes(std::span<const std::uint8_t> bytes)
    : image_(std::make_shared<const Bytes>(bytes.begin(), bytes.end())), size_(bytes.size()) {}

RawBytes::RawBytes(std::shared_ptr<const Bytes> image, std::size_t offset, std::size_t size)
    : image_(std::move(image)), offset_(offset), size_(size) {}

bool operator==(const RawBytes& a, const RawBytes& b) {
  // Empty operands skip memcmp, which must not receive the null pointer data() can return.
  return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data(), b.data(), a.size_) == 0);
}

std::vector<Team> teams;

}  // namespace models
