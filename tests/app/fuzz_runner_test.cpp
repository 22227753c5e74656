// scripts/fuzz.sh, the way CI runs it, over stand-in targets: a target that breaks fails the run
// and keeps what broke it, a clean one passes, a target with no seeds still runs, and no target
// writes into the seed folders it was given.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_runtime.h"

namespace {

namespace fs = std::filesystem;

// A stand-in for a libFuzzer binary: takes the same arguments, adds an input to its corpus (the
// last argument) and, when `broken`, writes a crash input where -artifact_prefix says.
void Target(const fs::path& file, bool broken) {
  std::ofstream(file)
      << "#!/bin/sh\n"
         "for a; do case $a in -artifact_prefix=*) prefix=${a#-artifact_prefix=};; esac; corpus=$a; done\n"
         "echo found > \"$corpus/new-input\"\n"
      << (broken ? "echo boo > \"${prefix}crash-1\"\n"
                   "echo '==7==ERROR: AddressSanitizer: heap-buffer-overflow'\n"
                   "exit 1\n"
                 : "echo 'stat::number_of_executed_units: 42'\n");
  fs::permissions(file, fs::perms::owner_all);
}

struct Outcome {
  int status;
  std::string said;
};

Outcome RunFuzzScript(const fs::path& bin, const fs::path& seeds, const fs::path& keep) {
  const fs::path log = keep.parent_path() / "log";
  const std::string command = "RINGSIDE_FUZZ_BIN='" + bin.string() + "' RINGSIDE_FUZZ_CORPUS='" + seeds.string() +
                              "' RINGSIDE_FUZZ_KEEP='" + keep.string() +
                              "' '" RINGSIDE_SOURCE_DIR "/scripts/fuzz.sh' 1 >'" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(std::istreambuf_iterator<char>(in), {})};
}

TEST(FuzzScript, ABrokenTargetFailsTheRunAndKeepsItsInput) {
  ringside::testing::TempDir dir;
  const fs::path bin = dir.path() / "bin", seeds = dir.path() / "seeds", keep = dir.path() / "keep";
  fs::create_directories(bin);
  fs::create_directories(seeds / "good");
  fs::create_directories(seeds / "bad");
  std::ofstream(seeds / "good" / "seed") << "x";
  Target(bin / "good_fuzz", false);
  Target(bin / "unseeded_fuzz", false);

  Outcome clean = RunFuzzScript(bin, seeds, keep);
  EXPECT_EQ(clean.status, 0) << clean.said;
  EXPECT_NE(clean.said.find("fuzz: good: clean, 42 inputs in 1 s"), std::string::npos) << clean.said;
  EXPECT_NE(clean.said.find("fuzz: unseeded: clean"), std::string::npos) << clean.said;

  Target(bin / "bad_fuzz", true);
  Outcome broken = RunFuzzScript(bin, seeds, keep);
  EXPECT_EQ(broken.status, 1) << broken.said;
  EXPECT_NE(broken.said.find("fuzz: bad: FAILED"), std::string::npos) << broken.said;
  EXPECT_NE(broken.said.find("AddressSanitizer: heap-buffer-overflow"), std::string::npos) << broken.said;
  EXPECT_TRUE(fs::exists(keep / "bad" / "crash-1"));
  EXPECT_NE(broken.said.find("fuzz: good: clean"), std::string::npos) << "the others still ran";

  for (const char* name : {"good", "bad"})
    EXPECT_FALSE(fs::exists(seeds / name / "new-input")) << name << ": the run wrote into its seeds";
  EXPECT_FALSE(fs::exists(seeds / "unseeded"));
}

}  // namespace
