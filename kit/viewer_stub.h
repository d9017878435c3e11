// The viewer stub's bytes that pagekit carries inside itself, so a build needs no other file.
#pragma once

#include <cstdint>
#include <span>

namespace kit {

// The whole executable of the viewer stub, embedded when pagekit is built.
std::span<const std::uint8_t> viewer_stub();

}  // namespace kit
