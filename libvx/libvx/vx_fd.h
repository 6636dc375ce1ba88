// A move-only owner of one file descriptor: closes it when the scope ends, unless released.
#pragma once
#include <unistd.h>

class vx_fd {
  public:
    vx_fd() = default;
    explicit vx_fd(int fd) : m_fd(fd) {}
    vx_fd(vx_fd &&other) noexcept : m_fd(other.release()) {}
    vx_fd &operator=(vx_fd &&other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    vx_fd(const vx_fd &) = delete;
    vx_fd &operator=(const vx_fd &) = delete;
    ~vx_fd() { reset(); }

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    [[nodiscard]] int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes the current descriptor (if any) and takes fd; close's own result is returned
    // for callers that must see a lost write.
    int reset(int fd = -1) {
        int result = 0;
        if (m_fd >= 0)
            result = close(m_fd);
        m_fd = fd;
        return result;
    }

  private:
    int m_fd = -1;
};
