/*
 * Lets a file stored inside the single-file container be used as a TAbstractFile by forwarding
 * each call to the container together with the handle obtained at open. Open tries the requested
 * mode first. When a read-write open of an existing file fails, it retries read-only and leaves
 * read_only_ true if that works. Close flushes the whole container before it releases the handle.
 * Write batches begin and end on the container, so one batch covers every file in it.
 */
#include "edb/container/plain_esfs_file.h"

#include "edb/container/single_file_system.h"

namespace hintarium::edb {

TESFSFile::TESFSFile(TAbstractPlainFileSystem* owner, TESingleFileSystem* container,
                     const std::string& file_name, bool exclusive, bool read_only)
    : TAbstractFile(owner, file_name, exclusive, read_only, false), container_(container) {}

TESFSFile::~TESFSFile() { Close(); }

void TESFSFile::SetExclusive(bool exclusive) { SetReopening(exclusive_, exclusive); }

void TESFSFile::SetReadOnly(bool read_only) { SetReopening(read_only_, read_only); }

bool TESFSFile::TryOpen(bool create) {
  // Create uses fmCreate alone and ignores read_only_ and exclusive_. Otherwise the access flag
  // and the sharing flag are ORed together.
  uint16_t mode = create ? fmCreate
                         : static_cast<uint16_t>((read_only_ ? fmOpenRead : fmOpenReadWrite) |
                                                 (exclusive_ ? fmShareExclusive : fmShareDenyNone));
  handle_ = container_->FileOpen(file_name_, mode);
  // Any negative result from the container becomes -1, so IsOpen and Close only ever see one
  // closed value.
  if (handle_ < 0) handle_ = -1;
  return handle_ >= 0;
}

void TESFSFile::Open(bool create) {
  // Closing first releases any earlier handle, so calling Open on an open file does not leak one.
  Close();
  if (TryOpen(create)) return;
  if (create) throw EPlainFileError("Cannot create file \"" + file_name_ + "\"");
  if (read_only_) throw EPlainFileError("Cannot open file \"" + file_name_ + "\"");
  // The flag has to be set before the retry because TryOpen reads it to choose fmOpenRead. It is
  // reset on failure so the caller's setting survives the exception.
  read_only_ = true;
  if (TryOpen(false)) return;
  read_only_ = false;
  throw EPlainFileError("Cannot open file \"" + file_name_ + "\"");
}

void TESFSFile::Close() {
  if (handle_ < 0) return;
  // Buffered container data is flushed while the handle is still valid.
  Flush();
  container_->FileClose(handle_);
  handle_ = -1;
}

void TESFSFile::Flush() {
  if (!container_->ReadOnly()) container_->Flush();
}

void TESFSFile::SetSize(int32_t size) {
  int64_t result = container_->FileSetSize(handle_, size);
  if (result < 0) {
    throw EPlainFileError("TESFSFile.SetSize - Cannot set the size of file \"" + file_name_ +
                          "\", error " + std::to_string(result));
  }
}

int32_t TESFSFile::Read(void* buffer, int32_t count) {
  return container_->FileRead(handle_, buffer, count);
}

int32_t TESFSFile::Seek(int32_t offset, int origin) {
  // The container takes the origin before the offset, the reverse of this method's order.
  return static_cast<int32_t>(container_->FileSeek(handle_, origin, offset));
}

int32_t TESFSFile::Write(const void* buffer, int32_t count) {
  return container_->FileWrite(handle_, buffer, count);
}

void TESFSFile::BeginWriteBatch() { container_->BeginWriteBatch(); }

void TESFSFile::EndWriteBatch() {
  // A failed batch is reported with the same message WriteBuffer uses for a short write.
  if (!container_->EndWriteBatch())
    throw EPlainFileError("TAbstractFile.WriteBuffer - Stream write error");
}

}  // namespace hintarium::edb
