#pragma once

#include <cstdint>
#include <vector>

#include "data/value.h"

namespace hintarium::mti {

// One entry of the evaluation stack of a filter expression.
struct TStackNode {
  enum Tag : uint8_t { kFieldName = 0, kConstant = 1, kBoolean = 2 };
  Tag tag = kConstant;
  Value value;
};

// The evaluation stack; keeps its storage between records.
class TStack {
 public:
  void Clear() { size_ = 0; }
  size_t Size() const { return size_; }
  void Push(TStackNode::Tag tag, Value value) {
    if (size_ == items_.size()) items_.emplace_back();
    items_[size_].tag = tag;
    items_[size_].value = std::move(value);
    ++size_;
  }
  // The top entry; valid until the next Push. The stack must not be empty.
  TStackNode& Pop() { return items_[--size_]; }
  TStackNode& Top() { return items_[size_ - 1]; }

 private:
  std::vector<TStackNode> items_;
  size_t size_ = 0;
};

}  // namespace hintarium::mti
