#pragma once
// A behaviour attached to a GameObject. Override the notifications you need.
//
//   class Blinker : public Component {
//    protected:
//     void Start() override { Invoke([this] { gameObject()->SetActive(false); }, 2.0f); }
//   };
//   auto* b = obj->AddComponent<Blinker>();
//
// The order in which the engine calls the notifications is the table in runtime.h.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/scheduler.h"

namespace ringside::engine {

class GameObject;
class Runtime;

// The UI classes that layout, taps and menu navigation ask for on every object they look at.
// Each tags its components with its bit (a derived class keeps its base's), so GetComponent of
// these types tests a bit instead of casting every component of the object.
enum ComponentKind : std::uint8_t {
  kRectTransformKind = 1,
  kCanvasKind = 2,
  kButtonKind = 4,
  kGraphicKind = 8,
  kTextKind = 16,
  kSliderKind = 32,
  kToggleKind = 64,
};
// The bit of T when T is one of the tagged classes itself (not a class derived from one), else 0.
template <class T>
inline constexpr std::uint8_t kKindOf = 0;

class Component : public Object {
 public:
  Component() = default;
  Component(const Component& other) : Object(other), enabled_(other.enabled_), kinds_(other.kinds_) {}
  ~Component() override = default;

  GameObject* gameObject() const { return owner_; }
  Runtime& runtime() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, on an object active in the hierarchy, and its enable notification has run.
  bool isActiveAndEnabled() const { return notified_enabled_; }
  // The ComponentKind bits of this component's class and its bases.
  std::uint8_t kinds() const { return kinds_; }

  template <class T>
  T* GetComponent() const;

  // Routines stop when this component's object (or an ancestor) is deactivated or the component
  // is destroyed; disabling the component alone leaves them running. Starting one while the
  // object is inactive is refused (an error in the log, an empty handle).
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(RoutineHandle handle);
  void StopAllCoroutines();

  // A call after `seconds` of scaled game time; cancelled when this component is destroyed
  // (it keeps running while the component is disabled).
  Scheduler::Id Invoke(std::function<void()> fn, float seconds);
  void CancelInvoke(Scheduler::Id id);

  // Copy of this component for a cloned object; components that cannot be cloned return null.
  virtual std::unique_ptr<Component> Clone() const { return nullptr; }

 protected:
  friend class GameObject;
  friend class Runtime;

  explicit Component(std::uint8_t kinds) : kinds_(kinds) {}

  // A component whose Update has nothing to do until something it watches changes may stop
  // being called for it, and ask again when the change comes; it is called from the next
  // update walk that reaches it (this frame's, if the walk has not passed it yet). The setting
  // outlasts disabling and re-enabling.
  void set_updating(bool updating);
  bool updating() const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update();
  virtual void FixedUpdate();
  virtual void LateUpdate();
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*pausing*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}

 private:
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool notified_enabled_ = false;
  std::uint8_t kinds_ = 0;
  bool ran_routines_ = false;  // a routine was ever started for it
  std::size_t index_ = static_cast<std::size_t>(-1);  // slot in the runtime's behaviour list
};

// Helper for plain-data components (UI elements) that can be cloned by copying.
template <class T, class Base = Component>
class Cloneable : public Base {
 public:
  using Base::Base;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
};

}  // namespace ringside::engine
