#pragma once
// Multicast callback, the way the game's outcome callbacks behave.
//
//   Event<bool> UserEarnedReward;
//   UserEarnedReward.Subscribe(this, &AfterBattle::OnReward);
//   UserEarnedReward.Raise(true);
//   UserEarnedReward.Unsubscribe(this, &AfterBattle::OnReward);
//
// Ordering and identity rules:
//  - handlers run in subscription order;
//  - subscribing the same (target, member function) twice makes it run twice;
//  - unsubscribing removes one matching entry, the last one subscribed (as a multicast delegate
//    does); unsubscribing something that is not there does nothing;
//  - Raise runs a snapshot of the list taken when it starts: a handler that subscribes or
//    unsubscribes (itself or another) changes only later raises;
//  - a target that is an engine Object and has been destroyed is skipped (its entry stays until
//    unsubscribed, so nothing runs on freed memory);
//  - raising with no subscribers does nothing.
// Thread rule: subscribe, unsubscribe and raise on the main thread only; another thread hands
// its work to `Runtime::Post` (the one door in) and the posted task raises. Nothing is locked.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/engine/object.h"

namespace ringside::engine {

template <class... Args>
class Event {
 public:
  template <class T>
  void Subscribe(T* target, void (T::*method)(Args...)) {
    Entry e;
    e.key = Key::Of(target, method);
    if constexpr (std::is_base_of_v<Object, T>) e.alive = static_cast<const Object*>(target)->handle();
    e.call = [target, method](Args... args) { (target->*method)(args...); };
    entries_ = Grow(entries_, std::move(e));
  }

  template <class T>
  void Unsubscribe(T* target, void (T::*method)(Args...)) {
    const Key key = Key::Of(target, method);
    auto it = std::find_if(entries_->rbegin(), entries_->rend(),
                           [&](const Entry& e) { return e.key == key; });
    if (it == entries_->rend()) return;
    auto next = std::make_shared<List>(*entries_);
    next->erase(next->begin() + (std::distance(it, entries_->rend()) - 1));
    entries_ = std::move(next);
  }

  void Raise(Args... args) const {
    const std::shared_ptr<const List> snapshot = entries_;  // later changes copy, never mutate this
    for (const Entry& e : *snapshot) {
      if (e.alive && !*e.alive) continue;
      e.call(args...);
    }
  }

  std::size_t size() const { return entries_->size(); }
  bool empty() const { return entries_->empty(); }
  void Clear() { entries_ = std::make_shared<List>(); }

 private:
  struct Key {
    const void* target = nullptr;
    const std::type_info* type = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> method{};

    template <class T, class M>
    static Key Of(T* target, M method) {
      static_assert(sizeof(M) <= 2 * sizeof(void*));
      Key k;
      k.target = target;
      k.type = &typeid(M);
      std::memcpy(k.method.data(), &method, sizeof(M));
      return k;
    }
    bool operator==(const Key& o) const {
      return target == o.target && *type == *o.type && method == o.method;
    }
  };
  struct Entry {
    Key key;
    std::shared_ptr<Object*> alive;  // empty for targets that are not engine objects
    std::function<void(Args...)> call;
  };
  using List = std::vector<Entry>;

  static std::shared_ptr<List> Grow(const std::shared_ptr<List>& list, Entry e) {
    auto next = std::make_shared<List>(*list);
    next->push_back(std::move(e));
    return next;
  }

  std::shared_ptr<List> entries_ = std::make_shared<List>();
};

}  // namespace ringside::engine
