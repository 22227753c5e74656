#pragma once
// A node of the scene tree: a name, an active flag, children and components.
//
//   GameObject* panel = runtime.CreateObject("AdWaitPanel", canvas);
//   auto* rect = panel->AddComponent<RectTransform>();
//   panel->SetActive(false);
//
// The runtime owns every object (roots belong to a scene or to the kept-alive set, children to
// their parent). Objects are destroyed through Runtime::Destroy, never by hand.
#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace ringside::engine {

class Runtime;

// The components of one object, in the order they were added. The first four are kept inside
// the object (most objects carry a rectangle and one or two more), so building and freeing a
// screen costs no list allocation per object; a fifth moves them all to the heap.
class ComponentList {
 public:
  using value_type = std::unique_ptr<Component>;

  ComponentList() = default;
  ComponentList(const ComponentList&) = delete;
  ComponentList& operator=(const ComponentList&) = delete;
  ~ComponentList() {
    for (std::size_t i = 0; i < size_; ++i) data_[i].reset();  // first to last, as a vector does
  }

  const value_type* begin() const { return data_; }
  const value_type* end() const { return data_ + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const value_type& operator[](std::size_t i) const { return data_[i]; }

  void push_back(value_type c) {
    if (size_ == capacity_) Grow();
    data_[size_++] = std::move(c);
  }
  // Removes (and destroys) the component at `it`; those after it move up.
  void erase(const value_type* it) {
    value_type* at = data_ + (it - data_);
    std::move(at + 1, data_ + size_, at);
    data_[--size_].reset();
  }

 private:
  static constexpr std::size_t kInline = 4;
  void Grow() {
    auto bigger = std::make_unique<value_type[]>(capacity_ * 2);
    std::move(data_, data_ + size_, bigger.get());
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ *= 2;
  }

  value_type inline_[kInline];
  std::unique_ptr<value_type[]> heap_;
  value_type* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;
};

class GameObject : public Object {
 public:
  GameObject(Runtime& runtime, std::string name);
  ~GameObject() override;

  Runtime& runtime() const { return *runtime_; }
  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  template <class T, class... A>
  T* AddComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    if constexpr (kKindOf<std::remove_cv_t<T>> != 0) {
      for (const auto& c : components_)
        if (!c->destroying_ && (c->kinds_ & kKindOf<std::remove_cv_t<T>>)) return static_cast<T*>(c.get());
    } else {
      for (const auto& c : components_)
        if (!c->destroying_)
          if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren() const {  // this object first, then children depth-first
    if (T* t = GetComponent<T>()) return t;
    for (const auto& child : children_)
      if (T* t = child->GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  const ComponentList& components() const { return components_; }

  // Activation runs the enable notifications of the subtree at once (and the creation
  // notification of components that never had it); deactivation runs the disable ones.
  void SetActive(bool active);
  bool activeSelf() const { return active_self_; }
  bool activeInHierarchy() const { return active_in_hierarchy_; }

  GameObject* parent() const { return parent_; }
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
  GameObject* child(std::size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
  // Direct child with this name, or null.
  GameObject* FindChild(std::string_view name) const;
  // Moves this object under `parent` (null: make it a root of its scene).
  void SetParent(GameObject* parent);
  // Moves this object to the end of its parent's children (of the roots, for a root): drawn
  // after, so above, its siblings.
  void SetAsLastSibling();

  // Build index of the scene holding this object; Runtime::kKeptScene for kept-alive objects.
  int scene() const;

 private:
  friend class Runtime;
  void Attach(std::unique_ptr<Component> c);
  void PropagateActive(bool parent_active);
  GameObject* Root();

  Runtime* runtime_;
  std::string name_;
  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  ComponentList components_;
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  int scene_ = 0;  // meaningful on roots
};

template <class T>
T* Component::GetComponent() const {
  return owner_ ? owner_->GetComponent<T>() : nullptr;
}

}  // namespace ringside::engine
