// The kill test of the update: fresh demo bases (`hintarium-tool demo`), `hintarium-tool update`
// killed with SIGKILL at a seeded random moment (--mode time) or right before its N-th write
// (--mode write, through the preload library kill_at_write), then `hintarium-tool update
// --recover-only` handles what the kill left. Afterwards every base must equal either the base
// before the update or the base after an uninterrupted update (table dumps compared), pass
// `mti check` / `edb check`, hold nothing of the swap (journal, working copy), and each backup
// must be byte-identical to the base before. Not part of the timed tests; .ci/run runs 5 rounds.
//
// --mode swap kills at one of the last 60 writes only, where the last base is swapped in.
//
//   kill_test [--mode time|write|swap] [--rounds N] [--seed S] [--tool PATH] [--shim PATH] [--keep]

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/text_codec.h"
#include "mti/mini_table.h"
#include "mti/table_check.h"
#include "platform/settings.h"
#include "tools/edb_commands.h"
#include "update/backup_pruning.h"
#include "update/base_swap.h"
#include "update/edb_base_check.h"
#include "update/working_copy.h"

// The process environment, which Spawn copies into each child before appending the extra variables
// it is given.
extern char** environ;

namespace fs = std::filesystem;
using namespace hintarium;
using hintarium::mti::CheckTable;
using hintarium::mti::TMiniTable;

namespace {

using Files = std::map<std::string, std::string>;  // name -> bytes

// Defaults when no flag is given; main replaces the empty tool and shim with paths next to this
// binary and draws the seed from std::random_device.
struct Options {
  std::string mode = "write";
  long rounds = 10;
  unsigned long seed = 0;
  std::string tool;
  std::string shim;
  bool keep = false;
};

// One base as the test compares it: its table dumps and its own files.
struct BaseState {
  // Keys are the lowercased .mti file names and the four edb table names, so a base is compared
  // table by table regardless of file-name case.
  std::map<std::string, std::string> dumps;  // table -> dump
  Files files;                               // the base's files in its folder (no folders)
};
using Snapshot = std::map<std::string, BaseState>;  // base folder name -> state

// The three base folders under bases/; CaptureAll and every round's checks walk exactly these.
const char* kBases[] = {"2001", "2002v2", "2004"};

// A file that cannot be opened yields an empty string, which is how a missing write-count file
// turns into 0 writes in main.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Only regular files directly in the folder are taken, so backup folders and the working copy
// never enter a Files map, and comparing two maps compares names and bytes together.
Files FilesIn(const fs::path& folder) {
  Files files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = Bytes(entry.path());
  }
  return files;
}

// Opened read-only so that dumping cannot change the base being judged; each record becomes one
// line of field texts, each followed by \x1f, with NULL written as <null>.
std::string DumpMti(const std::string& path) {
  TMiniTable table;
  table.SetTableName(path);
  table.SetReadOnly(true);
  table.Open();
  std::string dump;
  for (table.First(); !table.Eof(); table.Next()) {
    for (int i = 0; i < table.FieldCount(); ++i) {
      Field& field = table.FieldAt(i);
      dump += field.IsNull() ? std::string("<null>") : field.AsString();
      dump += '\x1f';
    }
    dump += '\n';
  }
  table.Close();
  return dump;
}

// A table that throws while being read is stored as an error text instead of aborting the run, so
// that base simply compares unequal to both reference states.
BaseState Capture(const fs::path& folder, const std::string& password) {
  BaseState state;
  state.files = FilesIn(folder);
  for (const auto& [name, bytes] : state.files) {
    std::string lower = name;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.size() > 4 && lower.substr(lower.size() - 4) == ".mti") {
      try {
        state.dumps[lower] = DumpMti((folder / name).string());
      } catch (const std::exception& e) {
        state.dumps[lower] = std::string("<cannot be read: ") + e.what() + ">";
      }
    }
    if (lower == "hintarium.edb") {
      // These four edb tables are dumped; a change elsewhere in the edb file does not show up in
      // the dumps.
      for (const char* table : {"cheat", "walk", "konsole", "update"}) {
        std::ostringstream out;
        try {
          tool::DumpEdbTable((folder / name).string(), table, password, "", false, out);
          state.dumps[table] = out.str();
        } catch (const std::exception& e) {
          state.dumps[table] = std::string("<cannot be read: ") + e.what() + ">";
        }
      }
    }
  }
  return state;
}

Snapshot CaptureAll(const fs::path& bases, const std::string& password) {
  Snapshot snapshot;
  for (const char* base : kBases) snapshot[base] = Capture(bases / base, password);
  return snapshot;
}

// Runs a program with extra environment variables and waits; with `kill_after_us` >= 0 it is
// killed with SIGKILL after that many microseconds. Returns the exit status (128 + signal for
// a signal), and the microseconds it ran.
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
          long kill_after_us, long* elapsed_us = nullptr, const std::string& output = "") {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  for (const std::string& e : extra_env) env.push_back(e);
  std::vector<char*> args, envp;
  // The strings stay alive until execve in the child has copied them; the const_cast only suits
  // execve's char* signature.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // Both stdout and stderr of the child go to the given file, truncated first, or to /dev/null
    // when none is given.
    int out =
        open(output.empty() ? "/dev/null" : output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    // execve does no PATH search, so args[0] must be a path; if it fails the child exits with 127.
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // The kill comes before waitpid, so even if the child has already ended the pid still names the
  // unreaped child and cannot hit another process.
  if (kill_after_us >= 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(kill_after_us));
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (elapsed_us != nullptr) {
    *elapsed_us = long(std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count());
  }
  // A child killed by SIGKILL (9) yields 137, the value main counts as a kill.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Every round starts from an exact copy of the bases as the demo wrote them.
void Reset(const fs::path& bases, const fs::path& pristine) {
  fs::remove_all(bases);
  fs::copy(pristine, bases, fs::copy_options::recursive);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Records of `reference` missing in `current`, and records of `current` more often there than in
// `reference`.
void CountRecords(const std::string& current, const std::string& reference, long* lost,
                  long* doubled) {
  // Reference lines count up and current lines count down: with reference A A B and current A C, A
  // ends at 1 (one lost), B at 1 (lost), C at -1 (doubled), so doubled also counts records absent
  // from the reference.
  std::map<std::string, long> counts;
  for (const std::string& line : Lines(reference)) ++counts[line];
  for (const std::string& line : Lines(current)) --counts[line];
  for (const auto& [line, n] : counts) {
    if (n > 0) *lost += n;
    if (n < 0) *doubled += -n;
  }
}

// Counters summed over all rounds and printed once at the end.
struct Totals {
  long rounds = 0, bases_before = 0, bases_after = 0, neither = 0, checks_failed = 0,
       backups_differ = 0, leftovers = 0, records_lost = 0, records_doubled = 0, recover_failed = 0,
       killed = 0, completed = 0, rolled_back = 0, copies_removed = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // /proc/self/exe resolves the running binary, so the default tool and shim are found relative to
  // where the test was built.
  fs::path self = fs::read_symlink("/proc/self/exe");
  options.tool = (self.parent_path() / "../../tools/hintarium-tool").lexically_normal().string();
  options.shim = (self.parent_path() / "libhintarium_kill_at_write.so").string();
  // The seed is printed in the summary and the failure line so that any round can be replayed with
  // --seed.
  options.seed = std::random_device{}();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Consumes the next argument as the flag's value and exits with 2 when there is none.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--mode")
      options.mode = value();
    else if (arg == "--rounds")
      options.rounds = std::stol(value());
    else if (arg == "--seed")
      options.seed = std::stoul(value());
    else if (arg == "--tool")
      options.tool = value();
    else if (arg == "--shim")
      options.shim = value();
    else if (arg == "--keep")
      options.keep = true;
    else {
      std::cerr << "usage: kill_test [--mode time|write|swap] [--rounds N] [--seed S] [--tool "
                   "PATH] [--shim PATH] [--keep]\n";
      return 2;
    }
  }
  if (options.mode != "time" && options.mode != "write" && options.mode != "swap") {
    std::cerr << "--mode must be time, write or swap\n";
    return 2;
  }

  // mkdtemp replaces the XXXXXX in the string's own buffer, so pattern names the created folder
  // afterwards.
  std::string pattern = (fs::temp_directory_path() / "hintarium-kill-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  fs::path scratch = pattern;
  fs::path demo = scratch / "run", bases = demo / "bases", pristine = scratch / "pristine";
  // The demo runs without HINTARIUM_CONFIG; afterwards it points to the demo's ini, which
  // Settings::Load here and every later child inherit.
  unsetenv("HINTARIUM_CONFIG");
  if (Spawn({options.tool, "demo", demo.string()}, {}, -1) != 0) {
    std::cerr << "hintarium-tool demo failed\n";
    return 2;
  }
  setenv("HINTARIUM_CONFIG", (demo / "hintarium.ini").c_str(), 1);
  std::string password = Settings::Load().InstalledBasePassword();
  // Taken before any update has run; Reset copies this back each round.
  fs::copy(bases, pristine, fs::copy_options::recursive);
  Snapshot before = CaptureAll(bases, password);

  // The uninterrupted update: the state after, its time and its number of writes.
  std::string count_file = (scratch / "writes").string();
  // Holds the first run's time until the median replaces it.
  long run_us = 0;
  // Only this reference run loads the shim, with the count file set, so the total number of writes
  // is recorded for the write and swap modes.
  int code = Spawn({options.tool, "update"},
                   {"LD_PRELOAD=" + options.shim, "HINTARIUM_WRITE_COUNT_FILE=" + count_file}, -1,
                   &run_us);
  if (code != 0) {
    std::cerr << "the uninterrupted update failed with " << code << "\n";
    return 2;
  }
  // A missing or empty count file gives 0, caught by the check below.
  long writes = std::atol(Bytes(count_file).c_str());
  Snapshot after = CaptureAll(bases, password);
  // The time of an update varies with the machine's load: the kills fall within the median
  // of three runs, so that most of them hit the update while it runs.
  std::vector<long> times = {run_us};
  // Two more timings without the shim, each from fresh bases; sorted, times[1] is the median, e.g.
  // 800, 1200, 950 ms gives 950 ms.
  for (int again = 0; again < 2; ++again) {
    Reset(bases, pristine);
    long us = 0;
    Spawn({options.tool, "update"}, {}, -1, &us);
    times.push_back(us);
  }
  std::sort(times.begin(), times.end());
  run_us = times[1];
  if (writes <= 0) {
    std::cerr << "no writes were counted: is " << options.shim << " loaded?\n";
    return 2;
  }
  std::cout << "seed " << options.seed << ", mode " << options.mode
            << ": an uninterrupted update takes " << run_us / 1000 << " ms and " << writes
            << " writes\n";

  Totals totals;
  std::vector<std::string> failures;
  for (long round = 0; round < options.rounds; ++round) {
    // Each round gets its own reproducible seed: seed 5, round 2 gives 5 * 1000003 + 2 = 5000017.
    unsigned long round_seed = options.seed * 1000003ul + static_cast<unsigned long>(round);
    std::mt19937_64 random(round_seed);
    Reset(bases, pristine);
    std::string moment;
    int killed_code;
    if (options.mode == "time") {
      // Uniform over [0, run_us]; the +1 makes run_us itself reachable and avoids a modulo by zero
      // when run_us is 0.
      long delay = long(random() % uint64_t(run_us + 1));
      moment = "after " + std::to_string(delay) + " us";
      killed_code = Spawn({options.tool, "update"}, {}, delay);
    } else {
      // swap: one of the last 60 writes, where the last base is checked, synced and swapped in.
      long span = options.mode == "swap" ? std::min(writes, 60L) : writes;
      long n = writes - span + 1 + long(random() % uint64_t(span));
      moment = "at write " + std::to_string(n);
      killed_code =
          Spawn({options.tool, "update"},
                {"LD_PRELOAD=" + options.shim, "HINTARIUM_KILL_AT_WRITE=" + std::to_string(n)}, -1);
    }
    // A run that ended on its own before the delay, or never reached write n, is not counted as
    // killed.
    if (killed_code == 128 + SIGKILL) ++totals.killed;
    std::vector<std::string> problems;
    // The recovery's output is kept so its messages can be counted; the file is truncated by each
    // round's Spawn.
    std::string said = (scratch / "recovery").string();
    if (Spawn({options.tool, "update", "--recover-only"}, {}, -1, nullptr, said) != 0) {
      ++totals.recover_failed;
      problems.push_back("update --recover-only failed");
    }
    for (const std::string& line : Lines(Bytes(said))) {
      if (line.find("was completed") != std::string::npos) ++totals.completed;
      if (line.find("was rolled back") != std::string::npos) ++totals.rolled_back;
      if (line.find("working copy of an interrupted update was removed") != std::string::npos)
        ++totals.copies_removed;
    }
    for (const char* base : kBases) {
      fs::path folder = bases / base;
      BaseState now = Capture(folder, password);
      // Only the table dumps decide the state, not the file bytes; a base equal to both counts as
      // before.
      bool is_before = now.dumps == before[base].dumps, is_after = now.dumps == after[base].dumps;
      if (is_before)
        ++totals.bases_before;
      else if (is_after)
        ++totals.bases_after;
      else {
        ++totals.neither;
        // For a base in neither state, the losses and doublings are measured against both states
        // and the nearer one is added, with ties going to after; now.dumps[table] inserts an empty
        // dump for a missing table, so all its records count as lost.
        long lost_a = 0, doubled_a = 0, lost_b = 0, doubled_b = 0;
        for (const auto& [table, dump] : after[base].dumps)
          CountRecords(now.dumps[table], dump, &lost_a, &doubled_a);
        for (const auto& [table, dump] : before[base].dumps)
          CountRecords(now.dumps[table], dump, &lost_b, &doubled_b);
        bool nearer_after = lost_a + doubled_a <= lost_b + doubled_b;
        totals.records_lost += nearer_after ? lost_a : lost_b;
        totals.records_doubled += nearer_after ? doubled_a : doubled_b;
        problems.push_back(std::string(base) + " is in neither state");
      }
      // After recovery neither the swap journal nor the working folder may remain in any base.
      if (fs::exists(folder / kSwapJournalName) || fs::exists(folder / kWorkingFolderName)) {
        ++totals.leftovers;
        problems.push_back(std::string(base) + " holds a journal or a working copy");
      }
      // Every .mti and the edb file are checked structurally; only the first fault of each file is
      // reported, but each faulty file counts once.
      for (const auto& [name, bytes] : now.files) {
        std::string lower = name;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        std::vector<std::string> faults;
        if (lower.size() > 4 && lower.substr(lower.size() - 4) == ".mti")
          faults = CheckTable((folder / name).string());
        if (lower == "hintarium.edb") faults = CheckEdbBase((folder / name).string(), password);
        if (!faults.empty()) {
          ++totals.checks_failed;
          problems.push_back(std::string(base) + "/" + name + ": " + faults.front());
        }
      }
      int backups = 0;
      // Backup folders are recognized by name alone, and each one must hold exactly the files and
      // bytes of the base before the update.
      for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_directory() || !IsBackupFolderName(entry.path().filename().string()))
          continue;
        ++backups;
        if (FilesIn(entry.path()) != before[base].files) {
          ++totals.backups_differ;
          problems.push_back(std::string(base) + "/" + entry.path().filename().string() +
                             " differs from the base before");
        }
      }
      // A base left at before must have no backup and one left at after exactly one; a base in
      // neither state is not held to a count.
      if (backups != (is_after ? 1 : 0) && (is_before || is_after)) {
        ++totals.backups_differ;
        problems.push_back(std::string(base) + " has " + std::to_string(backups) + " backups");
      }
    }
    ++totals.rounds;
    if (!problems.empty()) {
      std::string text = "round " + std::to_string(round) + " (seed " +
                         std::to_string(options.seed) + ", killed " + moment + "):";
      for (const std::string& p : problems) text += "\n  " + p;
      std::cout << text << std::endl;
      failures.push_back(text);
    }
  }
  // With --keep the scratch folder stays, holding the bases as the last round left them.
  if (!options.keep) fs::remove_all(scratch);
  std::cout << "mode " << options.mode << " seed " << options.seed << ": rounds " << totals.rounds
            << ", killed " << totals.killed << " (swaps completed " << totals.completed
            << ", rolled back " << totals.rolled_back << ", working copies removed "
            << totals.copies_removed << "), bases before " << totals.bases_before << ", after "
            << totals.bases_after << ", in neither state " << totals.neither << ", checks failed "
            << totals.checks_failed << ", backups differing " << totals.backups_differ
            << ", journals or working copies left " << totals.leftovers << ", recoveries failed "
            << totals.recover_failed << ", records lost " << totals.records_lost
            << ", records doubled " << totals.records_doubled << "\n";
  // Exit 1 marks a failed round and 2 a setup error, so callers can tell them apart.
  if (!failures.empty()) {
    std::cout << "FAILED; rerun with --seed " << options.seed << " --mode " << options.mode << "\n";
    return 1;
  }
  return 0;
}
