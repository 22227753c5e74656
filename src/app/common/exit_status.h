#pragma once
// The program's exit statuses, shared by every command.
//
// One rule for what is wrong with the input: a bad script line, command-line option, setting or
// file is reported once, as one line on standard error that says where ("<script>:<line>: ...",
// "ringside <command>: ...", "ringside: <file>: ...") and what would be right, and nothing of it
// runs. Inside the program it travels as an exception (CommandError for a line, SettingsError for
// the settings) until the command's door, which prints it and returns the status below: a bad
// script line kBadLine, everything before the first frame kBadSetup.
namespace ringside::app {

constexpr int kAllHeld = 0;          // the work was done and every invariant held
constexpr int kInvariantBroken = 1;  // a payout rule or a flow check broke
constexpr int kBadLine = 1;          // the lab: a script line was refused, and the script stopped there
constexpr int kBadSetup = 2;         // bad options, settings or files: nothing was played
// The game played on, but some of what it saved never reached the disk; a broken invariant
// takes precedence.
constexpr int kProgressNotSaved = 3;
constexpr int kInterrupted = 130;   // Ctrl-C or SIGTERM ended the work early (128 + SIGINT)
constexpr int kOutputClosed = 141;  // the reader of the output went away (128 + SIGPIPE)

}  // namespace ringside::app
