#pragma once
// Base of everything the engine can destroy: game objects and components.
//
// An object has a small shared cell pointing back at itself. `Weak<T>` holds that cell, so a
// reference to a destroyed object reads as empty instead of dangling:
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
// merely requested. It is made the first time a handle is asked for: most objects of a screen
// are never referred to weakly, and they cost no cell. One asked for after the clearing reads
// as empty from the start.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

namespace ringside::engine {

class Object {
 public:
  Object() = default;
  // Copies (used when a UI subtree is cloned) get an identity of their own.
  Object(const Object&) {}
  Object& operator=(const Object&) = delete;
  virtual ~Object() {
    if (self_) *self_ = nullptr;
  }

  // True once destruction has been requested. Until the engine carries it out (see the frame
  // table in runtime.h) the object lives on: it is updated, found by lookups, and weak
  // references to it still read as the object.
  bool destroy_requested() const { return destroy_requested_; }
  // True once the engine carries the destruction out (its handlers run): lookups skip it.
  bool destroying() const { return destroying_; }

  const std::shared_ptr<Object*>& handle() const {
    if (!self_) self_ = std::make_shared<Object*>(released_ ? nullptr : const_cast<Object*>(this));
    return self_;
  }

 protected:
  friend class Runtime;
  friend class GameObject;
  // Empties the cell: weak references read as empty from here on.
  void ReleaseHandle() {
    released_ = true;
    if (self_) *self_ = nullptr;
  }

  mutable std::shared_ptr<Object*> self_;  // made by the first handle()
  bool destroy_requested_ = false;
  bool destroying_ = false;  // the engine is running (or has run) the destruction
  bool released_ = false;    // the cell was emptied (or would have been, had it existed)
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
