#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/field.h"
#include "data/value.h"

namespace hintarium::mti {

// What a node of a filter expression is.
enum ExprNodeKind : uint8_t { kExprField = 0, kExprConstant = 1, kExprOperator = 2 };

// Operators of a filter expression.
enum ExprOperator : uint8_t {
  kOpNone = 0,
  kOpAnd = 1,
  kOpOr = 2,
  kOpNot = 3,
  kOpLess = 4,
  kOpLessEqual = 5,
  kOpEqual = 6,
  kOpGreaterEqual = 7,
  kOpGreater = 8,
  kOpNotEqual = 9,
};

// Compare widths of a comparison: none, whole text ignoring case, or 0 and more characters.
inline constexpr int kCompareNone = -1;
inline constexpr int kCompareCaseInsensitive = -2;

// One node of a parsed filter expression. NOT has only a right child.
struct TExprNode {
  ExprNodeKind kind = kExprConstant;
  ExprOperator op = kOpNone;
  Value value;  // the field name as text, or the constant (null for NULL)
  int compare_width = kCompareNone;
  std::string text;  // a constant's text, kept for text comparisons
  TExprNode* left = nullptr;
  TExprNode* right = nullptr;
  Field* field = nullptr;  // a field node's field, set when the tree is prepared
};

// A parsed expression: the nodes own themselves here, so that no walk over a deep tree recurses.
struct TExprTree {
  std::vector<std::unique_ptr<TExprNode>> nodes;
  TExprNode* root = nullptr;

  TExprNode* Add(ExprNodeKind kind, ExprOperator op = kOpNone) {
    nodes.push_back(std::make_unique<TExprNode>());
    nodes.back()->kind = kind;
    nodes.back()->op = op;
    return nodes.back().get();
  }
  // The nodes children first, left before right, the root last.
  std::vector<TExprNode*> PostOrder() const;
};

}  // namespace hintarium::mti
