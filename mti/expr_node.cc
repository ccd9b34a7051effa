/*
 * Builds a children-first order of the tree with an explicit stack instead of recursion: each
 * popped node is recorded before its children, and reversing the whole list puts every child
 * before its parent.
 */
#include "mti/expr_node.h"

#include <algorithm>

namespace hintarium::mti {

std::vector<TExprNode*> TExprTree::PostOrder() const {
  std::vector<TExprNode*> order, pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {  // root, right, left; reversed: left, right, root
    TExprNode* node = pending.back();
    pending.pop_back();
    order.push_back(node);
    if (node->left) pending.push_back(node->left);
    if (node->right) pending.push_back(node->right);
  }
  std::reverse(order.begin(), order.end());
  return order;
}

}  // namespace hintarium::mti
