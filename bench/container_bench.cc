// Writing and then reading one 64 MB inner file of a dfmNormal container, in 4 KB and in
// 1 MB steps, encrypted and not, beside the same bytes as a plain file (the limit) and as
// one SQLite blob written and read incrementally. Writes run twice: "durable" includes the
// flush to the disk that closing the container does (the plain file is synced, SQLite
// commits with synchronous=FULL); otherwise the flush is left out of the time (SQLite runs
// with synchronous=OFF) and the figures show the work above the page cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "edb/container/cipher.h"
#include "edb/container/page_header.h"
#include "edb/container/single_file_system.h"
#include "platform/scratch_folder.h"

namespace hintarium::bench {

using edb::fmCreate;
using edb::fmOpenRead;
using edb::fmShareDenyNone;
using edb::kNormalPageSize;
using edb::kNormalPagesPerExtent;
using edb::kPageHeaderSize;
using edb::TCipher_Rijndael;
using edb::TESingleFileSystem;

namespace {

constexpr int64_t kFileSize = int64_t{64} << 20;
constexpr uint16_t kReadOnly = fmOpenRead | fmShareDenyNone;
const char kPassword[] = "bench-password";
const char kInnerName[] = "payload.dat";

// The benchmark's files, in a folder removed at exit.
ScratchFolder& Dir() {
  static ScratchFolder dir;
  return dir;
}

// The same 64 MB of pseudo-random bytes every run.
const std::vector<char>& Payload() {
  static const std::vector<char> bytes = [] {
    std::vector<char> b(static_cast<size_t>(kFileSize));
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < b.size(); i += 8) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      std::memcpy(&b[i], &x, 8);
    }
    return b;
  }();
  return bytes;
}

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// Drops a file that was just written from the page cache and reads it once, so that a read
// benchmark finds it as the system's read-ahead leaves it after a first read, whatever the
// steps it was written in (small writes leave small cache pages behind, which copy out
// slower and would measure how the file was made rather than how it is read).
void Settle(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  Require(fd >= 0, "settle: open");
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  std::vector<char> chunk(size_t{1} << 20);
  while (::read(fd, chunk.data(), chunk.size()) > 0) {
  }
  ::close(fd);
}

// Makes the payload before the first timed iteration.
void Prepare() { benchmark::DoNotOptimize(Payload().data()); }

void Finish(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * kFileSize); }

// --- container ---

std::unique_ptr<TESingleFileSystem> NewContainer(const std::string& path, bool encrypted) {
  return std::make_unique<TESingleFileSystem>(path, -1, kNormalPagesPerExtent, kNormalPageSize, "",
                                              "", encrypted ? kPassword : "", false, fmCreate);
}

void WriteContainer(const std::string& path, bool encrypted, int32_t step, benchmark::State* state,
                    bool durable) {
  auto sfs = NewContainer(path, encrypted);
  int32_t h = sfs->FileOpen(kInnerName, fmCreate);
  Require(h >= 0, "container: create the inner file");
  const char* data = Payload().data();
  for (int64_t at = 0; at < kFileSize; at += step) {
    Require(sfs->FileWrite(h, data + at, step) == step, "container: write");
  }
  sfs->FileClose(h);
  if (state && !durable) state->PauseTiming();
  sfs.reset();  // flushes to the disk
  if (state && !durable) state->ResumeTiming();
}

std::string ContainerFor(bool encrypted) {
  static std::string made[2];
  std::string& path = made[encrypted];
  if (path.empty()) {
    path = Dir() / (encrypted ? "read-encrypted.edb" : "read-plain.edb");
    WriteContainer(path, encrypted, 1 << 20, nullptr, true);
    Settle(path);
  }
  return path;
}

void BM_ContainerWrite(benchmark::State& state) {
  Prepare();
  int32_t step = int32_t(state.range(0));
  bool encrypted = state.range(1) != 0, durable = state.range(2) != 0;
  std::string path = (Dir() / "write.edb");
  for (auto _ : state) WriteContainer(path, encrypted, step, &state, durable);
  Finish(state);
}

void BM_ContainerRead(benchmark::State& state) {
  Prepare();
  int32_t step = int32_t(state.range(0));
  bool encrypted = state.range(1) != 0;
  std::string path = ContainerFor(encrypted);
  std::vector<char> buffer(static_cast<size_t>(step));
  for (auto _ : state) {
    TESingleFileSystem sfs(path, -1, 0, 0, "", "", encrypted ? kPassword : "", false, kReadOnly);
    int32_t h = sfs.FileOpen(kInnerName, kReadOnly);
    Require(h >= 0, "container: open the inner file");
    for (int64_t at = 0; at < kFileSize; at += step) {
      Require(sfs.FileRead(h, buffer.data(), step) == step, "container: read");
    }
    sfs.FileClose(h);
  }
  Require(std::memcmp(buffer.data(), Payload().data() + kFileSize - step, size_t(step)) == 0,
          "container: bytes read back differ");
  Finish(state);
}

// --- plain file ---

void WritePlain(const std::string& path, int32_t step, benchmark::State* state, bool durable) {
  int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  Require(fd >= 0, "plain: create");
  const char* data = Payload().data();
  for (int64_t at = 0; at < kFileSize; at += step) {
    Require(::write(fd, data + at, size_t(step)) == step, "plain: write");
  }
  if (state && !durable) state->PauseTiming();
  fsync(fd);
  ::close(fd);
  if (state && !durable) state->ResumeTiming();
}

void BM_PlainWrite(benchmark::State& state) {
  Prepare();
  int32_t step = int32_t(state.range(0));
  bool durable = state.range(1) != 0;
  std::string path = (Dir() / "write.bin");
  for (auto _ : state) WritePlain(path, step, &state, durable);
  Finish(state);
}

void BM_PlainRead(benchmark::State& state) {
  Prepare();
  int32_t step = int32_t(state.range(0));
  static const std::string path = [] {
    std::string p = (Dir() / "read.bin");
    WritePlain(p, 1 << 20, nullptr, true);
    Settle(p);
    return p;
  }();
  std::vector<char> buffer(static_cast<size_t>(step));
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Require(fd >= 0, "plain: open");
    for (int64_t at = 0; at < kFileSize; at += step) {
      Require(::read(fd, buffer.data(), size_t(step)) == step, "plain: read");
    }
    ::close(fd);
  }
  Require(std::memcmp(buffer.data(), Payload().data() + kFileSize - step, size_t(step)) == 0,
          "plain: bytes read back differ");
  Finish(state);
}

// The limit of an encrypted container's read: the plain file's read and the cipher's decrypt
// of every page's payload, in one pass.
void BM_PlainReadDecrypt(benchmark::State& state) {
  Prepare();
  int32_t step = int32_t(state.range(0));
  const std::string path = (Dir() / "read-decrypt.bin");
  WritePlain(path, 1 << 20, nullptr, true);
  Settle(path);
  TCipher_Rijndael cipher;
  cipher.InitKey(kPassword);
  const size_t payload = size_t(kNormalPageSize - kPageHeaderSize);
  std::vector<uint8_t> buffer(static_cast<size_t>(step));
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Require(fd >= 0, "plain: open");
    for (int64_t at = 0; at < kFileSize; at += step) {
      Require(::read(fd, buffer.data(), size_t(step)) == step, "plain: read");
      for (size_t p = 0; p < buffer.size(); p += payload) {
        cipher.DecodeBuffer(buffer.data() + p, buffer.data() + p,
                            std::min(payload, buffer.size() - p));
      }
    }
    ::close(fd);
  }
  Finish(state);
}

// --- SQLite blob ---

struct Sqlite {
  explicit Sqlite(const std::string& path) {
    Require(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite: open");
  }
  ~Sqlite() { sqlite3_close(db); }
  void Exec(const std::string& sql) {
    Require(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK,
            sqlite3_errmsg(db));
  }
  sqlite3* db = nullptr;
};

void WriteSqlite(const std::string& path, int32_t step, bool durable) {
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-journal");
  Sqlite s(path);
  s.Exec(durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
  s.Exec("CREATE TABLE blobs(id INTEGER PRIMARY KEY, data BLOB)");
  s.Exec("BEGIN");
  s.Exec("INSERT INTO blobs(id, data) VALUES(1, zeroblob(" + std::to_string(kFileSize) + "))");
  sqlite3_blob* blob = nullptr;
  Require(sqlite3_blob_open(s.db, "main", "blobs", "data", 1, 1, &blob) == SQLITE_OK,
          "sqlite: blob open");
  const char* data = Payload().data();
  for (int64_t at = 0; at < kFileSize; at += step) {
    Require(sqlite3_blob_write(blob, data + at, step, int(at)) == SQLITE_OK, "sqlite: blob write");
  }
  sqlite3_blob_close(blob);
  s.Exec("COMMIT");
}

void BM_SqliteWrite(benchmark::State& state) {
  Prepare();
  int32_t step = int32_t(state.range(0));
  bool durable = state.range(1) != 0;
  std::string path = (Dir() / "write.sqlite");
  for (auto _ : state) WriteSqlite(path, step, durable);
  Finish(state);
}

void BM_SqliteRead(benchmark::State& state) {
  Prepare();
  int32_t step = int32_t(state.range(0));
  static const std::string path = [] {
    std::string p = (Dir() / "read.sqlite");
    WriteSqlite(p, 1 << 20, true);
    return p;
  }();
  std::vector<char> buffer(static_cast<size_t>(step));
  for (auto _ : state) {
    Sqlite s(path);
    sqlite3_blob* blob = nullptr;
    Require(sqlite3_blob_open(s.db, "main", "blobs", "data", 1, 0, &blob) == SQLITE_OK,
            "sqlite: blob open");
    for (int64_t at = 0; at < kFileSize; at += step) {
      Require(sqlite3_blob_read(blob, buffer.data(), step, int(at)) == SQLITE_OK,
              "sqlite: blob read");
    }
    sqlite3_blob_close(blob);
  }
  Require(std::memcmp(buffer.data(), Payload().data() + kFileSize - step, size_t(step)) == 0,
          "sqlite: bytes read back differ");
  Finish(state);
}

const std::vector<int64_t> kSteps = {4 << 10, 1 << 20};

BENCHMARK(BM_PlainWrite)
    ->ArgNames({"step", "durable"})
    ->ArgsProduct({kSteps, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ContainerWrite)
    ->ArgNames({"step", "encrypted", "durable"})
    ->ArgsProduct({kSteps, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SqliteWrite)
    ->ArgNames({"step", "durable"})
    ->ArgsProduct({kSteps, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlainRead)
    ->ArgNames({"step"})
    ->ArgsProduct({kSteps})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlainReadDecrypt)
    ->ArgNames({"step"})
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ContainerRead)
    ->ArgNames({"step", "encrypted"})
    ->ArgsProduct({kSteps, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SqliteRead)
    ->ArgNames({"step"})
    ->ArgsProduct({kSteps})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace hintarium::bench
