#pragma once
// The campaign's class-wide store flag (`isStore`), one per runtime: the versus screen's main
// button stores in it whether the player came through the store entry (true) or the fight
// button (false), for the campaign's level selection to read when it opens.
#include "platform/engine/runtime.h"

namespace ringside::campaign {

struct StoreFlag {
  bool isStore = false;
  static StoreFlag& Of(engine::Runtime& rt) { return rt.Statics<StoreFlag>(); }
};

}  // namespace ringside::campaign
