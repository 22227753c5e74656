#pragma once
// The routines of one runtime: their frames, their owners, and the ones waiting for the next
// frame or for the end of the frame. Timed waits are the scheduler's; the runtime resumes a
// routine here when its wait is over.
//
//   RoutineSet set;
//   RoutineSet::Id id = set.Add(handle, owner);   // the set owns the frame from here on
//   set.Resume(id);                               // up to the first wait
//   set.WaitNextFrame(id, frame);                 // the routine awaited NextFrame
//   set.ResumeNextFrame(frame, [&](RoutineSet::Id due) { set.Resume(due); });
//   set.StopAll(owner);
//
// Rules:
//  - a routine leaves the set, and its frame is destroyed, when it ends, when it is stopped or
//    when its owner's routines are stopped; one stopped while it runs leaves as soon as it
//    suspends or ends;
//  - next-frame waits resume in the first pass of a later frame than the one that queued them,
//    in queuing order;
//  - end-of-frame waits resume in the next end-of-frame pass, in queuing order; those queued
//    during a pass wait for the next one;
//  - resuming, stopping or queuing an id that has left the set does nothing.
#include <cstdint>
#include <exception>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/routine.h"

namespace ringside::engine {

class Component;

class RoutineSet {
 public:
  using Id = std::uint64_t;  // 0 is never a valid id

  RoutineSet() = default;
  ~RoutineSet() { Clear(); }
  RoutineSet(const RoutineSet&) = delete;
  RoutineSet& operator=(const RoutineSet&) = delete;

  Id Add(Routine::Handle handle, const Component* owner);
  bool Contains(Id id) const { return routines_.count(id) != 0; }
  // Null once the routine has left the set.
  const Component* OwnerOf(Id id) const;

  // Runs the routine up to its next wait or its end; returns the exception that ended it.
  std::exception_ptr Resume(Id id);
  void Stop(Id id);
  void StopAll(const Component* owner);
  // Destroys every frame left (at the end of the runtime).
  void Clear();

  void WaitNextFrame(Id id, std::int64_t frame) { next_frame_.emplace_back(frame, id); }
  void WaitEndOfFrame(Id id) { end_of_frame_.push_back(id); }
  // Calls `resume` for each next-frame wait queued before `frame`.
  template <class F>
  void ResumeNextFrame(std::int64_t frame, F&& resume);
  // Calls `resume` for each end-of-frame wait queued so far.
  template <class F>
  void ResumeEndOfFrame(F&& resume);

 private:
  struct State {
    Routine::Handle handle;
    const Component* owner;
    bool running = false;
    bool stop = false;
  };
  using Map = std::unordered_map<Id, State>;
  void Erase(Map::iterator it);

  Map routines_;
  std::unordered_multimap<const Component*, Id> by_owner_;
  std::vector<std::pair<std::int64_t, Id>> next_frame_;  // (queued in frame, id), oldest first
  std::vector<Id> end_of_frame_;
  // The list of a pass under way; kept between passes, so that a frame's pass allocates nothing.
  std::vector<Id> spare_;
  Id next_id_ = 1;
};

template <class F>
void RoutineSet::ResumeNextFrame(std::int64_t frame, F&& resume) {
  if (next_frame_.empty() || next_frame_.front().first >= frame) return;
  // Queued in time order, so the due waits are a prefix.
  std::size_t n = 0;
  while (n < next_frame_.size() && next_frame_[n].first < frame) ++n;
  std::vector<Id> due = std::move(spare_);  // empty, with the room of earlier passes
  for (std::size_t i = 0; i < n; ++i) due.push_back(next_frame_[i].second);
  next_frame_.erase(next_frame_.begin(), next_frame_.begin() + static_cast<std::ptrdiff_t>(n));
  for (Id id : due) resume(id);
  due.clear();
  spare_ = std::move(due);
}

template <class F>
void RoutineSet::ResumeEndOfFrame(F&& resume) {
  if (end_of_frame_.empty()) return;
  // Waits queued by these routines go to the emptied spare list, for the next pass.
  std::vector<Id> due = std::exchange(end_of_frame_, std::move(spare_));
  for (Id id : due) resume(id);
  due.clear();
  spare_ = std::move(due);
}

}  // namespace ringside::engine
