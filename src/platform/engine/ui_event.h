#pragma once
// Listener list of a UI control (a button press, a slider move). Listeners are plain functions
// bound by the scene's author or by code; they run in the order added.
#include <functional>
#include <vector>

namespace ringside::engine {

template <class... Args>
class UiEvent {
 public:
  void AddListener(std::function<void(Args...)> f) { listeners_.push_back(std::move(f)); }
  void RemoveAllListeners() { listeners_.clear(); }
  void Invoke(Args... args) const {
    const auto snapshot = listeners_;
    for (const auto& f : snapshot) f(args...);
  }
  std::size_t size() const { return listeners_.size(); }

 private:
  std::vector<std::function<void(Args...)>> listeners_;
};

}  // namespace ringside::engine
