/*
 * Resolves staged classes, objects and members by name and turns a failed lookup into a
 * `JavaException`. `JavaBridge` holds the class table, while class handles and objects share
 * ownership of their definition, so they keep working after `Define` replaces it. An object has
 * its own field values but finds its methods in the shared definition at each call.
 */
#include "platform/android/java_bridge.h"

namespace ringside::android {

namespace {
const char* TypeName(const JavaValue& v) {
  // The cases follow the order of the alternatives in `JavaValue`; reordering the variant would
  // mislabel the errors.
  switch (v.index()) {
    case 0: return "void";
    case 1: return "int";
    case 2: return "float";
    case 3: return "java.lang.String";
    default: return "java.lang.Object";
  }
}

[[noreturn]] void ThrowNull(std::string_view member) {
  throw JavaException("java.lang.NullPointerException: " + std::string(member) + " on a null object");
}

const JavaClassDef::Method& FindMethod(const std::map<std::string, JavaClassDef::Method, std::less<>>& methods,
                                       const JavaClassDef& def, std::string_view method) {
  auto it = methods.find(method);
  if (it == methods.end()) throw JavaException("java.lang.NoSuchMethodError: " + def.name + "." + std::string(method));
  return it->second;
}
}  // namespace

namespace detail {
void ThrowWrongType(std::string_view member, const JavaValue& value) {
  throw JavaException("java.lang.ClassCastException: " + std::string(member) + " is " + TypeName(value));
}
}  // namespace detail

// ---- JavaObject

JavaInstance& JavaObject::Target() const {
  if (!p_) ThrowNull("use");
  return *p_;
}

const std::string& JavaObject::className() const { return Target().type->name; }

JavaValue JavaObject::Invoke(std::string_view method, const JavaArgs& args) const {
  // Tested here rather than through `Target()`, so the error names the method that was called.
  if (!p_) ThrowNull(method);
  const JavaClassDef& def = *p_->type;
  return FindMethod(def.methods, def, method)(*this, args);
}

const JavaValue& JavaObject::Field(std::string_view field) const {
  if (!p_) ThrowNull(field);
  auto it = p_->fields.find(field);
  if (it == p_->fields.end())
    throw JavaException("java.lang.NoSuchFieldError: " + p_->type->name + "." + std::string(field));
  return it->second;
}

// Const applies to the reference only: the write changes the shared instance, and every copy of
// this object sees it.
void JavaObject::Set(std::string_view field, JavaValue value) const {
  if (!p_) ThrowNull(field);
  auto it = p_->fields.find(field);
  if (it == p_->fields.end())
    throw JavaException("java.lang.NoSuchFieldError: " + p_->type->name + "." + std::string(field));
  // Types must match exactly, with no conversion: an int 3 (index 1) for a float field (index 2)
  // throws. A null object shares the index of other objects, so it can clear an object field.
  if (it->second.index() != value.index()) detail::ThrowWrongType(field, value);
  it->second = std::move(value);
}

// ---- JavaClass

const JavaClassDef& JavaClass::Def() const {
  if (!def_) ThrowNull("class");
  return *def_;
}

const std::string& JavaClass::name() const { return Def().name; }

JavaValue JavaClass::InvokeStatic(std::string_view method, const JavaArgs& args) const {
  const JavaClassDef& def = Def();
  // Static methods have no object to run on, so `self` is null.
  return FindMethod(def.staticMethods, def, method)(JavaObject(), args);
}

// ---- JavaBridge

JavaBridge* JavaBridge::Of(engine::Runtime& rt) { return rt.Statics<Slot>().bridge.get(); }

void JavaBridge::Install(engine::Runtime& rt, std::shared_ptr<JavaBridge> bridge) {
  rt.Statics<Slot>().bridge = std::move(bridge);
}

JavaClassDef& JavaBridge::Define(std::string name) {
  auto def = std::make_shared<JavaClassDef>();
  def->name = name;
  // Taken before the pointer moves into the map; the definition itself stays where it is, so the
  // caller can go on filling it in.
  JavaClassDef& out = *def;
  classes_[std::move(name)] = std::move(def);
  return out;
}

JavaClass JavaBridge::FindClass(std::string_view name) const {
  auto it = classes_.find(name);
  if (it == classes_.end()) throw JavaException("java.lang.ClassNotFoundException: " + std::string(name));
  JavaClass c;
  c.def_ = it->second;
  return c;
}

JavaObject JavaBridge::Make(std::string_view className) const {
  const JavaClass c = FindClass(className);
  JavaObject o;
  // Copies the initial fields, so writing to one object changes neither the class nor its other
  // objects. Fields added to the definition later do not appear in objects already made.
  o.p_ = std::make_shared<JavaInstance>(JavaInstance{c.def_, c.def_->fields});
  return o;
}

JavaObject JavaBridge::New(std::string_view className) const {
  // An unknown class throws ClassNotFoundException from the lookup before the constructor test is
  // reached.
  if (!FindClass(className).def_->constructible)
    throw JavaException("java.lang.NoSuchMethodError: " + std::string(className) + ".<init>()");
  return Make(className);
}

JavaObject JavaBridge::CurrentActivity() const {
  // Throws if the player class is undefined, lacks the field or holds something other than an
  // object in it.
  return FindClass(kPlayerClass).GetStatic<JavaObject>("currentActivity");
}

}  // namespace ringside::android
