// Scope guard: runs a cleanup when the scope ends, unless dismissed (for failure paths
// that must release several things without a ladder of frees).
#pragma once
#include <utility>

template <typename F> class vx_scope_guard {
  public:
    explicit vx_scope_guard(F cleanup) : m_cleanup(std::move(cleanup)) {}
    vx_scope_guard(vx_scope_guard &&other) noexcept
        : m_cleanup(std::move(other.m_cleanup)), m_active(other.m_active) {
        other.m_active = false;
    }
    vx_scope_guard(const vx_scope_guard &) = delete;
    vx_scope_guard &operator=(const vx_scope_guard &) = delete;
    vx_scope_guard &operator=(vx_scope_guard &&) = delete;
    ~vx_scope_guard() {
        if (m_active)
            m_cleanup();
    }

    // Keeps what the guard would release: the success path took ownership.
    void dismiss() { m_active = false; }

  private:
    F m_cleanup;
    bool m_active = true;
};

template <typename F> [[nodiscard]] vx_scope_guard<F> vx_make_scope_guard(F cleanup) {
    return vx_scope_guard<F>(std::move(cleanup));
}
