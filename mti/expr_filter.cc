/*
 * Compiles a filter text once, then evaluates it for each record. Activate parses the text into a
 * tree and its post-order node list. Prepare checks the shape with a stack of tags, binds field
 * nodes to the dataset's fields and converts each constant to its field's kind. PlanShortCuts
 * records where a right side may be skipped, and Evaluate walks the same list, pushing one boolean
 * per operator node. Tree, list and flags are replaced only after parsing and preparing succeed,
 * so a text failing there leaves the previous filter in place.
 */
#include "mti/expr_filter.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "data/text_codec.h"
#include "mti/database_error.h"
#include "mti/expr_parser.h"
#include "mti/field_types.h"
#include "mti/mti_errors.h"

namespace hintarium::mti {

namespace {

constexpr const char* kMsgEvaluation = "Error in filter expression evaluation";
constexpr const char* kMsgNullOrdering =
    "Filter expression error. <> operators not valid for null comparisons";
constexpr const char* kMsgInvalidVariantOperation = "Invalid variant operation";

// Relies on the comparison operators lying contiguously from kOpLess to kOpNotEqual in the enum.
bool IsComparison(ExprOperator op) { return op >= kOpLess && op <= kOpNotEqual; }

// The four ordering operators; only these are refused against null.
bool IsOrdering(ExprOperator op) { return IsComparison(op) && op != kOpEqual && op != kOpNotEqual; }

// The operator applied to a three-way compare result against 0.
bool Holds(ExprOperator op, int result) {
  switch (op) {
    case kOpLess:
      return result < 0;
    case kOpLessEqual:
      return result <= 0;
    case kOpEqual:
      return result == 0;
    case kOpGreaterEqual:
      return result >= 0;
    case kOpGreater:
      return result > 0;
    case kOpNotEqual:
      return result != 0;
    // A non-comparison operator reaching here raises the evaluation error.
    default:
      throw EDatabaseError(kMsgEvaluation);
  }
}

// Only ASCII a to z are upper-cased; bytes above 127 pass unchanged even when case is ignored.
unsigned char Fold(unsigned char c, bool ignore_case) {
  return (ignore_case && c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Byte-wise compare of at most `limit` characters (npos: all), ASCII letters folded on request.
int CompareText(std::string_view a, std::string_view b, size_t limit, bool ignore_case) {
  // Compares the common prefix first; when it matches, the shorter side, each cut to limit, sorts
  // first. Example: "Doom 3" against "Doom" gives 1 unlimited but 0 with limit 4.
  size_t n = std::min({a.size(), b.size(), limit});
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = Fold(static_cast<unsigned char>(a[i]), ignore_case);
    unsigned char y = Fold(static_cast<unsigned char>(b[i]), ignore_case);
    if (x != y) return x < y ? -1 : 1;
  }
  size_t la = std::min(a.size(), limit), lb = std::min(b.size(), limit);
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsText(const Value& v) {
  return v.kind() == Value::Kind::Text || v.kind() == Value::Kind::Bytes;
}

// The variant comparison of two non-null values; text meeting another kind is converted to it
// (which raises when the text does not convert).
int CompareVariants(const Value& a, const Value& b) {
  // The order of the tests matters. Two texts compare as bytes, and a boolean on either side turns
  // both into booleans. Two integers compare exactly, a date-time on either side turns both into
  // date-times, and anything else compares as floats.
  if (IsText(a) && IsText(b)) return CompareText(a.AsText(), b.AsText(), std::string::npos, false);
  if (a.kind() == Value::Kind::Boolean || b.kind() == Value::Kind::Boolean)
    return Sign(int(a.AsBoolean()), int(b.AsBoolean()));
  if (a.kind() == Value::Kind::Integer && b.kind() == Value::Kind::Integer)
    return Sign(a.AsInteger(), b.AsInteger());
  if (a.kind() == Value::Kind::DateTime || b.kind() == Value::Kind::DateTime)
    return Sign(a.AsDateTime(), b.AsDateTime());
  return Sign(a.AsFloat(), b.AsFloat());
}

// A constant converted to the kind of the field it is compared with.
Value ConvertConstant(const Value& constant, FieldKind kind) {
  // A null constant stays null, so NULL comparisons reach Compare's null rules.
  if (constant.IsNull()) return constant;
  // Taken before conversion so that the error messages can quote the constant.
  std::string text = constant.AsText();
  try {
    switch (kind) {
      case FieldKind::Integer:
      case FieldKind::AutoInc:
        return IsText(constant) ? Value::Integer(ParseInteger(text))
                                : Value::Integer(constant.AsInteger());
      case FieldKind::Boolean: {
        if (!IsText(constant)) return Value::Boolean(constant.AsBoolean());
        // The upper-cased text is searched for a 'T' first, then an 'F', anywhere in it: 'TRUE'
        // and 't' give true, 'f' gives false, and a text with neither, such as 'yes', falls
        // through to the boolean error below.
        std::string upper = UpperCase1252(text);
        if (upper.find('T') != std::string::npos) return Value::Boolean(true);
        if (upper.find('F') != std::string::npos) return Value::Boolean(false);
        break;
      }
      case FieldKind::Float:
      case FieldKind::Currency:
        return Value::Float(IsText(constant) ? ParseFloat(text) : constant.AsFloat());
      case FieldKind::Date:
      case FieldKind::Time:
      case FieldKind::DateTime:
        return Value::DateTime(IsText(constant) ? ParseDateTime(text) : constant.AsDateTime());
      // String and other kinds keep the constant as it is.
      default:
        return constant;
    }
  } catch (const std::exception&) {
    // Any conversion failure becomes the message "<text> is not a valid data value".
    throw EDatabaseError(text + kMsgNotValidDataValue);
  }
  throw EDatabaseError(text + " is not a valid boolean data value.");
}

}  // namespace

void TExprFilter::Activate(const std::string& text, unsigned filter_options) {
  // An empty text turns the filter off rather than raising.
  if (text.empty()) {
    Deactivate();
    return;
  }
  unsigned flags = 0;
  if (filter_options & foCaseInsensitive) flags |= kCaseInsensitive;
  // Partial compare is on unless the options refuse it, so flags is 0 only with foNoPartialCompare
  // and no case option.
  if (!(filter_options & foNoPartialCompare)) flags |= kPartialCompare;
  // Parse and Prepare may raise; no member is assigned before both return.
  TExprTree tree = TExprParser::Parse(text);
  std::vector<TExprNode*> order = tree.PostOrder();
  Prepare(tree, order, flags);
  tree_ = std::move(tree);
  order_ = std::move(order);
  flags_ = flags;
  // Runs after order_ is set, since it reads order_ and the fields bound by Prepare.
  PlanShortCuts();
  active_ = true;
}

void TExprFilter::Deactivate() {
  tree_ = TExprTree();
  order_.clear();
  short_cuts_.clear();
  active_ = false;
}

void TExprFilter::Prepare(TExprTree& tree, const std::vector<TExprNode*>& order, unsigned flags) {
  // The stack holds only tags (constants push an empty value), simulating evaluation so that each
  // operator's operands are checked.
  TStack stack;
  auto pop = [&stack](TStackNode::Tag want) {
    if (stack.Size() == 0 || stack.Top().tag != want) throw EDatabaseError(kMsgEvaluation);
    stack.Pop();
  };
  for (TExprNode* node : order) {
    switch (node->kind) {
      case kExprField:
        // An unknown field name raises from the dataset's lookup, as "Field 'Seite' not found"
        // shows.
        node->field = &dataset_.FieldByName(node->value.AsText());
        stack.Push(TStackNode::kFieldName, node->value);
        break;
      case kExprConstant:
        stack.Push(TStackNode::kConstant, Value());
        break;
      case kExprOperator:
        if (IsComparison(node->op)) {
          // Popping the constant before the field name requires the field on the left and the
          // constant on the right: "'PC' = System" finds a field name on top, and "Titel = System"
          // has no constant to pop.
          pop(TStackNode::kConstant);
          pop(TStackNode::kFieldName);
          if (node->left->kind != kExprField || node->right->kind != kExprConstant)
            throw EDatabaseError(kMsgEvaluation);
          PrepareComparison(*node, flags);
        } else {
          // NOT takes one boolean, AND and OR take two; "NOT Nr" fails because a field name is on
          // top.
          pop(TStackNode::kBoolean);
          if (node->op != kOpNot) pop(TStackNode::kBoolean);
        }
        stack.Push(TStackNode::kBoolean, Value());
        break;
    }
  }
  // Exactly one boolean must remain and the list must end at the root; a lone field such as
  // "Titel" leaves a field name instead.
  if (stack.Size() != 1 || stack.Top().tag != TStackNode::kBoolean || order.empty() ||
      order.back() != tree.root)
    throw EDatabaseError(kMsgEvaluation);
}

void TExprFilter::PrepareComparison(TExprNode& node, unsigned flags) {
  Field& field = *node.left->field;
  Value& constant = node.right->value;
  // A trailing '*' and the case option count only for string fields and only when some flag is
  // set, so with foNoPartialCompare alone 'Doom*' stays literal.
  if (field.Kind() == FieldKind::String && flags != 0 && !constant.IsNull()) {
    std::string text = constant.AsText();
    if (!text.empty() && text.back() == '*') {
      text.pop_back();
      constant = Value::Text(text);
      // The width is the prefix length: 'Doom*' gives 4, and '*' gives 0, which matches every
      // non-null value.
      node.compare_width = int(text.size());
    } else if (flags & kCaseInsensitive) {
      // Case folding without a prefix is marked by its own sentinel width.
      node.compare_width = kCompareCaseInsensitive;
    }
  }
  constant = ConvertConstant(constant, field.Kind());
  // An ordering against NULL is refused once here rather than for each record.
  if (constant.IsNull() && IsOrdering(node.op)) throw EDatabaseError(kMsgNullOrdering);
  // The text is cached once for Compare's text path.
  if (node.compare_width != kCompareNone || IsText(constant)) node.right->text = constant.AsText();
}

// Only an ordering comparison (with a null field) and a blob field's value raise while a record
// is evaluated; a side without them can be skipped once the other side decides, and no error
// goes unreported.
void TExprFilter::PlanShortCuts() {
  // may_raise is filled in list order, so a logical node's children, which precede it, are already
  // known.
  std::unordered_map<const TExprNode*, size_t> position;
  std::vector<bool> may_raise(order_.size());
  for (size_t i = 0; i < order_.size(); ++i) {
    const TExprNode& node = *order_[i];
    position[&node] = i;
    if (node.kind != kExprOperator) continue;
    if (IsComparison(node.op)) {
      FieldKind kind = node.left->field->Kind();
      bool blob = kind == FieldKind::Memo || kind == FieldKind::Blob || kind == FieldKind::Bytes;
      // An ordering comparison raises on a null field value, and a blob-kind value raises when
      // read.
      may_raise[i] = IsOrdering(node.op) || blob;
    } else {
      // NOT has no left child; its operand is the right one.
      may_raise[i] =
          (node.left && may_raise[position.at(node.left)]) || may_raise[position.at(node.right)];
    }
  }
  short_cuts_.assign(order_.size(), ShortCut());
  for (size_t i = 0; i < order_.size(); ++i) {
    const TExprNode& node = *order_[i];
    if (node.kind != kExprOperator || (node.op != kOpAnd && node.op != kOpOr)) continue;
    // The left side always runs before the right, so only a right side that cannot raise may be
    // skipped.
    if (may_raise[position.at(node.right)]) continue;
    // OR is decided by true, AND by false. Example: "System = 'PC' AND Nr = 1" lists System, 'PC',
    // =, Nr, 1, =, AND. The first = at position 2 gets parent 6, so a false result jumps past the
    // right side.
    short_cuts_[position.at(node.left)] = {int32_t(i), node.op == kOpOr};
  }
}

bool TExprFilter::Compare(const TExprNode& node) const {
  const Value& constant = node.right->value;
  // Text comparison is used whenever a width was set or the constant is text.
  bool text_compare = node.compare_width != kCompareNone || IsText(constant);
  bool ignore_case = node.compare_width != kCompareNone && (flags_ & kCaseInsensitive);
  // A '*' prefix width limits the compare only while partial compare is on; otherwise whole texts
  // compare. With the case option and foNoPartialCompare, 'doom*' loses its '*' but compares in
  // full, matching "DOOM" and "Doom".
  bool partial = node.compare_width >= 0 && (flags_ & kPartialCompare);
  size_t limit = partial ? size_t(node.compare_width) : std::string::npos;
  // A string field compared with text reads the record in place.
  std::string_view text;
  bool null = false;
  // PeekText avoids building a Value; when it cannot read in place, or either side is null, the
  // general path below decides.
  if (text_compare && node.left->field->PeekText(&text, &null, limit) && !null &&
      !constant.IsNull())
    return Holds(node.op, CompareText(text, node.right->text, limit, ignore_case));

  Value value = node.left->field->GetValue();
  // Equality with null holds only when both sides are null, and inequality holds unless both are;
  // an ordering raises.
  if (value.IsNull() || constant.IsNull()) {
    bool both = value.IsNull() && constant.IsNull();
    if (node.op == kOpEqual) return both;
    if (node.op == kOpNotEqual) return !both;
    throw EDatabaseError(kMsgInvalidVariantOperation);
  }
  // With a width set, a non-text value still compares through its text.
  if (node.compare_width != kCompareNone)
    return Holds(node.op, CompareText(value.AsText(), node.right->text, limit, ignore_case));
  return Holds(node.op, CompareVariants(value, constant));
}

bool TExprFilter::Evaluate() {
  if (!active_) return true;
  // Comparisons read their field and constant directly, so only results go on the stack.
  results_.clear();
  auto pop = [this] {
    if (results_.empty()) throw EDatabaseError(kMsgEvaluation);
    bool top = results_.back();
    results_.pop_back();
    return top;
  };
  for (size_t i = 0; i < order_.size(); ++i) {
    const TExprNode* node = order_[i];
    // Field and constant nodes produce no result; comparisons read them through the operator node.
    if (node->kind != kExprOperator) continue;
    bool result;
    if (IsComparison(node->op)) {
      result = Compare(*node);
    } else if (node->op == kOpNot) {
      result = !pop();
    } else {
      // The right operand was pushed last.
      bool right = pop();
      bool left = pop();
      result = node->op == kOpAnd ? (left && right) : (left || right);
    }
    results_.push_back(result);
    // A deciding result on a left side jumps to its parent's position, and the loop's increment
    // resumes after it. The result already pushed stands for the parent, so the jump may repeat
    // through the parent's own short cut.
    while (short_cuts_[i].parent >= 0 && result == short_cuts_[i].decides)
      i = size_t(short_cuts_[i].parent);
  }
  // A well-formed prepared list leaves exactly one result.
  if (results_.size() != 1) throw EDatabaseError(kMsgEvaluation);
  return results_.back();
}

}  // namespace hintarium::mti
