// The web stub's bytes that pagekit carries inside itself, as it carries the viewer stub.
#pragma once

#include <cstdint>
#include <span>

namespace web {

// The page with the viewer's WebAssembly inside and the slots of page_template.h, embedded
// when pagekit is built; empty when emscripten was not there to build it.
std::span<const std::uint8_t> page_stub();

}  // namespace web
