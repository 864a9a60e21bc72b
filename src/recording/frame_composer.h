#pragma once
// Fitting a captured frame into the recording's fixed picture size.

#include <cstdint>
#include <vector>

#include "platform/window_capture.h"

namespace mirevak::recording {

// A recording's side from a window's: at least 2, and even (the encoder's
// colour planes are half size).
std::uint32_t even_side(int window_side);

// Writes the frame into `picture` (width × height × 4 bytes, top-down rows,
// resized to fit): a frame of exactly that size row for row; any other one
// scaled by nearest neighbour to fit, centred on opaque black (an odd
// leftover pixel goes right and down).
void compose_picture(const platform::WindowFrame& frame, std::uint32_t width, std::uint32_t height,
                     std::vector<std::uint8_t>& picture);

}  // namespace mirevak::recording
