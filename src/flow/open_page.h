#pragma once
// Opens one of the game's pages in the system's browser or store: its own store page, the store
// pages of the promoted games, the privacy policy. Every address is a setting; an empty one opens
// nothing and the log says which page has no address.
//
//   OpenPage(runtime(), RateURL, "the game's store page");
#include <string>
#include <string_view>

#include "platform/engine/runtime.h"

namespace ringside::flow {

void OpenPage(engine::Runtime& rt, const std::string& url, std::string_view page);

}  // namespace ringside::flow
