/*
 * Maps one logical byte stream onto a chain of part files or memory parts, each starting with a
 * header that holds a signature, the part size and the next part's name. Locate splits a logical
 * position into a part, a data offset and a capacity, and every transfer first seeks its part to
 * PhysicalOffset, so part positions carry no state between calls. Opening walks the headers from
 * the first file, taking the part size from part 0 and any prefix before it. Creating deletes the
 * old chain, and Write or SetSize add or drop parts at the end, rewriting the previous header's
 * next name.
 */
#include "edb/container/huge_file.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "data/exception.h"
#include "data/little_endian.h"
#include "edb/container/container_error.h"
#include "edb/container/default_part_size.h"
#include "edb/container/esfs_disk_file.h"
#include "edb/container/esfs_memory_file.h"
#include "platform/file_io.h"
#include "platform/file_name_case.h"

namespace hintarium::edb {

namespace {

// These are the first eight bytes of every part header; OpenChain stops at a part without them.
constexpr char kPartSignature[] = "AAMVHFSS";
constexpr char kContainerSignature[] = "AASFSSGN";
// This is the size of the next-name field at header offset 16; names are written with at most 260
// bytes, so a zero byte stays inside the field.
constexpr int32_t kNextNameSize = 261;
constexpr int32_t kScanChunk = 65535;

// A name is taken when any entry answers to it without regard to letter case.
bool NameTaken(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return !EntriesNamedLike("", path).empty();
  return !EntriesNamedLike(path.substr(0, slash + 1), path.substr(slash + 1)).empty();
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryPrefix(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A recorded next name must stay a plain name in the first part's directory.
bool IsPlainPartName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

// The part file a header names as the next one, found without regard to letter case (a chain
// copied from Windows may have changed the case of its names); when two files answer to the name
// the chain stops there.
std::string PartPath(const std::string& directory, const std::string& next) {
  try {
    return ExistingPathIgnoringCase(directory + next);
  } catch (const Exception&) {
    return std::string();
  }
}

// strnlen bounds the name by the field, so a header with no zero byte still yields at most 261
// characters.
std::string ReadNextName(const uint8_t* header) {
  const char* name = reinterpret_cast<const char*>(header + 16);
  return std::string(name, strnlen(name, kNextNameSize));
}

}  // namespace

TESFSHugeFile::TESFSHugeFile(const std::string& file_name, int64_t part_size, bool in_memory,
                             bool exclusive, bool read_only)
    : file_name_(file_name), in_memory_(in_memory), exclusive_(exclusive), read_only_(read_only) {
  // A non-positive volume default falls back to 2147483647 bytes.
  if (part_size == -1) {
    part_size = DefaultPartSize(file_name);
    if (part_size <= 0) part_size = 2147483647;
  }
  if (part_size < kMinPartSize) {
    throw EContainerError("File part size is too small. Minimal part size is " +
                          std::to_string(kMinPartSize));
  }
  part_size_ = part_size;
  // Each part loses 280 header bytes, so a 1000-byte part holds 720 logical bytes.
  part_data_size_ = part_size - kPartHeaderSize;
}

TESFSHugeFile::~TESFSHugeFile() {
  // A destructor must not throw, so Close errors are swallowed; clearing parts_ also drops a
  // memory image that Close keeps.
  try {
    Close();
  } catch (...) {
  }
  parts_.clear();
}

// Part 0's data starts behind the prefix, hence the shift before dividing and part 0's smaller
// capacity. Example: with 720-byte data areas and prefix 0, logical 1500 gives v 1500 and k 2, so
// offset 60 in part 2, which is physical byte 340.
TESFSHugeFile::Location TESFSHugeFile::Locate(int64_t logical) const {
  int64_t v = logical + prefix_;
  int64_t k = v / part_data_size_;
  if (k == 0) return Location{0, logical, part_data_size_ - prefix_};
  return Location{static_cast<size_t>(k), v - k * part_data_size_, part_data_size_};
}

void TESFSHugeFile::SetFileIo(FileIo& io) {
  io_ = &io;
  for (auto& part : parts_) {
    if (auto* disk = dynamic_cast<TESFSDiskFile*>(part.get())) disk->SetFileIo(io);
  }
}

std::unique_ptr<TESFSDiskFile> TESFSHugeFile::NewDiskPart(const std::string& name) const {
  auto disk = std::make_unique<TESFSDiskFile>(name, exclusive_, read_only_);
  disk->SetFileIo(*io_);
  return disk;
}

std::unique_ptr<TESFSAbstractFile> TESFSHugeFile::NewPart(const std::string& name) const {
  if (in_memory_) return std::make_unique<TESFSMemoryFile>(name, exclusive_, read_only_);
  return NewDiskPart(name);
}

bool TESFSHugeFile::Open(bool create) {
  if (opened_) throw EContainerError("TESFSHugeFile.InternalOpen - File is already open.");
  // These are cleared so that LockRefused and OpenError describe only this call.
  lock_refused_ = false;
  open_error_ = 0;
  bool ok;
  if (create) {
    ok = CreateChain();
  } else if (in_memory_ && !parts_.empty()) {
    ok = true;  // the memory image outlives Close
  } else {
    // For disk chains Close empties parts_, so parts left here mean the previous open was never
    // closed.
    if (!parts_.empty()) throw EContainerError("TESFSHugeFile.InternalOpen - File was not closed.");
    ok = OpenChain();
  }
  position_ = 0;
  opened_ = ok;
  return ok;
}

void TESFSHugeFile::Close() {
  // Memory parts stay in parts_ so that a later Open(false) finds the same image.
  if (!in_memory_) {
    for (auto& part : parts_) part->Close();
    parts_.clear();
  }
  position_ = 0;
  opened_ = false;
}

void TESFSHugeFile::Flush() {
  for (auto& part : parts_) part->Flush();
}

void TESFSHugeFile::DeleteAllParts() {
  if (in_memory_) {
    parts_.clear();
    return;
  }
  std::string directory = DirectoryPrefix(file_name_);
  std::string path = file_name_;
  // Paths already visited are kept here; a header chain that loops back ends the walk.
  std::set<std::string> seen{path};
  for (bool first = true;; first = false) {
    std::unique_ptr<TESFSDiskFile> part = NewDiskPart(path);
    TESFSDiskFile& file = *part;
    // A file that won't open ends the walk; a lock refusal is kept so that CreateChain fails
    // before replacing anything.
    if (!file.Open(false)) {
      lock_refused_ = file.LockRefused();
      return;
    }
    uint8_t header[kPartHeaderSize] = {};
    file.Seek(0, first ? prefix_ : 0);
    bool is_part = file.Read(header, kPartHeaderSize) == kPartHeaderSize &&
                   std::memcmp(header, kPartSignature, 8) == 0;
    file.Close();
    if (io_->Remove(path) != 0) return;
    std::string next = is_part ? ReadNextName(header) : std::string();
    // A next name holding a slash or backslash, or equal to '.' or '..', is not followed, so
    // deletion stays in the first part's directory.
    if (!IsPlainPartName(next)) return;
    path = PartPath(directory, next);
    if (!seen.insert(path).second) return;
  }
}

bool TESFSHugeFile::CreateChain() {
  // Removing the old chain frees its part names, which AddPart would otherwise skip when numbering
  // new parts.
  DeleteAllParts();
  if (lock_refused_) return false;
  prefix_ = 0;
  size_ = 0;
  return AddPart();
}

void TESFSHugeFile::WriteHeader(size_t part, const std::string& next_name) {
  uint8_t header[kPartHeaderSize] = {};
  std::memcpy(header, kPartSignature, 8);
  StoreI64(header + 8, part_size_);
  std::memcpy(header + 16, next_name.data(), std::min<size_t>(next_name.size(), kNextNameSize - 1));
  parts_[part]->Seek(0, HeaderPosition(part));
  parts_[part]->WriteBuffer(header, kPartHeaderSize);
}

bool TESFSHugeFile::AddPart() {
  size_t k = parts_.size();
  std::string path = file_name_;
  if (k > 0) {
    // Numbering starts at the part's index and skips any name an entry answers to in any letter
    // case, so a file named BASE.EDB3 makes base.edb4 the choice and is never overwritten.
    for (size_t number = k;; ++number) {
      path = file_name_ + std::to_string(number);
      if (!NameTaken(path)) break;
    }
  }
  auto part = NewPart(path);
  if (!part->Open(true)) {
    if (auto* disk = dynamic_cast<TESFSDiskFile*>(part.get())) lock_refused_ = disk->LockRefused();
    return false;
  }
  parts_.push_back(std::move(part));
  WriteHeader(k, "");
  if (k > 0) {
    TESFSAbstractFile& previous = *parts_[k - 1];
    int64_t position = previous.GetPosition();
    // The previous header names this part by base name only, since PartPath resolves it against
    // the first part's directory; WriteHeader moves that part's position, which is then restored.
    WriteHeader(k - 1, BaseName(path));
    previous.Seek(0, position);
  }
  return true;
}

std::unique_ptr<TESFSAbstractFile> TESFSHugeFile::OpenExistingPart(const std::string& path) {
  auto disk = NewDiskPart(path);
  if (!disk->Open(false)) {
    // Only a failure on the first part is reported; a later failure just ends the chain.
    if (parts_.empty()) {
      lock_refused_ = disk->LockRefused();
      open_error_ = disk->OpenError();
    }
    return nullptr;
  }
  // In memory mode the whole file is copied into a memory part and the disk file is closed, so
  // writes never reach the disk.
  if (!in_memory_) return disk;
  auto memory = std::make_unique<TESFSMemoryFile>(path, exclusive_, read_only_);
  memory->Open(true);
  memory->CopyFrom(*disk, 0);
  disk->Close();
  return memory;
}

int64_t TESFSHugeFile::FindPrefix(TESFSAbstractFile& file) {
  int64_t size = file.GetSize();
  std::vector<uint8_t> chunk(kScanChunk);
  // The file is scanned in 65535-byte pieces for the first four signature bytes; at each hit the
  // full part signature is checked there, and the container signature 280 bytes later.
  for (int64_t base = 0; base < size; base += kScanChunk) {
    file.Seek(0, base);
    int32_t n = file.Read(chunk.data(), kScanChunk);
    for (int32_t x = 0; x + 4 <= n; ++x) {
      if (std::memcmp(chunk.data() + x, "AAMV", 4) != 0) continue;
      int64_t at = base + x;
      // A candidate needs room for a whole header plus the container signature.
      if (size - at < kPartHeaderSize + 8) continue;
      char part_sig[8], container_sig[8];
      file.Seek(0, at);
      if (file.Read(part_sig, 8) != 8) continue;
      file.Seek(0, at + kPartHeaderSize);
      if (file.Read(container_sig, 8) != 8) continue;
      if (std::memcmp(part_sig, kPartSignature, 8) == 0 &&
          std::memcmp(container_sig, kContainerSignature, 8) == 0) {
        file.Seek(0, 0);
        return at;
      }
    }
    if (n < kScanChunk) break;
  }
  file.Seek(0, 0);
  return 0;
}

bool TESFSHugeFile::OpenChain() {
  std::string directory = DirectoryPrefix(file_name_);
  std::string path = file_name_;
  std::set<std::string> seen{path};
  int64_t total = 0;
  while (true) {
    auto part = OpenExistingPart(path);
    if (!part) break;
    bool first = parts_.empty();
    int64_t file_size = part->GetSize();
    if (first) prefix_ = FindPrefix(*part);
    int64_t header_at = first ? prefix_ : 0;
    uint8_t header[kPartHeaderSize];
    // A part too short for a header, a short read or a wrong signature ends the chain; parts
    // already pushed stay.
    if (file_size - header_at < kPartHeaderSize) break;
    part->Seek(0, header_at);
    if (part->Read(header, kPartHeaderSize) != kPartHeaderSize) break;
    if (std::memcmp(header, kPartSignature, 8) != 0) break;
    if (first) {
      // A part size that can't hold a header and a page's worth of bytes, or that leaves no
      // room behind the prefix, is damage: the chain can't be mapped.
      int64_t stored = LoadI64(header + 8);
      if (stored < kMinPartSize || prefix_ >= stored - kPartHeaderSize) break;
      // The stored size overrides the constructor's, so opening with -1 reads a chain made with
      // any part size.
      part_size_ = stored;
      part_data_size_ = stored - kPartHeaderSize;
    }
    std::string next = ReadNextName(header);
    // This counts the data bytes of each part; for part 0 the count includes the prefix, which is
    // taken off at the end.
    total += file_size - kPartHeaderSize;
    parts_.push_back(std::move(part));
    // Only a full-size part can have a successor; a short part, an empty next name or a name that
    // leaves the directory marks the last part.
    if (next.empty() || file_size < part_size_ || !IsPlainPartName(next)) break;
    path = PartPath(directory, next);
    if (!seen.insert(path).second) break;
  }
  if (parts_.empty()) return false;
  // Example: a single 1305-byte part with prefix 1004 gives a total of 1025 and a size of 21.
  size_ = total - prefix_;
  return true;
}

int32_t TESFSHugeFile::Read(void* buffer, int32_t count) {
  // Reading exactly at the end returns 0; only a position past the end raises.
  if (position_ > size_) throw EContainerError("TESFSHugeFile.Read - Stream read error.");
  auto* bytes = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    Location at = Locate(position_);
    if (at.part >= parts_.size()) break;
    int32_t chunk = static_cast<int32_t>(std::min<int64_t>(count - done, at.capacity - at.offset));
    parts_[at.part]->Seek(0, PhysicalOffset(at));
    int32_t n = parts_[at.part]->Read(bytes + done, chunk);
    done += n;
    position_ += n;
    // When a part returns fewer bytes than asked, the read ends and the caller gets the count done
    // so far.
    if (n < chunk) break;
  }
  return done;
}

int64_t TESFSHugeFile::ReadScattered(const iovec* buffers, int count) {
  int64_t total = 0;
  for (int i = 0; i < count; ++i) total += static_cast<int64_t>(buffers[i].iov_len);
  Location at = Locate(position_);
  // The read is one transfer only when all buffers fit in the rest of the current part; otherwise
  // ReadInTurn takes them.
  if (position_ <= size_ && at.part < parts_.size() && at.capacity - at.offset >= total) {
    parts_[at.part]->Seek(0, PhysicalOffset(at));
    int64_t n = parts_[at.part]->ReadScattered(buffers, count);
    position_ += n;
    return n;
  }
  return ReadInTurn(*this, buffers, count);
}

void TESFSHugeFile::ReadBuffer(void* buffer, int32_t count) {
  if (count != 0 && Read(buffer, count) != count) {
    throw EContainerError("TESFSHugeFile.ReadBuffer - Stream read error");
  }
}

int32_t TESFSHugeFile::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  // A write past the end first grows the file to the position so the gap belongs to the parts; if
  // SetSize stops short because a part couldn't be added, nothing is written.
  if (position_ > size_) {
    int64_t target = position_;
    SetSize(target);
    if (position_ != target) return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    Location at = Locate(position_);
    // Locate ignores how many parts exist, so parts are added until the target part exists; a
    // failed AddPart returns the bytes written so far.
    while (at.part >= parts_.size()) {
      if (!AddPart()) return done;
    }
    int32_t chunk = static_cast<int32_t>(std::min<int64_t>(count - done, at.capacity - at.offset));
    parts_[at.part]->Seek(0, PhysicalOffset(at));
    int32_t n = parts_[at.part]->Write(bytes + done, chunk);
    done += n;
    position_ += n;
    size_ = std::max(size_, position_);
    if (n < chunk) break;
  }
  return done;
}

void TESFSHugeFile::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) {
    throw EContainerError("TESFSHugeFile.WriteBuffer - Stream write error");
  }
}

int64_t TESFSHugeFile::Seek(int origin, int64_t offset) {
  if (origin == 0 && offset < 0) {
    throw EContainerError("TESFSHugeFile.Seek - Offset < 0 from file beginning.");
  }
  // Origin 0 counts from the start, 1 from the position and any other value from the end;
  // positions past the end are allowed.
  int64_t target = origin == 0 ? offset : origin == 1 ? position_ + offset : size_ + offset;
  if (target < 0) throw EContainerError("TESFSHugeFile.Seek - Offset < 0 from file beginning.");
  position_ = target;
  return position_;
}

// Every part before the one that holds the new end is kept at its full size: a short part
// in the middle of the chain would end the chain at the next open.
void TESFSHugeFile::SetSize(int64_t size) {
  if (parts_.empty()) return;
  size = std::max<int64_t>(size, 0);
  Location at = Locate(size);
  while (parts_.size() - 1 < at.part) {
    parts_.back()->SetSize(part_size_);
    if (!AddPart()) {
      // When no part can be added, every part is full, so the file ends at all their logical
      // bytes: two parts of 720 with prefix 0 end at 1440.
      size_ = position_ = static_cast<int64_t>(parts_.size()) * part_data_size_ - prefix_;
      return;
    }
  }
  while (parts_.size() - 1 > at.part) DeleteLastPartFile();
  // The target part is cut at the physical offset of the new end, header included: a new size of
  // 800 with 720-byte areas leaves part 1 at 280 + 80 bytes.
  parts_[at.part]->SetSize(PhysicalOffset(at));
  size_ = position_ = size;
}

void TESFSHugeFile::DeleteLastPartFile() {
  if (parts_.size() <= 1) {
    throw EContainerError("TESFSHugeFile.DeleteLastPartFile - No parts to delete.");
  }
  std::string name = parts_.back()->FileName();
  parts_.back()->Close();
  parts_.pop_back();
  if (!in_memory_) io_->Remove(name);
  size_t last = parts_.size() - 1;
  int64_t position = parts_[last]->GetPosition();
  // The new last part's header loses its next name, so the chain ends there at the next open; its
  // position is kept as before.
  WriteHeader(last, "");
  parts_[last]->Seek(0, position);
}

}  // namespace hintarium::edb
