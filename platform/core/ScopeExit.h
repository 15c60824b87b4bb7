#pragma once
#include <utility>

namespace pr {

// Runs the action when the scope is left, whichever way it is left. The action must not throw.
template <class F> class ScopeExit {
  public:
    explicit ScopeExit(F action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

  private:
    F action_;
};

} // namespace pr
