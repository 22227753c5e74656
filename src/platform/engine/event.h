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
//
// A listener that is not a member function subscribes with Listen, which hands back the
// registration: a Subscription that unsubscribes when it is destroyed or Reset, so a driver that
// holds its subscriptions as members cannot outlive them or leave one behind. A subscription
// that outlives its event does nothing when it ends.
//
//   Subscription opened = app.url_opened().Listen([this](const std::string& url) { Say(url); });
//
// Signal<Owner, Args...> is an event only its owner can raise (and clear): what the SDK or the
// framework hands out, so a subscriber can listen but never raise on its behalf.
//
// Thread rule: subscribe, unsubscribe and raise on the main thread only; another thread hands
// its work to `Runtime::Post` (the one door in) and the posted task raises. Nothing is locked.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/engine/object.h"

namespace ringside::engine {

// Ends one registration of a listener when it goes (see Event::Listen).
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      Reset();
      cancel_ = std::exchange(o.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }

  // Unsubscribes now; later calls do nothing.
  void Reset() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

template <class... Args>
class Event {
 public:
  Event() = default;
  // A copy has the same subscribers, each ended only by its own Unsubscribe or Subscription.
  Event(const Event& o) : core_(std::make_shared<Core>(*o.core_)) {}
  Event& operator=(const Event& o) {
    if (this != &o) core_ = std::make_shared<Core>(*o.core_);
    return *this;
  }

  Subscription Listen(std::function<void(Args...)> listener) {
    Entry e;
    e.key.target = reinterpret_cast<const void*>(++core_->next_token);  // never a real target
    e.key.type = &typeid(Subscription);
    e.call = std::move(listener);
    const Key key = e.key;
    core_->entries = Grow(core_->entries, std::move(e));
    return Subscription([weak = std::weak_ptr<Core>(core_), key] {
      if (const std::shared_ptr<Core> core = weak.lock()) core->Remove(key);
    });
  }

  template <class T>
  void Subscribe(T* target, void (T::*method)(Args...)) {
    Entry e;
    e.key = Key::Of(target, method);
    if constexpr (std::is_base_of_v<Object, T>) e.alive = static_cast<const Object*>(target)->handle();
    e.call = [target, method](Args... args) { (target->*method)(args...); };
    core_->entries = Grow(core_->entries, std::move(e));
  }

  template <class T>
  void Unsubscribe(T* target, void (T::*method)(Args...)) {
    core_->Remove(Key::Of(target, method));
  }

  void Raise(Args... args) const {
    const std::shared_ptr<const List> snapshot = core_->entries;  // later changes copy, never mutate this
    for (const Entry& e : *snapshot) {
      if (e.alive && !*e.alive) continue;
      e.call(args...);
    }
  }

  std::size_t size() const { return core_->entries->size(); }
  bool empty() const { return core_->entries->empty(); }
  void Clear() { core_->entries = std::make_shared<List>(); }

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
    bool operator==(const Key& o) const { return target == o.target && *type == *o.type && method == o.method; }
  };
  struct Entry {
    Key key;
    std::shared_ptr<Object*> alive;  // empty for targets that are not engine objects
    std::function<void(Args...)> call;
  };
  using List = std::vector<Entry>;

  // The list lives in a core of its own, so a Subscription can tell whether its event is gone.
  struct Core {
    std::shared_ptr<List> entries = std::make_shared<List>();
    std::uintptr_t next_token = 0;
    // Removes the last entry with `key`, if any.
    void Remove(const Key& key) {
      auto it = std::find_if(entries->rbegin(), entries->rend(), [&](const Entry& e) { return e.key == key; });
      if (it == entries->rend()) return;
      auto next = std::make_shared<List>(*entries);
      next->erase(next->begin() + (std::distance(it, entries->rend()) - 1));
      entries = std::move(next);
    }
  };

  static std::shared_ptr<List> Grow(const std::shared_ptr<List>& list, Entry e) {
    auto next = std::make_shared<List>(*list);
    next->push_back(std::move(e));
    return next;
  }

  std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

// An event its owner raises and everyone else only subscribes to.
template <class Owner, class... Args>
class Signal : private Event<Args...> {
 public:
  using Event<Args...>::Subscribe;
  using Event<Args...>::Unsubscribe;
  using Event<Args...>::Listen;
  using Event<Args...>::size;
  using Event<Args...>::empty;

 private:
  friend Owner;
  using Event<Args...>::Raise;
  using Event<Args...>::Clear;
};

}  // namespace ringside::engine
