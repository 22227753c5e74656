#pragma once
// Coroutines owned by a component ("routines").
//
//   class Splash : public Component {
//     Routine FadeOut() {
//       co_await WaitForSeconds{0.5f};          // scaled game time: stands still at time scale 0
//       co_await WaitForSecondsRealtime{0.2f};  // real time
//       co_await NextFrame{};                   // resumes in the next frame, after Update
//       co_await EndOfFrame{};                  // resumes at the end of this frame
//     }
//     void Start() override { fade_ = StartCoroutine(FadeOut()); }
//   };
//
// Lifetime rules:
//  - StartCoroutine runs the routine at once up to its first wait (as the engine does);
//  - the owner holds the routine: when the owner's object is deactivated or the owner is
//    destroyed, its routines stop and their frames are freed (disabling the owner does not stop
//    them); StopCoroutine stops one;
//  - a routine stopped from inside itself (it deactivates its own object, say) is freed as soon
//    as it suspends or ends;
//  - an exception escaping a routine ends it and is written to the engine log as an error.
// A `Routine` value is move-only; only the runtime resumes or destroys the frame.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace ringside::engine {

class Runtime;

struct WaitForSeconds {
  float seconds;
};
struct WaitForSecondsRealtime {
  float seconds;
};
struct NextFrame {};
struct EndOfFrame {};

// Identifies a started routine; stale handles are harmless.
struct RoutineHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct WaitAwaiter {
    enum class Kind { Scaled, Real, Frame, EndOfFrame } kind;
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Handle h) const;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    Runtime* runtime = nullptr;
    std::uint64_t id = 0;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    WaitAwaiter await_transform(WaitForSeconds w) { return {WaitAwaiter::Kind::Scaled, w.seconds}; }
    WaitAwaiter await_transform(WaitForSecondsRealtime w) { return {WaitAwaiter::Kind::Real, w.seconds}; }
    WaitAwaiter await_transform(NextFrame) { return {WaitAwaiter::Kind::Frame, 0}; }
    WaitAwaiter await_transform(EndOfFrame) { return {WaitAwaiter::Kind::EndOfFrame, 0}; }
  };

  Routine(Routine&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      if (h_) h_.destroy();
      h_ = std::exchange(other.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }

  // Hands the frame over to the runtime (which then owns it).
  Handle Release() { return std::exchange(h_, {}); }

 private:
  explicit Routine(Handle h) : h_(h) {}
  Handle h_;
};

}  // namespace ringside::engine
