// The document images compiled into the programs by the build-time generator.
#pragma once

#include <cstdint>
#include <span>

namespace programs {

std::span<const std::uint8_t> catalog_image();
std::span<const std::uint8_t> purchase_image();

}  // namespace programs
