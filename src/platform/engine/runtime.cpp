#include "platform/engine/runtime.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <exception>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/engine/preference_store.h"
#include "platform/engine/scene_error.h"

namespace ringside::engine {

namespace {
thread_local Runtime* g_current = nullptr;

void LogException(Log& log, const char* what, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    log.Error(std::string("Exception in ") + what + ": " + e.what());
  } catch (...) {
    log.Error(std::string("Exception in ") + what);
  }
}

// Holds one level of `iterating_` until the scope ends or End(); a scene error thrown through a
// frame leaves the count as it was.
class Nesting {
 public:
  explicit Nesting(int& depth) : depth_(&depth) { ++*depth_; }
  ~Nesting() { End(); }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
  void End() {
    if (depth_) --*depth_;
    depth_ = nullptr;
  }

 private:
  int* depth_;
};

template <class F>
void Guarded(Log& log, const char* what, F&& f) {
  try {
    f();
  } catch (...) {
    LogException(log, what, std::current_exception());
  }
}
}  // namespace

std::int64_t Runtime::ToNs(double s) {
  if (!(s > 0)) return 0;  // negative and NaN delays fire at the next pass
  if (s > 1e9) return static_cast<std::int64_t>(1e18);
  // Whole microseconds: delays arrive as floats (0.3f is 0.30000001...), and that error must
  // not push a wait one frame later than the frame where it is due.
  return std::llround(s * 1e6) * 1000;
}

Runtime::Runtime(RuntimeOptions options)
    : options_(std::move(options)),
      app_(options_.seed),
      frame_ns_(options_.frame_seconds > 0 && options_.frame_seconds < 10 ? std::llround(options_.frame_seconds * 1e9)
                                                                          : 0),
      fixed_step_ns_(std::max<std::int64_t>(1, ToNs(options_.fixed_step_seconds))) {
  if (frame_ns_ <= 0) frame_ns_ = std::llround(1e9 / 60.0);
  RescaleFrame();
  if (options_.scene_load_frames < 1) options_.scene_load_frames = 1;
  prefs_ = options_.data_dir.empty() ? PreferenceStore::OpenInMemory(log_)
                                     : PreferenceStore::Open(options_.data_dir / kPreferenceFileName, log_,
                                                             options_.private_store ? PreferenceStore::Access::kPrivate
                                                                                    : PreferenceStore::Access::kShared);
  // Timed calls are stored as given (a wrapper would not fit std::function's inline storage and
  // every call would allocate); the scheduler hands what they throw to the log.
  scheduler_.set_error_handler([this](std::exception_ptr e) { LogException(log_, "timed call", e); });
  g_current = this;
}

Runtime::~Runtime() {
  MakeCurrent();
  ++iterating_;
  std::vector<GameObject*> all;
  for (auto& r : roots_) all.push_back(r.get());
  for (GameObject* o : all) DestroyTree(o);
  routines_.Clear();
  roots_.clear();
  --iterating_;
  if (g_current == this) g_current = nullptr;
}

Runtime* Runtime::Current() { return g_current; }
void Runtime::MakeCurrent() { g_current = this; }

void Runtime::set_timeScale(float scale) {
  if (!(scale >= 0) || scale > 100) {
    log_.Error("Time scale out of range: " + std::to_string(scale));
    return;
  }
  if (scale == time_scale_) return;
  time_scale_ = scale;
  RescaleFrame();
  time_scale_changed_.Raise(scale);
}

void Runtime::set_frame_seconds(double s) {
  if (s > 0 && s < 10) frame_ns_ = std::llround(s * 1e9);
  RescaleFrame();
}

// ---------------------------------------------------------------- frames

std::size_t Runtime::NextStaticsId() {
  static std::atomic<std::size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// A frame with nothing to do costs a test per phase: the work of a phase that has some is out
// of line.
void Runtime::Step() {
  MakeCurrent();
  Nesting nesting(iterating_);
  ++frame_count_;
  real_ns_ += frame_ns_;
  if (application_paused_) {
    // A paused application runs no frame of the game: only the platform's own timers go on.
    // Game time stands still; real-time waits that fall due meanwhile fire after the resume.
    delta_ns_ = 0;
    constexpr std::int64_t kHeld = INT64_MIN;
    scheduler_.RunDue(kHeld, kHeld, real_ns_);
    return;
  }
  delta_ns_ = scaled_frame_ns_;
  scaled_ns_ += delta_ns_;

  // 2: main-thread queue
  if (posted_.load(std::memory_order_acquire)) RunPosted();

  // 3: start
  if (!to_start_.empty()) RunStarts();

  // 4: fixed update
  fixed_accum_ns_ += delta_ns_;
  if (fixed_accum_ns_ >= fixed_step_ns_) RunFixedSteps();

  // 5: update
  if (wanting_[kUpdate] != 0) Walk<kUpdate>();

  // 6: routines waiting for this frame, then timed calls
  routines_.ResumeNextFrame(frame_count_, [this](RoutineSet::Id id) { ResumeRoutine(id); });
  scheduler_.RunDue(scaled_ns_, real_ns_, real_ns_);

  // 7: scene loading
  if (!loads_.empty()) AdvanceLoads();

  // 8: late update
  if (wanting_[kLate] != 0) Walk<kLate>();

  // 9: destruction (handlers may ask for more)
  if (!pending_destroy_.empty()) RunDestruction();

  // 10: end of frame
  routines_.ResumeEndOfFrame([this](RoutineSet::Id id) { ResumeRoutine(id); });

  // 11: synchronous scene switch
  if (pending_scene_ >= 0) {
    const int index = pending_scene_;
    pending_scene_ = -1;
    SwitchScene(index);
  }

  nesting.End();
  if (CompactDue()) Compact();
  else if (lists_stale_ && !iterating_) PruneLists();
}

void Runtime::RunPosted() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    tasks.swap(queue_);
    posted_.store(false, std::memory_order_relaxed);
  }
  for (auto& t : tasks) Guarded(log_, "posted task", t);
}

void Runtime::RunStarts() {
  // Components enabled from here on wait in the emptied spare list for the next frame.
  std::vector<std::uint32_t> batch = std::exchange(to_start_, std::move(spare_starts_));
  for (const std::uint32_t slot : batch) {
    Component* c = behaviours_[slot].c;
    if (!c || c->started_ || !c->notified_enabled_ || c->destroying_) continue;
    c->started_ = true;
    Refresh(c);
    Guarded(log_, "Start", [&] { c->Start(); });
  }
  batch.clear();
  spare_starts_ = std::move(batch);
}

void Runtime::RunFixedSteps() {
  // Once per whole fixed step of scaled time accumulated.
  do {
    fixed_accum_ns_ -= fixed_step_ns_;
    if (wanting_[kFixed] != 0) Walk<kFixed>();
  } while (fixed_accum_ns_ >= fixed_step_ns_);
}

// Frame notifications reach, in creation order, the slots that exist when the walk begins and
// are live and want the phase when the walk comes to them; components created meanwhile wait.
// A slot that turns live during the walk is inserted in the list: if it lies after the
// component being called, the walk still comes to it.
template <Runtime::Phase P>
void Runtime::Walk() {
  static constexpr const char* kWhat[kPhases] = {"FixedUpdate", "Update", "LateUpdate"};
  const std::vector<std::uint32_t>& list = phase_lists_[P];
  const std::size_t bound = behaviours_.size();
  // The list only changes (grows, or moves) with a bump of its change count.
  std::uint64_t changes = list_changes_[P];
  const std::uint32_t* slots = list.data();
  std::size_t size = list.size();
  for (std::size_t pos = 0; pos < size;) {
    const std::uint32_t slot = slots[pos];
    if (slot >= bound) break;
    if (const Behaviour& b = behaviours_[slot]; b.Wants(P)) {
      Component* c = b.c;
      Guarded(log_, kWhat[P], [c] {
        if constexpr (P == kFixed) c->FixedUpdate();
        else if constexpr (P == kUpdate) c->Update();
        else c->LateUpdate();
      });
    }
    if (list_changes_[P] != changes) {
      changes = list_changes_[P];
      slots = list.data();
      size = list.size();
      pos = static_cast<std::size_t>(std::upper_bound(slots, slots + size, slot) - slots);
    } else {
      ++pos;
    }
  }
}

void Runtime::RunDestruction() {
  while (!pending_destroy_.empty()) {
    auto batch = std::move(pending_destroy_);
    pending_destroy_.clear();
    for (auto& w : batch)
      if (Object* o = w.Get()) DestroyNow(o);
  }
}

void Runtime::AdvanceFrames(int frames) {
  for (int i = 0; i < frames; ++i) Step();
}

void Runtime::AdvanceSeconds(double seconds) {
  const std::int64_t target = real_ns_ + ToNs(seconds);
  while (real_ns_ < target) Step();
}

// ---------------------------------------------------------------- objects

GameObject* Runtime::CreateObject(std::string name, GameObject* parent) {
  auto o = std::make_unique<GameObject>(*this, std::move(name));
  GameObject* raw = o.get();
  if (parent) {
    raw->parent_ = parent;
    raw->active_in_hierarchy_ = parent->active_in_hierarchy_;
    // Made by a destroy handler under a parent whose destruction is under way: it goes with the
    // parent, and so do the components it is given.
    if (parent->destroying_) {
      raw->destroying_ = true;
      raw->ReleaseHandle();
    }
    // Most parents hold a few children: room for four at the first, instead of growing 1, 2, 4.
    if (parent->children_.empty()) parent->children_.reserve(4);
    parent->children_.push_back(std::move(o));
  } else {
    raw->scene_ = active_scene_;
    roots_.push_back(std::move(o));
  }
  return raw;
}

void Runtime::Register(Component* c) {
  c->index_ = behaviours_.size();
  behaviours_.push_back(Behaviour{c});
}

void Runtime::Unregister(Component* c) {
  if (Behaviour* b = SlotOf(c)) {
    SetLive(*b, false);
    *b = {};
    ++dead_behaviours_;
  }
  // Keep the index: a destroy handler may still run a default notification.
}

void Runtime::SetLive(Behaviour& b, bool live) {
  if (b.live == live) return;
  b.live = live;
  if (live && !b.classed) {
    b.classed = true;
    if (!defaults_.empty())
      if (const auto it = defaults_.find(&typeid(*b.c)); it != defaults_.end()) b.skip |= it->second;
  }
  Reassess(b);
}

void Runtime::Reassess(Behaviour& b) {
  const std::uint8_t wants = b.live ? static_cast<std::uint8_t>(kAllPhases & ~(b.skip | b.resting)) : 0;
  const std::uint8_t changed = wants ^ b.wants;
  if (changed == 0) return;
  b.wants = wants;
  for (unsigned left = changed; left != 0; left &= left - 1) {  // the changed phases, in order
    const int p = std::countr_zero(left);
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << p);
    if (wants & bit) {
      ++wanting_[p];
      if (!(b.listed & bit)) List(static_cast<std::uint32_t>(&b - behaviours_.data()), static_cast<Phase>(p));
    } else {
      --wanting_[p];
      lists_stale_ = lists_stale_ || (b.listed & bit);
    }
  }
}

void Runtime::List(std::uint32_t slot, Phase phase) {
  std::vector<std::uint32_t>& list = phase_lists_[phase];
  behaviours_[slot].listed |= static_cast<std::uint8_t>(1u << phase);
  // Slots usually turn live in creation order: the end is the common place.
  if (list.empty() || list.back() < slot) list.push_back(slot);
  else list.insert(std::lower_bound(list.begin(), list.end(), slot), slot);
  ++list_changes_[phase];
}

void Runtime::PruneLists() {
  for (int p = 0; p < kPhases; ++p) {
    std::vector<std::uint32_t>& list = phase_lists_[p];
    std::erase_if(list, [&](std::uint32_t slot) {
      Behaviour& b = behaviours_[slot];
      if (b.Wants(p)) return false;
      b.listed &= static_cast<std::uint8_t>(~(1u << p));
      return true;
    });
    ++list_changes_[p];
  }
  lists_stale_ = false;
}

void Runtime::Skip(const Component* c, Phase phase) {
  Behaviour* b = SlotOf(c);
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << phase);
  if (!b || (b->skip & bit)) return;
  b->skip |= bit;
  defaults_[&typeid(*c)] |= bit;
  Reassess(*b);
  ++skipped_;
}

void Runtime::SetResting(const Component* c, Phase phase, bool resting) {
  Behaviour* b = SlotOf(c);
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << phase);
  if (!b || static_cast<bool>(b->resting & bit) == resting) return;
  b->resting = resting ? b->resting | bit : b->resting & static_cast<std::uint8_t>(~bit);
  Reassess(*b);
}

void Runtime::Compact() {
  // The components waiting to start, held through the renumbering; destroyed ones drop out.
  std::vector<Component*> starting;
  starting.reserve(to_start_.size());
  for (const std::uint32_t slot : to_start_)
    if (Component* c = behaviours_[slot].c) starting.push_back(c);
  std::size_t w = 0;
  for (const Behaviour& b : behaviours_) {
    if (!b.c) continue;
    b.c->index_ = w;
    behaviours_[w++] = b;
  }
  behaviours_.resize(w);
  to_start_.clear();
  for (const Component* c : starting) to_start_.push_back(static_cast<std::uint32_t>(c->index_));
  for (int p = 0; p < kPhases; ++p) {
    phase_lists_[p].clear();
    ++list_changes_[p];
  }
  for (std::uint32_t i = 0; i < w; ++i) {
    Behaviour& b = behaviours_[i];
    b.listed = b.wants;
    if (b.wants == 0) continue;  // most slots: inactive, not started yet, or plain data
    for (int p = 0; p < kPhases; ++p)
      if (b.Wants(p)) phase_lists_[p].push_back(i);
  }
  lists_stale_ = false;
  dead_behaviours_ = 0;
  skipped_ = 0;
}

void Runtime::RunAwakeAndEnable(Component* c) {
  if (!c->awoken_) {
    c->awoken_ = true;
    Guarded(log_, "Awake", [&] { c->Awake(); });
  }
  if (c->enabled_ && !c->notified_enabled_ && !c->destroying_ && c->owner_->activeInHierarchy()) {
    c->notified_enabled_ = true;
    if (Behaviour* b = SlotOf(c)) {
      SetLive(*b, c->started_);  // as Refresh: enabled now, and not going away
      if (!c->started_) to_start_.push_back(static_cast<std::uint32_t>(c->index_));
    }
    Guarded(log_, "OnEnable", [&] { c->OnEnable(); });
  }
}

void Runtime::RunDisable(Component* c) {
  if (!c->notified_enabled_) return;
  c->notified_enabled_ = false;
  Refresh(c);
  Guarded(log_, "OnDisable", [&] { c->OnDisable(); });
}

void Runtime::Destroy(Object* target, float delay) {
  if (!target) return;
  if (delay > 0) {
    Weak<Object> w(target);
    Invoke(target, TimeKind::Scaled, delay, [this, w] {
      if (Object* o = w.Get()) Destroy(o);
    });
    return;
  }
  if (target->destroy_requested_) return;
  // Until the destruction phase the target lives on: it is updated, found and compares as alive.
  target->destroy_requested_ = true;
  pending_destroy_.emplace_back(target);
}

void Runtime::DestroyNow(Object* target) {
  if (auto* c = dynamic_cast<Component*>(target)) {
    DestroyComponentNow(c);
    return;
  }
  auto* o = static_cast<GameObject*>(target);
  DestroyTree(o);
  FreeObject(o);
}

void Runtime::DestroyComponentNow(Component* c) {
  c->destroying_ = true;
  Refresh(c);
  RunDisable(c);
  if (c->awoken_) Guarded(log_, "OnDestroy", [&] { c->OnDestroy(); });
  StopRoutines(c);
  Unregister(c);
  GameObject* owner = c->owner_;
  auto& list = owner->components_;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
  if (it != list.end()) list.erase(it);
}

// Runs the disable and destroy notifications of the subtree and stops its routines; the
// memory is freed by FreeObject (or by the parent's destruction).
void Runtime::DestroyTree(GameObject* o) {
  o->destroying_ = true;
  const bool was_active = o->active_in_hierarchy_;
  o->active_in_hierarchy_ = false;
  for (std::size_t i = 0; i < o->components_.size(); ++i) {
    Component* c = o->components_[i].get();
    c->destroying_ = true;
    Refresh(c);
    if (was_active) RunDisable(c);
  }
  for (std::size_t i = 0; i < o->components_.size(); ++i) {
    Component* c = o->components_[i].get();
    if (c->awoken_) Guarded(log_, "OnDestroy", [&] { c->OnDestroy(); });
    StopRoutines(c);
    Unregister(c);
    c->ReleaseHandle();
  }
  for (std::size_t i = 0; i < o->children_.size(); ++i) DestroyTree(o->children_[i].get());
  o->ReleaseHandle();
}

void Runtime::FreeObject(GameObject* o) {
  auto& list = o->parent_ ? o->parent_->children_ : roots_;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == o; });
  if (it != list.end()) list.erase(it);
}

void Runtime::DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  if (object->parent_) {
    log_.Warning("DontDestroyOnLoad keeps root objects only; '" + object->name() +
                 "' has a parent and goes with its scene");
    return;
  }
  object->scene_ = kKeptScene;
}

GameObject* Runtime::Instantiate(const GameObject& original, GameObject* parent) {
  std::function<GameObject*(const GameObject&, GameObject*, bool)> copy = [&](const GameObject& src, GameObject* under,
                                                                              bool root) {
    GameObject* dst = CreateObject(root ? src.name() + "(Clone)" : src.name(), under);
    dst->active_self_ = src.active_self_;
    dst->active_in_hierarchy_ = src.active_self_ && (!under || under->active_in_hierarchy_);
    for (const auto& c : src.components_) {
      if (c->destroying_) continue;
      if (auto clone = c->Clone()) dst->Attach(std::move(clone));
    }
    for (const auto& child : src.children_)
      if (!child->destroying_) copy(*child, dst, false);
    return dst;
  };
  return copy(original, parent, true);
}

GameObject* Runtime::Find(std::string_view name) const {
  std::function<GameObject*(GameObject*)> walk = [&](GameObject* o) -> GameObject* {
    if (!o->active_in_hierarchy_ || o->destroying_) return nullptr;
    if (o->name() == name) return o;
    for (auto& c : o->children_)
      if (GameObject* f = walk(c.get())) return f;
    return nullptr;
  };
  for (auto& r : roots_)
    if (GameObject* f = walk(r.get())) return f;
  return nullptr;
}

// ---------------------------------------------------------------- scenes

void Runtime::RegisterScene(int index, SceneBuilder builder) { builders_[index] = std::move(builder); }

void Runtime::LoadScene(int index) {
  if (!HasScene(index)) {
    log_.Error("Scene with build index " + std::to_string(index) + " couldn't be loaded");
    return;
  }
  // Only the very first load happens at once; any other waits for the end of the frame, so the
  // caller's own object is never freed under its feet.
  if (active_scene_ < 0 && !iterating_) {
    MakeCurrent();
    SwitchScene(index);
  } else {
    pending_scene_ = index;
  }
}

std::shared_ptr<AsyncOperation> Runtime::LoadSceneAsync(int index) {
  if (!HasScene(index)) {
    log_.Error("Scene with build index " + std::to_string(index) + " couldn't be loaded");
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  op->scene = index;
  loads_.push_back({op, 0});
  return op;
}

void Runtime::AdvanceLoads() {
  PendingLoad& load = loads_.front();  // loads run one after another
  AsyncOperation& op = *load.op;
  if (op.progress >= 0.9f) {
    if (!op.allowSceneActivation) return;
    auto keep = load.op;
    loads_.erase(loads_.begin());
    SwitchScene(keep->scene);
    keep->progress = 1.0f;
    keep->isDone = true;
    return;
  }
  ++load.frames;
  op.progress = load.frames >= options_.scene_load_frames
                    ? 0.9f
                    : 0.9f * static_cast<float>(load.frames) / static_cast<float>(options_.scene_load_frames);
}

void Runtime::SwitchScene(int index) {
  auto it = builders_.find(index);
  if (it == builders_.end()) return;
  Nesting nesting(iterating_);
  std::vector<GameObject*> old;
  for (auto& r : roots_)
    if (r->scene_ != kKeptScene) old.push_back(r.get());
  for (GameObject* o : old) DestroyTree(o);
  roots_.erase(std::remove_if(roots_.begin(), roots_.end(), [](auto& r) { return r->released_; }),
               roots_.end());
  active_scene_ = index;
  SceneBuilder builder = it->second;  // a builder may register scenes
  try {
    builder(*this);
  } catch (const SceneError&) {
    throw;  // the scene cannot run: its loader ends the run
  } catch (...) {
    LogException(log_, "scene builder", std::current_exception());
  }
}

// ---------------------------------------------------------------- notifications

void Runtime::DeliverToAll(const std::function<void(Component*)>& f) {
  MakeCurrent();
  ++iterating_;
  const std::size_t n = behaviours_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = behaviours_[i].c;
    if (c && c->notified_enabled_ && !c->destroying_) Guarded(log_, "notification", [&] { f(c); });
  }
  --iterating_;
}

void Runtime::NotifyApplicationPause(bool pausing) {
  // The platform may end a paused application without another word: the last chance to save
  // what a full disk held back.
  if (pausing) prefs_->RetryUnsaved();
  application_paused_ = pausing;
  DeliverToAll([&](Component* c) { c->OnApplicationPause(pausing); });
}
void Runtime::NotifyApplicationFocus(bool focused) {
  DeliverToAll([&](Component* c) { c->OnApplicationFocus(focused); });
}
void Runtime::NotifyApplicationQuit() {
  // Before the game hears of it: a screen may kill the process on quit.
  prefs_->RetryUnsaved();
  DeliverToAll([&](Component* c) { c->OnApplicationQuit(); });
}

// ---------------------------------------------------------------- scheduling

Scheduler::Id Runtime::Invoke(Object* owner, TimeKind kind, double seconds, std::function<void()> fn) {
  const std::int64_t now = kind == TimeKind::Scaled ? scaled_ns_ : real_ns_;  // platform: real
  return scheduler_.Schedule(kind, now + ToNs(seconds), std::move(fn), owner ? owner->handle() : nullptr);
}

void Runtime::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  queue_.push_back(std::move(task));
  posted_.store(true, std::memory_order_release);
}

RoutineHandle Runtime::StartRoutine(Component* owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  if (!owner || owner->destroying_ || !owner->owner_->activeInHierarchy()) {
    log_.Error("Coroutine couldn't be started because the game object '" +
               (owner ? owner->owner_->name() : std::string()) + "' is inactive");
    h.destroy();
    return {};
  }
  const RoutineSet::Id id = routines_.Add(h, owner);
  owner->ran_routines_ = true;
  h.promise().runtime = this;
  h.promise().id = id;
  ResumeRoutine(id);
  return RoutineHandle{id};
}

void Runtime::ResumeRoutine(RoutineSet::Id id) {
  MakeCurrent();
  ++iterating_;
  const std::exception_ptr error = routines_.Resume(id);
  --iterating_;
  if (error) LogException(log_, "routine", error);
}

void Runtime::ScheduleWait(RoutineSet::Id id, Routine::WaitAwaiter::Kind kind, float seconds) {
  const Component* owner = routines_.OwnerOf(id);
  if (!owner) return;
  using K = Routine::WaitAwaiter::Kind;
  switch (kind) {
    case K::Scaled:
    case K::Real: {
      const TimeKind tk = kind == K::Scaled ? TimeKind::Scaled : TimeKind::Real;
      const std::int64_t now = tk == TimeKind::Scaled ? scaled_ns_ : real_ns_;
      scheduler_.Schedule(
          tk, now + ToNs(seconds), [this, id] { ResumeRoutine(id); }, owner->handle());
      break;
    }
    case K::Frame: routines_.WaitNextFrame(id, frame_count_); break;
    case K::EndOfFrame: routines_.WaitEndOfFrame(id); break;
  }
}

void Routine::WaitAwaiter::await_suspend(Handle h) const {
  h.promise().runtime->ScheduleWait(h.promise().id, kind, seconds);
}

}  // namespace ringside::engine
