#pragma once
// How long a screen that asked the ad layer for an interstitial waits for `ClosedInterstitial`
// before it goes on without it, in seconds of real time: the facade's delay between its overlay
// and the show, plus the 2 s its overlay itself waits for an ad to open. An interstitial that is
// handed over raises the callback within the first part; one that the ad layer drops (no network
// picked, nothing ready at show time) raises nothing at all, and the screen must not wait for it
// for ever.
namespace ringside::flow {

float InterstitialGiveUpSeconds();

}  // namespace ringside::flow
