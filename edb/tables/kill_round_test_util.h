#pragma once

// Rounds of the crash tests: a writer in a child process, killed by SIGKILL at a seeded moment.
//
// The writer reports each operation it finishes on a pipe; the parent kills it after a seeded
// number of reports, never before the writer has done the operations that surely reached its
// files. The writer runs on while the parent reads the report and kills, so the kill lands in
// one of the next few operations, often in the middle of a write; a writer that gets further
// waits for its kill. Every failure names the seed and the round: a run with
// HINTARIUM_CRASH_SEED set to that seed replays the same writers and kill counts, round by
// round.

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace hintarium::edb {
namespace table_test {

// The seed of a test's rounds: HINTARIUM_CRASH_SEED when set, else a fresh one. It is printed
// at once too, so that a test that dies without a gtest failure still names it.
class CrashSeed {
 public:
  CrashSeed() {
    const char* text = std::getenv("HINTARIUM_CRASH_SEED");
    if (text != nullptr && *text != '\0') {
      const char* end = text + std::strlen(text);
      if (std::from_chars(text, end, value_).ptr != end) {
        ADD_FAILURE() << "HINTARIUM_CRASH_SEED is not a whole number: " << text;
      }
    } else {
      std::random_device device;
      value_ = uint64_t{device()} << 32 | device();
    }
    std::fprintf(stderr, "crash rounds seeded with HINTARIUM_CRASH_SEED=%llu\n",
                 static_cast<unsigned long long>(value_));
  }

  // The generator of one round: the same seed and round give the same writer and kill.
  std::mt19937 Round(int round) const {
    std::seed_seq sequence{static_cast<uint32_t>(value_), static_cast<uint32_t>(value_ >> 32),
                           static_cast<uint32_t>(round)};
    return std::mt19937(sequence);
  }
  // For a failure message: how to run these rounds again.
  std::string Rerun() const { return "HINTARIUM_CRASH_SEED=" + std::to_string(value_); }

 private:
  uint64_t value_ = 0;
};

// The writer's end of the pipe.
class WriterProgress {
 public:
  WriterProgress(int fd, int64_t wait_after) : fd_(fd), wait_after_(wait_after) {}
  // Called after each finished operation.
  void Done() {
    const char done = 1;
    while (write(fd_, &done, 1) != 1) {
      if (errno != EINTR) _exit(1);  // the parent is gone
    }
    // A writer the parent is slow to kill waits for its end here rather than run far past
    // its kill count.
    if (++done_ >= wait_after_) {
      for (;;) pause();
    }
  }

 private:
  int fd_;
  int64_t wait_after_;
  int64_t done_ = 0;
};

// One round: which writer runs and after how many of its operations it is killed.
class KillRound {
 public:
  // How many operations a writer may finish past its kill count.
  static constexpr int64_t kLead = 3;

  // Kills after `written` operations (enough for the writer's changes to have reached its
  // files) plus a seeded number from 0 to `spread` - 1.
  KillRound(const CrashSeed& seed, int round, int written, int spread)
      : round_(round), rerun_(seed.Rerun()) {
    std::mt19937 random = seed.Round(round);
    writer_seed_ = static_cast<unsigned>(random());
    kill_after_ = written + static_cast<int64_t>(random() % static_cast<unsigned>(spread));
  }

  // The seed of the writer's own choices.
  unsigned writer_seed() const { return writer_seed_; }

  // Forks `writer`, which calls Done() after each operation and never returns; kills it after
  // the seeded report and reaps it. Fails when the writer ends before it is killed.
  testing::AssertionResult Run(const std::function<void(WriterProgress&)>& writer) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return testing::AssertionFailure() << "no pipe";
    const pid_t child = fork();
    if (child < 0) return testing::AssertionFailure() << "no fork";
    if (child == 0) {
      close(pipe_ends[0]);
      WriterProgress progress(pipe_ends[1], kill_after_ + kLead);
      try {
        writer(progress);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "the writer failed: %s\n", e.what());
      }
      _exit(3);
    }
    close(pipe_ends[1]);
    finished_ = 0;
    char reports[512];
    while (finished_ < kill_after_) {
      const size_t wanted = static_cast<size_t>(
          std::min<int64_t>(static_cast<int64_t>(sizeof reports), kill_after_ - finished_));
      const ssize_t n = read(pipe_ends[0], reports, wanted);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      finished_ += n;
    }
    kill(child, SIGKILL);
    // The reports still in the pipe tell how far the writer got before it died.
    for (ssize_t n; (n = read(pipe_ends[0], reports, sizeof reports)) != 0;) {
      if (n > 0)
        finished_ += n;
      else if (errno != EINTR)
        break;
    }
    close(pipe_ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && finished_ >= kill_after_) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "the writer ended by itself (status " << status << "): " << Trace();
  }

  // Runs the checks of what the killed writer left, with the round named in their failures;
  // fails when they raise an exception or fail fatally.
  testing::AssertionResult Check(const std::function<void()>& checks) const {
    {
      SCOPED_TRACE(Trace());
      try {
        checks();
      } catch (const std::exception& e) {
        return testing::AssertionFailure()
               << "the checks raised \"" << e.what() << "\" in " << Trace();
      }
    }
    if (testing::Test::HasFatalFailure()) {
      return testing::AssertionFailure() << "the checks stopped in " << Trace();
    }
    return testing::AssertionSuccess();
  }

  // Names the round for a failure message.
  std::string Trace() const {
    return "round " + std::to_string(round_) + " of " + rerun_ + ": the kill was due after " +
           std::to_string(kill_after_) + " operations, the writer finished " +
           std::to_string(finished_);
  }

 private:
  int round_;
  std::string rerun_;
  unsigned writer_seed_ = 0;
  int64_t kill_after_ = 0;
  int64_t finished_ = 0;
};

}  // namespace table_test
}  // namespace hintarium::edb
