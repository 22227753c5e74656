/*
 * Registers the serve subcommand and runs the loop behind it. Each tick lets the server hand the
 * waiting page commands to the session, steps the game, publishes the new state, timeline lines
 * and replay script back to the server, then sleeps until the next deadline. The set-up order
 * matters: the port is bound before its number is printed, and the vocabulary is set before the
 * server starts. A signal only raises a flag, so the loop ends between ticks and the shutdown
 * steps after it still run.
 */
#include "app/serve/serve.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/common/exit_status.h"
#include "app/common/scratch_dir.h"
#include "app/run/session_stats.h"
#include "app/serve/play_server.h"
#include "app/serve/play_session.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/runtime.h"

namespace ringside::app {

namespace {

// The type a signal handler may portably write. The loop tests it at the top of each tick, so a
// stop takes effect once the current tick has published and slept.
volatile std::sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

// States go to the page at most this often; the game runs at its own frame rate.
constexpr int kFramesPerState = 2;
// Further behind the wall clock than this, the loop gives up catching up (a slow machine, 8x).
constexpr auto kMaxLag = std::chrono::milliseconds(250);

// Compact output. The replace handler turns invalid UTF-8 into the replacement character; the
// library's default handler would throw, and one bad string in a state would end the server.
std::string Dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

Command AddServeCommand(CLI::App& cli) {
  // The parser keeps references to these fields and fills them after this function has returned,
  // so they live on the heap and the run callback's copy of the pointer keeps them alive.
  auto options = std::make_shared<ServeOptions>();
  ServeOptions& o = *options;
  CLI::App* cmd = cli.add_subcommand(
      "serve", "Run the game on the wall clock and serve a page to play and watch it in (ads, battle, timeline)");
  cmd->add_option("--port", o.port, "Port to listen on; 0: any free port (the address is printed)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  cmd->add_option("--host", o.host, "Address to listen on; other than loopback, anyone who can reach it can play")
      ->capture_default_str();
  cmd->add_option("--settings", o.settings,
                  "Settings file (TOML, e.g. config/ringside.toml); default: built-in defaults");
  cmd->add_option("--fighting", o.fighting, "The fighting framework's configuration file")->capture_default_str();
  cmd->add_option("--seed", o.seed, "Seed of the random generators")->capture_default_str();
  cmd->add_option("--data-dir", o.data_dir,
                  "Folder of the saved progress; default: a fresh temporary folder, removed at exit, so every "
                  "run is a first launch");
  cmd->add_option("--web-root", o.web_root, "Folder of the page's files (default: web/ of the source tree)");
  cmd->footer("Open the printed address in a browser. Ctrl-C stops the server.");
  return {cmd, [options, &cli] {
            if (RunOptionsGiven(cli, "serve")) return kBadSetup;
            // The settings stay in this frame for the whole of RunServe, as the session needs them
            // to outlive it. An empty result ends the command with the bad set-up status.
            const std::optional<scenes::GameSettings> settings =
                LoadSettings("ringside serve", options->settings, options->fighting);
            return settings ? RunServe(*options, *settings) : kBadSetup;
          }};
}

int RunServe(const ServeOptions& o, const scenes::GameSettings& settings) {
  std::signal(SIGPIPE, SIG_IGN);  // a page that goes away mid-answer is not our end
  try {
    // Declared before the server and the session, so it is destroyed after both and its folders
    // outlast their users.
    ScratchDir scratch("ringside-serve");
    // Only the progress can live in a folder of the user's; the device folder comes from the
    // scratch directory in either case.
    const std::filesystem::path data = o.data_dir.empty() ? scratch.path() / "data" : std::filesystem::path(o.data_dir);
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(scratch.path() / "device");

    PlayServer server({.host = o.host, .port = o.port, .webRoot = o.web_root.empty() ? RINGSIDE_WEB_DIR : o.web_root});
    // The address is printed with this result and not with o.port, which may be 0.
    const int port = server.Bind();
    PlaySession session(settings, {.seed = o.seed, .data_dir = data, .device_dir = scratch.path() / "device"});

    struct sigaction action {};
    action.sa_handler = &OnStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    server.SetVocabulary(Dump(PlaySession::Vocabulary()));
    server.Start();
    // A colon in the host marks an IPv6 literal, which a URL needs in brackets to keep it apart
    // from the port.
    const bool v6 = o.host.find(':') != std::string::npos;
    std::printf("ringside serve: the page is at http://%s%s%s:%d/\n", v6 ? "[" : "", o.host.c_str(), v6 ? "]" : "",
                port);
    // Standard output is fully buffered when it is a pipe or a file; without the flush a program
    // waiting for the address would not see it yet.
    std::fflush(stdout);

    // How to replay the download: the same settings, fighting configuration and seed, on a first
    // launch as this page's session was (unless it played on a saved progress of its own).
    std::string header = "# The play page's session as a lab script; replay it with\n#   ringside adlab";
    if (!o.settings.empty()) header += " --settings " + o.settings;
    if (o.fighting != kDefaultFightingConfig) header += " --fighting " + o.fighting;
    header += " --seed " + std::to_string(o.seed) + " --script <this file>\n";
    if (!o.data_dir.empty()) header += "# (played on the saved progress in " + o.data_dir + ")\n";
    session.Start();
    // The cast drops the fraction of a clock tick: on a nanosecond clock a frame of 1/60 s becomes
    // 16,666,666 ns.
    const auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(session.runtime().frame_seconds()));
    auto next = std::chrono::steady_clock::now();
    for (int tick = 0; !g_stop; ++tick) {
      // Commands run before the frame, so their effect is already in the state published in the
      // same tick.
      const std::size_t ran = server.Drain([&](const PlayCommand& c) { return session.Run(c); });
      session.Frame();
      // A tick that ran commands publishes at once; otherwise ticks 0, 2, 4 and so on do. Timeline
      // lines written in a tick that publishes nothing wait in the session for the next TakeLines.
      if (ran > 0 || tick % kFramesPerState == 0) {
        server.Publish(Dump(session.State()), session.TakeLines());
        server.PublishScript(header + session.Script());
      }
      // The deadline advances from the last deadline, not from now, so late wake-ups don't add up.
      next += frame;
      const auto now = std::chrono::steady_clock::now();
      // At 100 ms behind, the sleeps return at once until the loop has caught up; at 300 ms the
      // missed time is dropped and pacing restarts from now.
      if (now - next > kMaxLag) next = now;
      std::this_thread::sleep_until(next);
    }
    server.Stop();
    std::printf("ringside serve: stopped\n");
    // The page's game never quits: its store gets the quit's last try at what a full disk held.
    if (engine::PreferenceStore& prefs = session.runtime().prefs(); !prefs.RetryUnsaved())
      std::printf("ringside serve: %s\n",
                  UnsavedProgressLine(static_cast<std::int64_t>(prefs.unsaved_writes())).c_str());
    return 0;
  } catch (const std::exception& e) {
    // Reached from the set-up and from the loop alike. Unwinding has already destroyed the
    // session, the server and the scratch folder, in that order.
    std::fprintf(stderr, "ringside serve: %s\n", e.what());
    return kBadSetup;
  }
}

}  // namespace ringside::app
