// Test helpers: capture what code writes to a descriptor, feed text on a descriptor.
#pragma once
#include <functional>
#include <string>

namespace vxtest {

// Runs fn with descriptor fd pointed at an in-memory file and returns every byte written.
std::string capture_fd(int fd, const std::function<void()> &fn);

// Runs fn with descriptor fd reading `input` from an in-memory file (descriptor 0 by default).
void with_input(const std::string &input, const std::function<void()> &fn, int fd = 0);

// Number of open descriptors of this process (entries of /proc/self/fd).
int open_fd_count();

} // namespace vxtest
