/*
 * Owns coroutine frames from Add until they end or are stopped, indexed by id and by owner. Resume
 * runs a frame to its next suspension; Stop erases an idle one at once but only marks a running
 * one, which Resume then erases when control returns to it.
 */
#include "platform/engine/routine_set.h"

namespace ringside::engine {

RoutineSet::Id RoutineSet::Add(Routine::Handle handle, const Component* owner) {
  const Id id = next_id_++;
  routines_.emplace(id, State{handle, owner});
  by_owner_.emplace(owner, id);
  return id;
}

const Component* RoutineSet::OwnerOf(Id id) const {
  auto it = routines_.find(id);
  return it == routines_.end() ? nullptr : it->second.owner;
}

std::exception_ptr RoutineSet::Resume(Id id) {
  auto it = routines_.find(id);
  if (it == routines_.end() || it->second.running) return nullptr;
  it->second.running = true;
  Routine::Handle h = it->second.handle;
  h.resume();
  it = routines_.find(id);  // the map may have rehashed; the entry is never erased while it runs
  it->second.running = false;
  if (!h.done() && !it->second.stop) return nullptr;
  // Copied out before Erase, which destroys the frame and the promise holding the exception.
  std::exception_ptr error = h.done() ? h.promise().error : nullptr;
  Erase(it);
  return error;
}

void RoutineSet::Stop(Id id) {
  auto it = routines_.find(id);
  if (it == routines_.end()) return;
  if (it->second.running) {
    it->second.stop = true;
    return;
  }
  Erase(it);
}

void RoutineSet::StopAll(const Component* owner) {
  auto range = by_owner_.equal_range(owner);
  if (range.first == range.second) return;
  // Stop can erase entries from by_owner_ and so invalidate the iterators of this range; the ids
  // are collected first.
  std::vector<Id> ids;
  for (auto r = range.first; r != range.second; ++r) ids.push_back(r->second);
  for (Id id : ids) Stop(id);
}

void RoutineSet::Clear() {
  for (auto& [id, state] : routines_) state.handle.destroy();
  routines_.clear();
  by_owner_.clear();
  next_frame_.clear();
  end_of_frame_.clear();
}

void RoutineSet::Erase(Map::iterator it) {
  const Id id = it->first;
  Routine::Handle h = it->second.handle;
  auto range = by_owner_.equal_range(it->second.owner);
  for (auto r = range.first; r != range.second; ++r)
    if (r->second == id) {
      by_owner_.erase(r);
      break;
    }
  routines_.erase(it);
  // Comes last because destructors of the routine's locals may call back into the set, which by
  // now no longer holds this id.
  h.destroy();
}

}  // namespace ringside::engine
