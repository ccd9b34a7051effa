/*
 * Queues the pending writes of a table and writes them out together. Record images for .dat and
 * whole blob blocks for .bdf become entries that carry their time. FlushBuffers writes them in the
 * order they were added, inside one write batch of the .dat file. newest_ lets FindRecord return a
 * record's latest pending image. The byte total and the entry count decide NeedsFlush.
 */
#include "edb/tables/buffer_log.h"

#include <cstdint>
#include <exception>
#include <string>

#include "data/exception.h"
#include "edb/container/abstract_file.h"

namespace hintarium::edb {

TaaBufferLogArray::TaaBufferLogArray(TAbstractFile* dat, int32_t header_size, int32_t record_size,
                                     TAbstractFile* bdf, int32_t block_size)
    : dat_(dat),
      header_size_(header_size),
      record_size_(record_size),
      bdf_(bdf),
      block_size_(block_size) {}

// A later image of the same record replaces the newest_ index. The older entry stays and is
// written first, so the newer image ends on file.
void TaaBufferLogArray::AddRecord(int32_t record, const uint8_t* image, uint32_t now) {
  Entry entry{now, record, kRecordEntry, std::vector<uint8_t>(image, image + record_size_), {}};
  total_size_ += entry.buffer.size();
  // The index is taken before push_back, so it is the position of the new entry.
  newest_[record] = entries_.size();
  entries_.push_back(std::move(entry));
}

void TaaBufferLogArray::AddBlob(std::vector<uint8_t> blocks, std::vector<TBlobPart> parts,
                                uint32_t now) {
  total_size_ += blocks.size();
  // Blob entries have no record position and do not go into newest_.
  entries_.push_back(Entry{now, 0, kBlobEntry, std::move(blocks), std::move(parts)});
}

const uint8_t* TaaBufferLogArray::FindRecord(int32_t record) const {
  auto it = newest_.find(record);
  return it == newest_.end() ? nullptr : entries_[it->second].buffer.data();
}

bool TaaBufferLogArray::NeedsFlush(uint32_t now, uint64_t available_memory) const {
  if (entries_.empty()) return false;
  // For example, with 1,000,000 bytes available the log flushes at 50,001 bytes. The unsigned
  // subtraction gives the elapsed time even when the tick counter wraps.
  return total_size_ >= available_memory / 20 + 1 || entries_.size() >= 10000 ||
         now - entries_.front().time > 1000;
}

void TaaBufferLogArray::WriteBlob(const Entry& entry) {
  if (bdf_ == nullptr) {
    throw Exception("TaaBufferLogArray.FlushBuffers - the table has no blob file.");
  }
  size_t offset = 0;
  for (const TBlobPart& part : entry.parts) {
    // The product is computed in 64 bits, so a large run cannot overflow before the bounds check.
    int64_t bytes = int64_t{part.BlockCount} * block_size_;
    if (part.BlockCount < 0 || offset + static_cast<size_t>(bytes) > entry.buffer.size()) {
      throw Exception("TaaBufferLogArray.FlushBuffers - blob runs exceed the buffer.");
    }
    bdf_->SetPosition(static_cast<int32_t>(int64_t{part.FirstBlock} * block_size_));
    int32_t written = bdf_->Write(entry.buffer.data() + offset, static_cast<int32_t>(bytes));
    if (written != bytes) {
      throw Exception("TaaBufferLogArray.FlushBuffers - error writing data to blob file, xx = " +
                      std::to_string(written) + ", bc = " + std::to_string(bytes));
    }
    offset += static_cast<size_t>(bytes);
  }
}

void TaaBufferLogArray::FlushBuffers(int32_t record_count) {
  std::vector<uint8_t> run;  // images of consecutive records, written with one call
  int32_t run_start = 0;
  auto write_run = [&] {
    if (run.empty()) return;
    // For example, a header of 100 bytes, records of 50 bytes and run_start 3 give offset 250.
    int64_t offset = int64_t{header_size_} + int64_t{run_start} * record_size_;
    if (offset + static_cast<int64_t>(run.size()) > INT32_MAX) {
      throw Exception("TaaBufferLogArray.FlushBuffers - table file exceeds 2 GB.");
    }
    dat_->SetPosition(static_cast<int32_t>(offset));
    dat_->WriteBuffer(run.data(), static_cast<int32_t>(run.size()));
    run.clear();
  };
  // The entries' pages reach the container together at the end, in the order written.
  dat_->BeginWriteBatch();
  try {
    for (const Entry& entry : entries_) {
      if (entry.kind == kBlobEntry) {
        // A blob entry ends the current run of records, so writes to .dat and .bdf keep their
        // relative order.
        write_run();
        WriteBlob(entry);
        continue;
      }
      if (entry.position >= record_count) continue;  // deleted since
      // next is the record just after the run; a run starting at 5 with two images gives 7.
      int32_t next =
          run_start + static_cast<int32_t>(run.size() / static_cast<size_t>(record_size_));
      if (run.empty() || entry.position != next) {
        write_run();
        run_start = entry.position;
      }
      run.insert(run.end(), entry.buffer.begin(), entry.buffer.end());
    }
    write_run();
  } catch (...) {
    // The batch is closed even on failure. A second failure there is swallowed so the first one
    // propagates, and the log keeps its entries.
    try {
      dat_->EndWriteBatch();
    } catch (const std::exception&) {
      // The first failure is the one to report.
    }
    throw;
  }
  dat_->EndWriteBatch();
  // The log is emptied only after every write and the batch end succeeded.
  Clear();
}

void TaaBufferLogArray::Clear() {
  entries_.clear();
  newest_.clear();
  total_size_ = 0;
}

}  // namespace hintarium::edb
