// Shared set-up of the fuzz targets: one input is a command line, then (after its first
// newline) what descriptor 0 holds for its here-document bodies.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "vandrilox.h"

namespace vxfuzz {

// Writes the body part of the input to a pipe on descriptor 0 and returns the line. (Run the
// targets with -close_fd_mask=3: the parse's messages and dumps then go to /dev/null while
// libFuzzer and the sanitizers keep a descriptor of their own for reports.)
std::string prepare_input(const uint8_t *data, size_t size);
// Removes the here-document files the parse made and closes descriptor 0's pipe.
void finish_input();

} // namespace vxfuzz
