#pragma once
// The engine's bridge into Android's Java side: classes by name, their static fields and
// methods, objects and their fields and methods. Only a phone has one; on a desktop run
// `JavaBridge::Of(rt)` is null.
//
//   if (JavaBridge* java = JavaBridge::Of(rt)) {
//     JavaObject activity = java->CurrentActivity();
//     java->FindClass("com.example.Plugin").CallStatic("start", {activity});
//     JavaObject metrics = java->New("android.util.DisplayMetrics");
//     std::int32_t h = metrics.Get<std::int32_t>("heightPixels");
//   }
//
// Whatever Java would throw — a class, method or field that does not exist, a value of another
// type, a call on null, arguments a method refuses — comes out as `JavaException` carrying the
// Java exception's text. Nothing here catches it: the caller decides (`LogJavaErrors` is the
// usual choice of a component). Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/engine/runtime.h"

namespace ringside::android {

class JavaException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class JavaValue;
using JavaArgs = std::vector<JavaValue>;
struct JavaClassDef;
struct JavaInstance;

// Reference to a Java object; a default-constructed one is Java's null. Copies refer to the
// same object.
class JavaObject {
 public:
  JavaObject() = default;
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const JavaObject& other) const { return p_ == other.p_; }

  const std::string& className() const;
  template <class T = JavaValue>
  T Call(std::string_view method, const JavaArgs& args) const;
  template <class T = JavaValue>
  T Call(std::string_view method) const;
  template <class T>
  T Get(std::string_view field) const;
  void Set(std::string_view field, JavaValue value) const;

 private:
  friend class JavaBridge;
  JavaValue Invoke(std::string_view method, const JavaArgs& args) const;
  const JavaValue& Field(std::string_view field) const;
  JavaInstance& Target() const;
  std::shared_ptr<JavaInstance> p_;
};

// What crosses the bridge: nothing (a void method), an int, a float, a string or an object.
class JavaValue : public std::variant<std::monostate, std::int32_t, float, std::string, JavaObject> {
 public:
  using variant::variant;
};

// Handle to a Java class found by name.
class JavaClass {
 public:
  JavaClass() = default;
  explicit operator bool() const { return def_ != nullptr; }
  const std::string& name() const;
  template <class T = JavaValue>
  T CallStatic(std::string_view method, const JavaArgs& args = {}) const;
  template <class T>
  T GetStatic(std::string_view field) const;

 private:
  friend class JavaBridge;
  JavaValue InvokeStatic(std::string_view method, const JavaArgs& args) const;
  const JavaClassDef& Def() const;
  std::shared_ptr<JavaClassDef> def_;
};

// A class as the platform defines it. Methods get the object they run on (static methods a null
// one) and the arguments; they throw JavaException for arguments they do not take.
struct JavaClassDef {
  using Method = std::function<JavaValue(const JavaObject& self, const JavaArgs& args)>;
  std::string name;
  std::map<std::string, JavaValue, std::less<>> staticFields;
  std::map<std::string, Method, std::less<>> staticMethods;
  std::map<std::string, JavaValue, std::less<>> fields;  // initial values of a new object's fields
  std::map<std::string, Method, std::less<>> methods;
  bool constructible = false;  // has a public constructor without arguments
};

class JavaBridge {
 public:
  // The engine's Android player class; its static field "currentActivity" is the game's activity.
  static constexpr const char* kPlayerClass = "com.ringside.engine.GamePlayer";

  virtual ~JavaBridge() = default;

  static JavaBridge* Of(engine::Runtime& rt);
  // A null bridge makes the run a desktop one again.
  static void Install(engine::Runtime& rt, std::shared_ptr<JavaBridge> bridge);

  // Adds or replaces a class; for whoever stages the phone.
  JavaClassDef& Define(std::string name);
  JavaClass FindClass(std::string_view name) const;
  JavaObject New(std::string_view className) const;
  // The static field "currentActivity" of the player class.
  JavaObject CurrentActivity() const;

 protected:
  // An object of a defined class made by the platform itself, constructor or not.
  JavaObject Make(std::string_view className) const;

 private:
  struct Slot {
    std::shared_ptr<JavaBridge> bridge;
  };
  std::map<std::string, std::shared_ptr<JavaClassDef>, std::less<>> classes_;
};

struct JavaInstance {
  std::shared_ptr<const JavaClassDef> type;
  std::map<std::string, JavaValue, std::less<>> fields;
};

namespace detail {
[[noreturn]] void ThrowWrongType(std::string_view member, const JavaValue& value);
template <class T>
T As(std::string_view member, JavaValue value) {
  if constexpr (std::is_same_v<T, JavaValue>) {
    return value;
  } else if constexpr (std::is_same_v<T, void>) {
    return;
  } else {
    if (T* v = std::get_if<T>(&value)) return std::move(*v);
    ThrowWrongType(member, value);
  }
}
}  // namespace detail

template <class T>
T JavaObject::Call(std::string_view method, const JavaArgs& args) const {
  return detail::As<T>(method, Invoke(method, args));
}
template <class T>
T JavaObject::Call(std::string_view method) const {
  return Call<T>(method, JavaArgs{});
}
template <class T>
T JavaObject::Get(std::string_view field) const {
  return detail::As<T>(field, Field(field));
}
template <class T>
T JavaClass::CallStatic(std::string_view method, const JavaArgs& args) const {
  return detail::As<T>(method, InvokeStatic(method, args));
}
template <class T>
T JavaClass::GetStatic(std::string_view field) const {
  const JavaClassDef& def = Def();
  auto it = def.staticFields.find(field);
  if (it == def.staticFields.end())
    throw JavaException("java.lang.NoSuchFieldError: " + def.name + "." + std::string(field));
  return detail::As<T>(field, it->second);
}

// Runs `f`; a JavaException it throws ends it and becomes the error line
// "<where>: <Java exception>". Other exceptions pass.
template <class F>
void LogJavaErrors(engine::Log& log, std::string_view where, F&& f) {
  try {
    f();
  } catch (const JavaException& e) {
    log.Error(std::string(where) + ": " + e.what());
  }
}

}  // namespace ringside::android
