#pragma once
// The framework's sounds and music. There is no audio device: every request the framework
// carries out is written to a log that tests and the timeline read.
//
//   engine::Subscription s = fw.audio().played().Listen([](const AudioEntry& e) { print(e); });
//   fw.PlayMusic(stage->music);     // logged as {Music, "dojo_theme"}
//
// Rules: sound effects are dropped while the sound switch is off, music while the music switch
// is off (the ad layer turns the sound switch off while an ad covers the game); an empty clip is
// never logged. Stopping is logged whether or not anything plays.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/event.h"

namespace ringside::fighting {

// A sound or music clip by name; an empty name is "no clip" (an optional field left unset).
struct AudioClip {
  std::string name;
  explicit operator bool() const { return !name.empty(); }
  bool operator==(const AudioClip&) const = default;
};

enum class AudioKind : std::int32_t { Music, Sound, StopSounds, StopMusic, MusicVolume, SoundsVolume };

struct AudioEntry {
  double time;  // the runtime's real time when it happened
  AudioKind kind;
  std::string clip;  // Music, Sound
  float volume = 0;  // the volume it plays at (or the new volume for the volume entries)
};

class AudioLog {
 public:
  void Add(AudioEntry e);
  const std::vector<AudioEntry>& entries() const { return entries_; }
  // What plays as music now ("" after StopMusic or before any music).
  const std::string& music() const { return music_; }
  void Clear() { entries_.clear(); }
  engine::Signal<AudioLog, const AudioEntry&>& played() { return played_; }
  // Keeping entries is on by default; a long run turns it off and uses the listener.
  void set_keep(bool keep) { keep_ = keep; }

  static const char* KindName(AudioKind k);

 private:
  std::vector<AudioEntry> entries_;
  std::string music_;
  engine::Signal<AudioLog, const AudioEntry&> played_;
  bool keep_ = true;
};

}  // namespace ringside::fighting
