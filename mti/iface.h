#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "mti/db_engine.h"

namespace hintarium::mti {

// The dataset's way to its engine: owns one TmtbDBEng and forwards to it unchanged, adding
// only the copying of the current record to and from a dataset record buffer.
class TmtbIFace {
 public:
  TmtbIFace() : engine_(std::make_unique<TmtbDBEng>()) {}

  TmtbDBEng& Engine() { return *engine_; }
  const TmtbDBEng& Engine() const { return *engine_; }
  TmtbDBEng* operator->() { return engine_.get(); }
  const TmtbDBEng* operator->() const { return engine_.get(); }

  // Copies the engine's current record into a dataset buffer of record size bytes.
  void GetRecord(uint8_t* buffer) {
    std::memcpy(buffer, engine_->CurrentRecord(), size_t(engine_->RecordSize()));
  }
  // Hands a dataset buffer to the engine as the record to insert or update.
  void PutRecord(const uint8_t* buffer) { engine_->PutRecord(buffer); }

 private:
  std::unique_ptr<TmtbDBEng> engine_;
};

}  // namespace hintarium::mti
