#include "scenes/patience_settings.h"

namespace ringside::scenes {

void BindPatience(SettingsFile& f, PatienceSettings& p) {
  f.Bind("patience.enabled", p.enabled);
  // 0: only the interstitial closing counts, a flat chance per close.
  f.Bind("patience.windowSeconds", p.windowSeconds, 0, 24 * 3600);
  f.Bind("patience.quitChancePerInterstitial", p.quitChancePerInterstitial, 0, 1);
  f.Bind("patience.fewerRuns", p.fewerRuns, 0, 1000);
}

void BindSimulate(SettingsFile& f, SimulateSettings& s) { f.Bind("simulate.runsPerDay", s.runsPerDay, 1, 1000); }

}  // namespace ringside::scenes
