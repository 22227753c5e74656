#pragma once
// Where the game keeps what it saves between runs.
//
//   auto prefs = PreferenceStore::Open(DefaultDataDir() / kPreferenceFileName, log);
//
// "$XDG_DATA_HOME/ringside" when that variable holds an absolute path, else
// "$HOME/.local/share/ringside", else "./ringside-data". Reads the environment on every call and
// creates nothing.
#include <filesystem>

namespace ringside::engine {

std::filesystem::path DefaultDataDir();

}  // namespace ringside::engine
