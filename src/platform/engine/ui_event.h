#pragma once
// Listener list of a UI control (a button press, a slider move). Listeners are plain functions
// bound by the scene's author or by code; they run in the order added. A listener bound to an
// engine object runs only while that object lives:
//
//   button->onClick.AddListener(screen, [](Screen& s) { s.Next(); });  // nothing once the screen is gone
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/object.h"

namespace ringside::engine {

template <class... Args>
class UiEvent {
 public:
  void AddListener(std::function<void(Args...)> f) { listeners_.push_back({std::move(f), nullptr}); }
  // Adds `f`, called as f(*target, args...) while `target` lives; once it is destroyed (or for a
  // null target) the listener does nothing. The target's liveness is held beside the call, so a
  // small `f` stays inside the std::function (no allocation per listener).
  template <class T, class F>
  void AddListener(T* target, F f) {
    std::shared_ptr<Object*> alive =
        target ? static_cast<const Object*>(target)->handle() : std::make_shared<Object*>(nullptr);
    listeners_.push_back({[target, f](Args... args) { f(*target, args...); }, std::move(alive)});
  }
  void RemoveAllListeners() { listeners_.clear(); }
  void Invoke(Args... args) const {
    const auto snapshot = listeners_;
    for (const Listener& l : snapshot) {
      if (l.alive && !*l.alive) continue;
      l.call(args...);
    }
  }
  std::size_t size() const { return listeners_.size(); }

 private:
  struct Listener {
    std::function<void(Args...)> call;
    std::shared_ptr<Object*> alive;  // empty for listeners bound to no object
  };
  std::vector<Listener> listeners_;
};

}  // namespace ringside::engine
