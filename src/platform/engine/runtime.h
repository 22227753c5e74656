#pragma once
// One running game: clock, objects, scenes, timed calls, routines, the main-thread queue, the
// preference store, the log, the application and the game's class-wide values.
//
//   Runtime rt({.data_dir = dir});
//   rt.RegisterScene(0, [](Runtime& r) { r.CreateObject("Splash")->AddComponent<Splash>(); });
//   rt.LoadScene(0);
//   rt.AdvanceSeconds(4.0);          // tests drive the virtual clock
//
// Naming: a name the game's code calls (here or through the engine's static accessors) keeps
// the engine's spelling, so a line of the game reads as it does on the real engine: time(),
// unscaledTime(), deltaTime(), timeScale(), frameCount(), activeSceneIndex(); its setter is
// set_<engine name> (set_timeScale). A name only our drivers and tests use is ours, snake_case:
// frame_seconds(), pending_timers(), application_paused(), time_scale_changed().
//
// There are no mutable globals: class-wide values of the game live in `Statics<T>()`, so a new
// runtime is a fresh world. The most recently constructed (or stepped) runtime of a thread is
// `Runtime::Current()`, which static accessors of the game use.
//
// Frame order (one Step()):
//
//   | # | phase          | what runs                                                             |
//   |---|----------------|-----------------------------------------------------------------------|
//   | 1 | clock          | real time += frame duration; scaled time += frame duration x scale   |
//   | 2 | main queue     | tasks posted (from any thread) before this point, in posting order    |
//   | 3 | start          | Start of each active, enabled, not yet started component (creation   |
//   |   |                | order); components created from here on start next frame             |
//   | 4 | fixed update   | FixedUpdate, once per whole fixed step of scaled time accumulated    |
//   | 5 | update         | Update of each started, active, enabled component (creation order)   |
//   | 6 | timers         | routines waiting for the next frame (FIFO), then due timed calls and |
//   |   |                | due routine waits, in (due time, sequence) order                      |
//   | 7 | scene loading  | asynchronous loads advance; a held-back load activates here          |
//   | 8 | late update    | LateUpdate, as Update                                                 |
//   | 9 | destruction    | Destroy requests made so far: OnDisable (if enabled), OnDestroy (if   |
//   |   |                | awoken), routines stopped, weak references cleared, memory freed;    |
//   |   |                | requests made by these handlers are carried out in the same phase    |
//   |10 | end of frame   | routines waiting for the end of the frame (they see destroyed        |
//   |   |                | objects gone)                                                         |
//   |11 | scene switch   | a synchronous LoadScene requested this frame is applied               |
//
// While the application is paused only phase 1 runs (real time advances, game time does not)
// and platform timed calls fire; everything else waits for the first frame after the resume.
//
// Notifications outside the frame order:
//   - AddComponent on an active object: Awake, then OnEnable, at once. On an inactive object
//     both wait until the object becomes active in the hierarchy.
//   - SetActive(true): Awake (first time only) and OnEnable of every component of the subtree
//     that becomes active, parent before children, components in order, at once.
//   - SetActive(false): OnDisable at once, and the routines of every component of the subtree
//     that becomes inactive stop (disabled components' too).
//   - SetEnabled(false): OnDisable at once; the component's routines go on running.
//   - set_updating(false): the component gets no Update until set_updating(true); woken during
//     phase 5 it is called in this frame's walk if the walk has not passed it yet.
//   - StartCoroutine on a component whose object is inactive in the hierarchy is refused with an
//     error line in the log; on a disabled component of an active object the routine runs.
//   - Destroy(target) only records the request. Until phase 9 the target lives on in every
//     respect: the components after the caller still get this frame's Update and LateUpdate,
//     Find, FindObjectOfType and GetComponent still return it, weak references still read as it,
//     and it still gets its other notifications and may start routines.
//     A request made after phase 9 (an end-of-frame routine, a scene builder, between frames)
//     is carried out in phase 9 of the next frame.
//   - A component or child that a destroy handler adds to an object whose destruction is under
//     way goes with that object: it is never woken and gets no notification.
//   - DontDestroyOnLoad keeps root objects only: on a child it logs a warning and keeps nothing.
//   - Pause, focus and quit: delivered at once, in creation order, to every enabled component of
//     an active object, scene objects and kept-alive objects alike. A pause and a quit first
//     have the preference store retry the writes it could not save (PreferenceStore::RetryUnsaved).
//   - Scene unload (on a scene switch or an activated asynchronous load): every object of the
//     old scene is destroyed at once as in phase 9; kept-alive objects stay.
//   - Scene builders: what a builder throws is logged and the load goes on, except a SceneError
//     (scene_error.h), which leaves the load and reaches the caller of LoadScene or Step.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/engine/application.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/routine.h"
#include "platform/engine/routine_set.h"
#include "platform/engine/scheduler.h"

namespace ringside::engine {

class PreferenceStore;

enum class ThreadPriority : std::int32_t { Low = 0, BelowNormal = 1, Normal = 2, High = 4 };

// Handle of an asynchronous scene load.
struct AsyncOperation {
  float progress = 0;  // 0 .. 0.9 while loading, 1 once activated
  bool isDone = false;
  bool allowSceneActivation = true;
  int scene = -1;
};

struct RuntimeOptions {
  // Folder of the preference store and the other files of the game; empty: the store is kept
  // in memory only (tests that do not care about disk).
  std::filesystem::path data_dir;
  // The data dir is this runtime's alone (a simulated player's): its store is opened kPrivate.
  bool private_store = false;
  std::uint64_t seed = 0;
  double frame_seconds = 1.0 / 60.0;
  double fixed_step_seconds = 0.02;
  // Frames an asynchronous load needs to reach 0.9.
  int scene_load_frames = 3;
};

class Runtime {
 public:
  static constexpr int kKeptScene = -1;
  using SceneBuilder = std::function<void(Runtime&)>;

  explicit Runtime(RuntimeOptions options = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  static Runtime* Current();
  void MakeCurrent();

  // ---- frames and time
  void Step();
  void AdvanceFrames(int frames);
  // Steps whole frames until `seconds` of real time have passed.
  void AdvanceSeconds(double seconds);

  double time() const { return ToSeconds(scaled_ns_); }
  double unscaledTime() const { return ToSeconds(real_ns_); }
  float deltaTime() const { return static_cast<float>(ToSeconds(delta_ns_)); }
  float unscaledDeltaTime() const { return static_cast<float>(ToSeconds(frame_ns_)); }
  float timeScale() const { return time_scale_; }
  void set_timeScale(float scale);
  std::int64_t frameCount() const { return frame_count_; }
  double frame_seconds() const { return ToSeconds(frame_ns_); }
  void set_frame_seconds(double s);
  double fixedDeltaTime() const { return ToSeconds(fixed_step_ns_); }
  // Raised with the new scale whenever set_timeScale changes it.
  Signal<Runtime, float>& time_scale_changed() { return time_scale_changed_; }

  // ---- objects
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  // Destroys in this frame's destruction phase (see the table), or after `delay` seconds of
  // scaled time.
  void Destroy(Object* target, float delay = 0);
  void DontDestroyOnLoad(GameObject* object);
  // Deep copy of `original` (components that can be cloned) under `parent`.
  GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);
  // First component of type T on an object active in the hierarchy, in creation order (one
  // whose destruction is only requested still counts).
  template <class T>
  T* FindObjectOfType() const {
    for (const Behaviour& b : behaviours_)
      if (Component* c = b.c; c && !c->destroying_ && c->gameObject()->activeInHierarchy())
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  // Active root object with this name, searched depth-first, or null.
  GameObject* Find(std::string_view name) const;
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }

  // ---- scenes
  void RegisterScene(int index, SceneBuilder builder);
  // Replaces the loaded scene at the end of the frame (the very first load, made before any
  // scene exists, happens at once).
  void LoadScene(int index);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(int index);
  int activeSceneIndex() const { return active_scene_; }
  ThreadPriority backgroundLoadingPriority() const { return loading_priority_; }
  void set_backgroundLoadingPriority(ThreadPriority p) { loading_priority_ = p; }
  bool HasScene(int index) const { return builders_.count(index) != 0; }

  // ---- application notifications (delivered at once, see the table above)
  // While the application is paused (a full-screen ad covers it) frames run nothing of the game:
  // phases 2 to 11 wait, game time stands still, only TimeKind::Platform calls fire.
  void NotifyApplicationPause(bool pausing);
  bool application_paused() const { return application_paused_; }
  void NotifyApplicationFocus(bool focused);
  void NotifyApplicationQuit();

  // ---- scheduling
  Scheduler::Id Invoke(Object* owner, TimeKind kind, double seconds, std::function<void()> fn);
  void Cancel(Scheduler::Id id) { scheduler_.Cancel(id); }
  RoutineHandle StartRoutine(Component* owner, Routine routine);
  void StopRoutine(RoutineHandle handle) { routines_.Stop(handle.id); }
  void StopRoutines(Component* owner) {
    if (owner->ran_routines_) routines_.StopAll(owner);  // most components never start one
  }
  bool IsRunning(RoutineHandle handle) const { return routines_.Contains(handle.id); }
  std::size_t pending_timers() const { return scheduler_.pending(); }

  // Thread-safe; the task runs on the main thread at phase 2 of a later frame.
  void Post(std::function<void()> task);

  // ---- services
  Log& log() { return log_; }
  Application& app() { return app_; }
  PreferenceStore& prefs() { return *prefs_; }
  const std::filesystem::path& data_dir() const { return options_.data_dir; }

  // Class-wide values of the game, one T per runtime, created on first use.
  // Looked up several times a frame, so each type has a small number of its own to find its
  // value by, rather than hashing the type's name on every call.
  template <class T>
  T& Statics() {
    const std::size_t id = StaticsId<T>();
    if (id < statics_.size() && statics_[id]) return *static_cast<T*>(statics_[id].get());
    // Made before the list grows: a constructor may ask for other values.
    std::shared_ptr<void> made(new T(), [](void* p) { delete static_cast<T*>(p); });
    if (id >= statics_.size()) statics_.resize(id + 1);
    statics_[id] = std::move(made);
    return *static_cast<T*>(statics_[id].get());
  }

 private:
  friend class GameObject;
  friend class Component;
  friend struct Routine::WaitAwaiter;

  // Frame notifications, as indexes of the per-phase arrays below (and bits of the masks).
  enum Phase { kFixed, kUpdate, kLate, kPhases };
  static constexpr std::uint8_t kAllPhases = (1u << kPhases) - 1;
  // One slot per live component, in creation order, with a bit per phase in each mask. A skip
  // bit is set the first time a component runs the do-nothing default of a frame notification,
  // so a frame only calls the components that really update; the class is remembered with it,
  // and its components take the bit when they first turn live (a class either overrides a
  // notification or it does not). A resting bit is the component's own word that it has nothing
  // to do for now (Component::set_updating). `wants` is kept equal to "live, and neither skipping
  // nor resting" (Reassess), so a walk tests one bit.
  struct Behaviour {
    Component* c = nullptr;
    bool live = false;     // enabled, started and not going away: frame notifications reach it
    bool classed = false;  // its class's skip bits were applied (when it first turned live)
    std::uint8_t skip = 0;
    std::uint8_t resting = 0;
    std::uint8_t listed = 0;  // in phase_lists_[phase]
    std::uint8_t wants = 0;
    bool Wants(int phase) const { return (wants >> phase) & 1; }
  };
  struct PendingLoad {
    std::shared_ptr<AsyncOperation> op;
    int frames = 0;
  };

  static double ToSeconds(std::int64_t ns) { return static_cast<double>(ns) / 1e9; }
  static std::int64_t ToNs(double s);

  Behaviour* SlotOf(const Component* c) {
    return c->index_ < behaviours_.size() && behaviours_[c->index_].c == c ? &behaviours_[c->index_] : nullptr;
  }
  const Behaviour* SlotOf(const Component* c) const {
    return c->index_ < behaviours_.size() && behaviours_[c->index_].c == c ? &behaviours_[c->index_] : nullptr;
  }
  void SetResting(const Component* c, Phase phase, bool resting);
  // The component ran the default of `phase`: it is not called for it again.
  void Skip(const Component* c, Phase phase);
  void Refresh(const Component* c) {
    if (Behaviour* b = SlotOf(c)) SetLive(*b, c->notified_enabled_ && c->started_ && !c->destroying_);
  }
  void SetLive(Behaviour& b, bool live);
  // Brings `wants`, the phase counts and the lists in line with live, skip and resting.
  void Reassess(Behaviour& b);
  void List(std::uint32_t slot, Phase phase);
  // Calls the phase's notification of the listed slots that want it (see Step); for a phase
  // that some slot wants (wanting_).
  template <Phase P>
  void Walk();
  void RescaleFrame() {
    scaled_frame_ns_ = time_scale_ == 1 ? frame_ns_ : std::llround(static_cast<double>(frame_ns_) * time_scale_);
  }
  void RunPosted();
  void RunStarts();
  void RunFixedSteps();
  void RunDestruction();
  // Drops the entries of the phase lists whose slot no longer wants the phase.
  void PruneLists();
  void Register(Component* c);
  void Unregister(Component* c);
  void RunAwakeAndEnable(Component* c);
  void RunDisable(Component* c);
  void DestroyNow(Object* target);
  void DestroyTree(GameObject* o);
  void DestroyComponentNow(Component* c);
  void FreeObject(GameObject* o);
  void SwitchScene(int index);
  void ResumeRoutine(RoutineSet::Id id);
  void ScheduleWait(RoutineSet::Id id, Routine::WaitAwaiter::Kind kind, float seconds);
  void AdvanceLoads();
  void DeliverToAll(const std::function<void(Component*)>& f);
  // Enough slots died or keep the defaults that rebuilding the lists pays.
  bool CompactDue() const {
    const std::size_t gone = dead_behaviours_ + skipped_;
    return !iterating_ && gone != 0 && gone * 4 >= behaviours_.size();
  }
  void Compact();

  RuntimeOptions options_;
  Log log_;
  Application app_;
  std::unique_ptr<PreferenceStore> prefs_;

  std::int64_t frame_ns_;
  std::int64_t scaled_frame_ns_;  // frame_ns_ at time_scale_, the game time a frame advances
  std::int64_t fixed_step_ns_;
  std::int64_t real_ns_ = 0;
  std::int64_t scaled_ns_ = 0;
  std::int64_t delta_ns_ = 0;
  std::int64_t fixed_accum_ns_ = 0;
  std::int64_t frame_count_ = 0;
  float time_scale_ = 1;
  bool application_paused_ = false;
  Signal<Runtime, float> time_scale_changed_;

  std::vector<std::unique_ptr<GameObject>> roots_;
  std::vector<Behaviour> behaviours_;      // creation order; null where destroyed
  // Slots of components enabled and not yet started, in enabling order (a slot may come more than
  // once). A destroyed component's slot reads null until Compact, which renumbers these too.
  std::vector<std::uint32_t> to_start_;
  std::vector<std::uint32_t> spare_starts_;  // empty; keeps the room of the last start batch
  // Per frame notification, the slots that were live and wanted it when they were listed, in
  // creation order: a slot is inserted in place when it turns live, and entries whose slot has
  // since gone quiet (disabled, destroyed, found to keep the default) are dropped between frames,
  // so a frame walks only the few components that update, not every inactive one of the scene.
  // `list_changes_` tells a walk under way that an insertion moved the entries after it.
  // `wanting_` counts the live slots that want it, so a phase nobody wants costs one test.
  std::vector<std::uint32_t> phase_lists_[kPhases];
  std::uint64_t list_changes_[kPhases] = {0, 0, 0};
  bool lists_stale_ = false;
  std::size_t wanting_[kPhases] = {0, 0, 0};
  std::size_t skipped_ = 0;
  std::size_t dead_behaviours_ = 0;
  // Per component class (its type_info), a bit per phase whose do-nothing default it ran;
  // looked up once per component, when it first turns live (most components of a screen never
  // do: they sit on hidden panels).
  std::unordered_map<const std::type_info*, std::uint8_t> defaults_;
  int iterating_ = 0;
  std::vector<Weak<Object>> pending_destroy_;

  std::map<int, SceneBuilder> builders_;
  int active_scene_ = -1;
  int pending_scene_ = -1;
  std::vector<PendingLoad> loads_;
  ThreadPriority loading_priority_ = ThreadPriority::BelowNormal;

  Scheduler scheduler_;
  RoutineSet routines_;

  std::mutex queue_mutex_;
  std::vector<std::function<void()>> queue_;
  std::atomic<bool> posted_{false};  // set with the queue's lock held; spares idle frames the lock

  // The values, by StaticsId; empty where a type has none in this runtime yet.
  std::vector<std::shared_ptr<void>> statics_;

  static std::size_t NextStaticsId();
  template <class T>
  static std::size_t StaticsId() {
    static const std::size_t id = NextStaticsId();
    return id;
  }
};

}  // namespace ringside::engine
