#pragma once
// Base of everything the engine can destroy: game objects and components.
//
// Every object owns a small shared cell pointing back at itself. `Weak<T>` holds that cell, so
// a reference to a destroyed object reads as empty instead of dangling:
//
//   Weak<Text> label = someText;      // from a T*
//   ...
//   if (Text* t = label.Get()) t->set_text("hi");  // nullptr once the text was destroyed
//
// Thread rule: objects, components and their handles belong to the main thread (the one that
// steps the runtime). Work finishing on another thread reaches them only through
// `Runtime::Post`, the one door in; nothing here is locked.
//
// The cell is cleared when the engine actually destroys the object (in the frame's destruction
// phase, after late update, for `Destroy`; at once for scene unloads), not when destruction is
// merely requested.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

namespace ringside::engine {

class Object {
 public:
  Object() : self_(std::make_shared<Object*>(this)) {}
  // Copies (used when a UI subtree is cloned) get an identity of their own.
  Object(const Object&) : self_(std::make_shared<Object*>(this)) {}
  Object& operator=(const Object&) = delete;
  virtual ~Object() { *self_ = nullptr; }

  // True once destruction has been requested. Until the engine carries it out (see the frame
  // table in runtime.h) the object lives on: it is updated, found by lookups, and weak
  // references to it still read as the object.
  bool destroy_requested() const { return destroy_requested_; }
  // True once the engine carries the destruction out (its handlers run): lookups skip it.
  bool destroying() const { return destroying_; }

  const std::shared_ptr<Object*>& handle() const { return self_; }

 protected:
  friend class Runtime;
  friend class GameObject;
  std::shared_ptr<Object*> self_;
  bool destroy_requested_ = false;
  bool destroying_ = false;  // the engine is running (or has run) the destruction
};

template <class T>
class Weak {
 public:
  Weak() = default;
  Weak(std::nullptr_t) {}
  Weak(T* target) {  // NOLINT: implicit on purpose, like assigning a reference
    if (target) cell_ = static_cast<const Object*>(target)->handle();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Weak(const Weak<U>& other) : Weak(other.Get()) {}

  T* Get() const {
    if (!cell_ || !*cell_) return nullptr;
    return static_cast<T*>(*cell_);
  }
  // For a handle that cannot be empty here; an empty one stops the program (in every build)
  // rather than dereference null. Where empty is expected, use Get().
  T* operator->() const {
    T* target = Get();
    if (!target) DereferencedEmpty();
    return target;
  }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Weak& other) const { return Get() == other.Get(); }
  bool operator==(const T* other) const { return Get() == other; }
  void Reset() { cell_.reset(); }

 private:
  [[noreturn]] static void DereferencedEmpty() {
    std::fputs("Weak<T>::operator-> on an empty handle (target destroyed or never set)\n", stderr);
    std::abort();
  }

  std::shared_ptr<Object*> cell_;
};

}  // namespace ringside::engine
