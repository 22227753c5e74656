#include "platform/engine/game_object.h"

#include <algorithm>

#include "platform/engine/runtime.h"

namespace ringside::engine {

GameObject::GameObject(Runtime& runtime, std::string name) : runtime_(&runtime), name_(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->owner_ = this;
  components_.push_back(std::move(c));
  if (destroying_) {
    // Added by a destroy handler to an object whose destruction is under way: it goes with the
    // object, never woken, and the runtime never lists it (it is freed with the object).
    raw->destroying_ = true;
    raw->ReleaseHandle();
    return;
  }
  runtime_->Register(raw);
  if (active_in_hierarchy_) runtime_->RunAwakeAndEnable(raw);
}

void GameObject::SetActive(bool active) {
  if (active_self_ == active) return;
  active_self_ = active;
  PropagateActive(parent_ ? parent_->active_in_hierarchy_ : true);
}

void GameObject::PropagateActive(bool parent_active) {
  const bool now = parent_active && active_self_;
  if (now == active_in_hierarchy_) return;
  active_in_hierarchy_ = now;
  // Handlers may add components or children while we walk: walk by index over what exists now.
  const std::size_t ncomp = components_.size();
  for (std::size_t i = 0; i < ncomp && i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->destroying_) continue;
    if (now) {
      runtime_->RunAwakeAndEnable(c);
    } else {
      runtime_->RunDisable(c);
      // A disabled component's routines go on; an inactive object's, disabled ones included, end.
      if (!active_in_hierarchy_) runtime_->StopRoutines(c);
    }
    if (active_in_hierarchy_ != now) return;  // a handler flipped us back; it has done the rest
  }
  const std::size_t nchild = children_.size();
  for (std::size_t i = 0; i < nchild && i < children_.size(); ++i) {
    children_[i]->PropagateActive(active_in_hierarchy_);
  }
}

GameObject* GameObject::FindChild(std::string_view name) const {
  for (const auto& c : children_)
    if (c->name() == name && !c->destroying_) return c.get();
  return nullptr;
}

GameObject* GameObject::Root() {
  GameObject* o = this;
  while (o->parent_) o = o->parent_;
  return o;
}

int GameObject::scene() const { return const_cast<GameObject*>(this)->Root()->scene_; }

void GameObject::SetAsLastSibling() {
  auto& list = parent_ ? parent_->children_ : runtime_->roots_;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == this; });
  if (it != list.end()) std::rotate(it, it + 1, list.end());
}

void GameObject::SetParent(GameObject* parent) {
  if (parent == parent_) return;
  for (GameObject* p = parent; p; p = p->parent_)
    if (p == this) return;  // would make a cycle
  std::unique_ptr<GameObject> self;
  auto take = [&](std::vector<std::unique_ptr<GameObject>>& list) {
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == this; });
    if (it != list.end()) {
      self = std::move(*it);
      list.erase(it);
    }
  };
  const int scene = this->scene();
  if (parent_) take(parent_->children_);
  else take(runtime_->roots_);
  if (!self) return;
  parent_ = parent;
  if (parent) {
    parent->children_.push_back(std::move(self));
  } else {
    scene_ = scene;
    runtime_->roots_.push_back(std::move(self));
  }
  PropagateActive(parent ? parent->active_in_hierarchy_ : true);
}

}  // namespace ringside::engine
