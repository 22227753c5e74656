// scripts/simulate-array.sbatch on a real batch scheduler: a one-node cluster of this machine's
// own (its own munged, slurmctld and slurmd, run as the current user from a scratch folder, on
// loopback ports picked at run time) runs the job small, and the merged shards must be the JSON
// of one unsharded run byte for byte. Nothing here reads a field of that JSON: what simulate
// writes may grow, the equality must hold whatever it holds. Skipped only where the scheduler's
// programs are not installed (scripts/setup.sh installs them).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ringside_program.h"
#include "support/test_runtime.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Daemons live in sbin, which an unprivileged user's PATH often leaves out.
std::string FindProgram(const std::string& name) {
  std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
  dirs += ":/usr/sbin:/sbin";
  std::stringstream in(dirs);
  for (std::string dir; std::getline(in, dir, ':');) {
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

// Two distinct free loopback ports: both sockets stay bound until both are known.
std::pair<int, int> FreePorts() {
  int fds[2];
  int ports[2];
  for (int i = 0; i < 2; ++i) {
    fds[i] = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fds[i] < 0 || ::bind(fds[i], reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fds[i], reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("no free loopback port");
    ports[i] = ntohs(a.sin_port);
  }
  ::close(fds[0]);
  ::close(fds[1]);
  return {ports[0], ports[1]};
}

struct Outcome {
  int status = -1;  // 128 + signal when killed, as a shell reports it
  std::string said;
};

// Starts `argv` with `env`, its standard output and error into `log`; the child's pid. The child
// gets SIGTERM when this process dies, so daemons do not outlive a test killed at its time limit.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log) {
  std::vector<std::string> a = argv, e = env;
  std::vector<char*> args, envp;
  for (std::string& s : a) args.push_back(s.data());
  args.push_back(nullptr);
  for (std::string& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  const std::string logPath = log.string();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(errno));
  if (pid == 0) {  // only async-signal-safe calls from here on
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
    if (in > 2) ::close(in);
    if (out > 2) ::close(out);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for `pid` until `deadline`; false when it still runs then.
bool WaitFor(pid_t pid, Clock::time_point deadline, int* status) {
  for (;;) {
    const pid_t r = ::waitpid(pid, status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// A single-node cluster in a scratch folder. Start() brings up munged (with a key of its own),
// slurmctld and slurmd in the foreground as children of this process; the destructor cancels
// what still runs and stops them, also when a test failed half-way.
class LocalCluster {
 public:
  static bool Installed() {
    for (const char* p : {"munged", "slurmctld", "slurmd", "sbatch", "squeue", "scontrol", "scancel", "sinfo"})
      if (FindProgram(p).empty()) return false;
    return true;
  }

  LocalCluster() = default;
  LocalCluster(const LocalCluster&) = delete;
  LocalCluster& operator=(const LocalCluster&) = delete;

  ~LocalCluster() {
    if (daemons_.size() == 3) {  // the controller is up: nothing may keep running after us
      Client({"scancel", "--full", "--user=" + User()});
      const auto until = Clock::now() + 15s;
      for (Outcome q = Client({"squeue", "-h", "-o", "%i"}); q.status == 0 && !q.said.empty() && Clock::now() < until;
           q = Client({"squeue", "-h", "-o", "%i"}))
        std::this_thread::sleep_for(100ms);
    }
    for (auto it = daemons_.rbegin(); it != daemons_.rend(); ++it) {
      ::kill(*it, SIGTERM);
      int status = 0;
      if (!WaitFor(*it, Clock::now() + 15s, &status)) {
        ::kill(*it, SIGKILL);
        ::waitpid(*it, &status, 0);
      }
    }
  }

  // "" once the node takes jobs, else what went wrong with the daemons' logs.
  std::string Start() {
    const fs::path root = dir_.path();
    // munged refuses a socket folder that others cannot enter and a key others can read.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const char* d : {"run", "log", "state", "spool", "jobs"}) fs::create_directory(root / d);
    fs::create_directory(root / "munge");
    fs::permissions(root / "munge", fs::perms::owner_all);
    {
      std::random_device random;
      std::ofstream key(root / "munge" / "munge.key", std::ios::binary);
      for (int i = 0; i < 256; ++i) {
        const unsigned v = random();
        key.write(reinterpret_cast<const char*>(&v), sizeof v);
      }
    }
    fs::permissions(root / "munge" / "munge.key", fs::perms::owner_read | fs::perms::owner_write);

    const auto at = [&](const fs::path& p) { return (root / p).string(); };
    const fs::path socket = root / "run" / "munge.sock";
    daemons_.push_back(Spawn({FindProgram("munged"), "--foreground", "--socket=" + socket.string(),
                              "--key-file=" + at("munge/munge.key"), "--log-file=" + at("log/munged.log"),
                              "--pid-file=" + at("run/munged.pid"), "--seed-file=" + at("munge/munged.seed")},
                             Env(), root / "log" / "munged.out"));
    if (!Until([&] { return fs::exists(socket); }, 10s)) return "munged did not come up\n" + Logs();

    const auto [controllerPort, nodePort] = FreePorts();
    const std::string user = User();
    const std::vector<std::string> conf = {
        "ClusterName=ringside-test",
        "SlurmctldHost=localhost(127.0.0.1)",
        "SlurmctldPort=" + std::to_string(controllerPort),
        "SlurmdPort=" + std::to_string(nodePort),
        "SlurmUser=" + user,
        "SlurmdUser=" + user,
        "AuthType=auth/munge",
        "CredType=cred/munge",
        "AuthInfo=socket=" + socket.string(),
        "StateSaveLocation=" + at("state"),
        "SlurmdSpoolDir=" + at("spool"),
        "SlurmctldPidFile=" + at("run/slurmctld.pid"),
        "SlurmdPidFile=" + at("run/slurmd.pid"),
        "SlurmctldLogFile=" + at("log/slurmctld.log"),
        "SlurmdLogFile=" + at("log/slurmd.log"),
        "MailProg=/bin/true",
        // No cgroups: an unprivileged user cannot have them, and the jobs need no confinement.
        "ProctrackType=proctrack/linuxproc",
        "TaskPlugin=task/none",
        "SelectType=select/cons_tres",
        "SelectTypeParameters=CR_CPU",
        "SchedulerType=sched/builtin",
        "MpiDefault=none",
        "JobAcctGatherType=jobacct_gather/none",
        "AccountingStorageType=accounting_storage/none",
        "JobCompType=jobcomp/none",
        // Three shards of two CPUs at once on any machine, a two-core one too.
        "SlurmdParameters=config_overrides",
        "ReturnToService=2",
        "NodeName=localhost NodeAddr=127.0.0.1 CPUs=6 RealMemory=1000 State=UNKNOWN",
        "PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP",
    };
    {
      std::ofstream out(Conf());
      for (const std::string& line : conf) out << line << '\n';
    }
    daemons_.push_back(
        Spawn({FindProgram("slurmctld"), "-D", "-f", Conf().string()}, Env(), root / "log" / "slurmctld.out"));
    daemons_.push_back(Spawn({FindProgram("slurmd"), "-D", "-N", "localhost", "-f", Conf().string()}, Env(),
                             root / "log" / "slurmd.out"));
    if (!Until([&] { return Client({"sinfo", "-h", "-N", "-o", "%t"}).said == "idle\n"; }, 30s))
      return "the node did not come up idle\n" + Logs();
    return "";
  }

  // A client command (sbatch, squeue, ...) against this cluster, with `env` added.
  Outcome Client(std::vector<std::string> argv, const std::vector<std::string>& env = {}) const {
    argv[0] = FindProgram(argv[0]);
    std::vector<std::string> e = Env();
    e.insert(e.end(), env.begin(), env.end());
    const fs::path log = dir_.path() / "log" / "client.out";
    fs::remove(log);
    const pid_t pid = Spawn(argv, e, log);
    int status = 0;
    Outcome o;
    if (!WaitFor(pid, Clock::now() + 60s, &status)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.said = ReadFile(log);
    return o;
  }

  // The job's folder: its logs and shard files land here.
  fs::path Jobs() const { return dir_.path() / "jobs"; }

  std::string Logs() const {
    std::string all;
    for (const char* f : {"munged.out", "munged.log", "slurmctld.out", "slurmd.out"})
      all += std::string("--- ") + f + "\n" + ReadFile(dir_.path() / "log" / f);
    return all;
  }

 private:
  fs::path Conf() const { return dir_.path() / "slurm.conf"; }

  // The daemons run as whoever runs the test, root or not.
  static std::string User() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw ? pw->pw_name : std::to_string(::getuid());
  }

  // This process's environment without a scheduler's or a developer's settings of its own (a test
  // run inside a job must still talk to this cluster only), pointed at this cluster.
  std::vector<std::string> Env() const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "SLURM_", 6) != 0 && std::strncmp(*e, "RINGSIDE_", 9) != 0) env.emplace_back(*e);
    env.push_back("SLURM_CONF=" + Conf().string());
    return env;
  }

  template <class Pred>
  static bool Until(Pred done, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }

  ringside::testing::TempDir dir_;
  std::vector<pid_t> daemons_;  // in start order: munged, slurmctld, slurmd
};

class SimulateArrayJob : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { cluster_.reset(); }

  void SetUp() override {
    if (!LocalCluster::Installed())
      GTEST_SKIP() << "Slurm or munge is not installed (scripts/setup.sh installs slurm-wlm and munge)";
    if (!cluster_) {
      cluster_ = std::make_unique<LocalCluster>();
      const std::string error = cluster_->Start();
      if (!error.empty()) {
        cluster_.reset();
        FAIL() << error;
      }
    }
  }

  // Submits the job file with `sbatchArgs` and `env`; waits for every task to leave the queue.
  // Each task's "JobState=... ExitCode=..." as the controller reports it, one line per task.
  static std::vector<std::string> RunJob(const std::vector<std::string>& sbatchArgs,
                                         const std::vector<std::string>& env) {
    std::vector<std::string> argv = {"sbatch", "--parsable", "--chdir=" + cluster_->Jobs().string()};
    argv.insert(argv.end(), sbatchArgs.begin(), sbatchArgs.end());
    argv.push_back(RINGSIDE_SOURCE_DIR "/scripts/simulate-array.sbatch");
    const Outcome submitted = cluster_->Client(argv, env);
    if (submitted.status != 0) {
      ADD_FAILURE() << "sbatch: " << submitted.said;
      return {};
    }
    const std::string id = submitted.said.substr(0, submitted.said.find_first_of(";\n"));
    const auto until = Clock::now() + 60s;
    for (;;) {
      const Outcome queue = cluster_->Client({"squeue", "-h", "-j", id, "-o", "%i %T"});
      if (queue.status == 0 && queue.said.empty()) break;
      if (Clock::now() > until) {
        ADD_FAILURE() << "job " << id << " still queued after 60 s:\n" << queue.said << cluster_->Logs();
        return {};
      }
      std::this_thread::sleep_for(200ms);
    }
    std::vector<std::string> tasks;
    std::stringstream in(cluster_->Client({"scontrol", "-o", "show", "job", id}).said);
    for (std::string line; std::getline(in, line);) {
      const auto field = [&](const std::string& name) {
        const auto at = line.find(" " + name + "=");
        return at == std::string::npos ? std::string() : line.substr(at + 1, line.find(' ', at + 1) - at - 1);
      };
      tasks.push_back(field("ArrayTaskId") + " " + field("JobState") + " " + field("ExitCode"));
    }
    std::sort(tasks.begin(), tasks.end());
    return tasks;
  }

  static std::unique_ptr<LocalCluster> cluster_;
};

std::unique_ptr<LocalCluster> SimulateArrayJob::cluster_;

const std::string kSettings = RINGSIDE_SOURCE_DIR "/config/ringside.toml";

TEST_F(SimulateArrayJob, ThreeShardsMergeIntoTheUnshardedRunByteForByte) {
  const fs::path shards = cluster_->Jobs() / "shards";
  // The job file's own seed and chaos; the program and settings by full path, as the job runs in
  // the scratch folder.
  const std::vector<std::string> tasks =
      RunJob({"--array=1-3", "--cpus-per-task=2"}, {"RINGSIDE_BIN=" RINGSIDE_BINARY, "RINGSIDE_SETTINGS=" + kSettings,
                                                    "RINGSIDE_SESSIONS=30", "RINGSIDE_OUT=" + shards.string()});
  ASSERT_EQ(tasks, (std::vector<std::string>{"ArrayTaskId=1 JobState=COMPLETED ExitCode=0:0",
                                             "ArrayTaskId=2 JobState=COMPLETED ExitCode=0:0",
                                             "ArrayTaskId=3 JobState=COMPLETED ExitCode=0:0"}))
      << "task 1 said: " << ReadFile(cluster_->Jobs() / "sim-1.log");
  // Each task played its slice on the CPUs it was given, into the log the job file names.
  const std::string log = ReadFile(cluster_->Jobs() / "sim-2.log");
  EXPECT_NE(log.find("10 sessions in "), std::string::npos) << log;
  EXPECT_NE(log.find(" on 2 jobs"), std::string::npos) << log;

  const fs::path all = cluster_->Jobs() / "all.json", one = cluster_->Jobs() / "one.json";
  using ringside::test_support::RunRingside;
  ringside::test_support::ProgramLaunch merge, unsharded;
  merge.args = {"simulate",
                "merge",
                (shards / "shard-3.json").string(),
                (shards / "shard-1.json").string(),
                (shards / "shard-2.json").string(),
                "--json",
                all.string()};
  const auto merged = RunRingside(merge);
  ASSERT_EQ(merged.status, 0) << merged.err;
  unsharded.args = {"simulate", "--settings", kSettings, "--sessions", "30",     "--jobs",
                    "2",        "--seed",     "42",      "--chaos",    "--json", one.string()};
  const auto whole = RunRingside(unsharded);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string wholeJson = ReadFile(one);
  ASSERT_FALSE(wholeJson.empty());
  const std::string mergedJson = ReadFile(all);
  if (mergedJson != wholeJson) {
    const auto at = static_cast<std::size_t>(
        std::mismatch(mergedJson.begin(), mergedJson.end(), wholeJson.begin(), wholeJson.end()).first -
        mergedJson.begin());
    const std::size_t from = at < 80 ? 0 : at - 80;
    ADD_FAILURE() << "the merged shards differ from the unsharded run at byte " << at << "\nmerged:    ..."
                  << mergedJson.substr(from, 160) << "\nunsharded: ..." << wholeJson.substr(from, 160);
  }
}

// An array that is not 1-N would play some slices twice and others never: each task refuses it
// before a session is played.
TEST_F(SimulateArrayJob, AnArrayThatIsNotOneToNIsRefusedByEveryTask) {
  const fs::path out = cluster_->Jobs() / "gapped";
  const std::vector<std::string> tasks = RunJob({"--array=0-1", "--cpus-per-task=1", "--output=gapped-%a.log"},
                                                {"RINGSIDE_BIN=" RINGSIDE_BINARY, "RINGSIDE_SETTINGS=" + kSettings,
                                                 "RINGSIDE_SESSIONS=4", "RINGSIDE_OUT=" + out.string()});
  EXPECT_EQ(tasks, (std::vector<std::string>{"ArrayTaskId=0 JobState=FAILED ExitCode=2:0",
                                             "ArrayTaskId=1 JobState=FAILED ExitCode=2:0"}));
  EXPECT_NE(ReadFile(cluster_->Jobs() / "gapped-0.log").find("submit it with --array=1-N"), std::string::npos)
      << ReadFile(cluster_->Jobs() / "gapped-0.log");
  EXPECT_FALSE(fs::exists(out)) << "no shard file may be written";
}

// The README quotes the job file and the Indexed Job: they must be what scripts/ holds.
TEST(SimulateArrayJobReadme, QuotesTheJobFilesAsTheyAre) {
  const std::string readme = ReadFile(RINGSIDE_SOURCE_DIR "/README.md");
  const std::string job = ReadFile(RINGSIDE_SOURCE_DIR "/scripts/simulate-array.sbatch");
  const std::string body = job.substr(job.find("#SBATCH --job-name"));
  EXPECT_NE(readme.find("```sh\n#!/bin/bash\n" + body + "```"), std::string::npos) << body;
  const std::string yaml = ReadFile(RINGSIDE_SOURCE_DIR "/scripts/simulate-indexed-job.yaml");
  const std::string manifest = yaml.substr(yaml.find("apiVersion:"));
  EXPECT_NE(readme.find("```yaml\n" + manifest + "```"), std::string::npos) << manifest;
}

}  // namespace
