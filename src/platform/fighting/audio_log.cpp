/*
 * Tracks the current music and passes each request on to listeners, optionally keeping it.
 */
#include "platform/fighting/audio_log.h"

namespace ringside::fighting {

void AudioLog::Add(AudioEntry e) {
  if (e.kind == AudioKind::Music) music_ = e.clip;
  if (e.kind == AudioKind::StopMusic) music_.clear();
  // Listeners run even when entries are not kept, and before the move below, which would leave
  // them an emptied clip.
  played_.Raise(e);
  if (keep_) entries_.push_back(std::move(e));
}

const char* AudioLog::KindName(AudioKind k) {
  switch (k) {
    case AudioKind::Music: return "music";
    case AudioKind::Sound: return "sound";
    case AudioKind::StopSounds: return "stop sounds";
    case AudioKind::StopMusic: return "stop music";
    case AudioKind::MusicVolume: return "music volume";
    case AudioKind::SoundsVolume: return "sounds volume";
  }
  return "?";
}

}  // namespace ringside::fighting
