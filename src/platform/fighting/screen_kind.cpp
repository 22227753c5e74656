/*
 * Turns a screen role into fixed lowercase English text through one switch; the returned pointers
 * are string literals, so callers never free them.
 */
#include "platform/fighting/screen_kind.h"

namespace ringside::fighting {

const char* ScreenKindName(ScreenKind kind) {
  switch (kind) {
    case ScreenKind::MainMenu: return "main menu";
    case ScreenKind::VersusMode: return "versus mode";
    case ScreenKind::GameModeSelection: return "game mode selection";
    case ScreenKind::CharacterSelection: return "character selection";
    case ScreenKind::StageSelection: return "stage selection";
    case ScreenKind::LoadingBattle: return "loading battle";
    case ScreenKind::BattleGUI: return "battle display";
    case ScreenKind::AfterBattle: return "after battle";
    case ScreenKind::Options: return "options";
    case ScreenKind::Intro: return "intro";
    case ScreenKind::Credits: return "credits";
    case ScreenKind::Network: return "network";
    case ScreenKind::HostGame: return "host game";
    case ScreenKind::JoinGame: return "join game";
    case ScreenKind::ConnectionLost: return "connection lost";
  }
  // Reached only by a value that names no enumerator, such as 15 cast to the enum; with no default
  // case, compilers can warn when a new enumerator lacks a name.
  return "?";
}

}  // namespace ringside::fighting
