#pragma once
// The program's exit statuses, shared by every command.
namespace ringside::app {

constexpr int kAllHeld = 0;           // the work was done and every invariant held
constexpr int kInvariantBroken = 1;   // a payout rule or a flow check broke (the lab: a bad line)
constexpr int kBadSetup = 2;          // bad options, settings or files: nothing was played
// The game played on, but some of what it saved never reached the disk; a broken invariant
// takes precedence.
constexpr int kProgressNotSaved = 3;

}  // namespace ringside::app
