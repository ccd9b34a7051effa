#pragma once

#include <string>
#include <vector>

#include "data/dataset.h"
#include "mti/expr_node.h"
#include "mti/expr_stack.h"

namespace hintarium::mti {

// A filter text parsed, checked and prepared once against a dataset's fields, then evaluated
// for each record the dataset's fields read.
class TExprFilter {
 public:
  explicit TExprFilter(Dataset& dataset) : dataset_(dataset) {}

  // A non-empty text is parsed, checked and prepared and the filter becomes active; an empty
  // text leaves it inactive. Errors are raised with their messages; the filter then keeps what
  // it had before.
  void Activate(const std::string& text, unsigned filter_options);
  void Deactivate();
  bool Active() const { return active_; }
  // True when inactive; otherwise the value of the expression on the record the dataset's
  // fields read now. An ordering comparison with a null field raises "Invalid variant operation".
  bool Evaluate();

 private:
  // Option flags as the expression uses them.
  enum Flag : unsigned { kCaseInsensitive = 1, kPartialCompare = 2 };

  // The check-and-prepare walk: shapes, fields, compare widths and constant conversion.
  void Prepare(TExprTree& tree, const std::vector<TExprNode*>& order, unsigned flags);
  void PrepareComparison(TExprNode& node, unsigned flags);
  bool Compare(const TExprNode& node) const;
  // Where the evaluation may skip the right side of an AND or OR (below).
  void PlanShortCuts();

  Dataset& dataset_;
  TExprTree tree_;
  std::vector<TExprNode*> order_;  // the nodes children first, as evaluation visits them
  std::vector<char> results_;      // the evaluation stack, results only
  // For the node at each position of order_: when it is the left side of an AND (OR) whose
  // right side can raise no error, a false (true) result decides the parent, and evaluation
  // goes on after the parent's position. The result is the same; only the work differs.
  struct ShortCut {
    int32_t parent = -1;
    bool decides = false;
  };
  std::vector<ShortCut> short_cuts_;
  unsigned flags_ = 0;
  bool active_ = false;
};

}  // namespace hintarium::mti
