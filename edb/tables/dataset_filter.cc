/*
 * Turns filter text into a TDatasetFilter. MakeDatasetFilter chooses whether strings compare
 * partially, parses the text and wraps a TFilterExpression bound to the table. The wrapper answers
 * Evaluate with the expression's flag vector and Matches with a test of one record image.
 */
#include "edb/tables/dataset_filter.h"

#include "edb/tables/filter_expression.h"
#include "edb/tables/filter_find.h"
#include "edb/tables/search_parser.h"

namespace hintarium::edb {

namespace {

class TParsedFilter : public TDatasetFilter {
 public:
  TParsedFilter(TEasyDataManager& table, const TSearchParser& parser)
      : expression_(table, parser) {}
  std::vector<bool> Evaluate() override { return expression_.Evaluate().ToVector(); }
  bool Matches(const uint8_t* image) override { return expression_.Matches(image); }

 private:
  TFilterExpression expression_;
};

}  // namespace

std::unique_ptr<TDatasetFilter> MakeDatasetFilter(TEasyDataManager& table, const std::string& text,
                                                  unsigned filter_options, bool for_find) {
  const bool no_partial = (filter_options & foNoPartialCompare) != 0;
  // For a find, FindComparesPartially decides from the text and the no-partial option; otherwise
  // partial comparison is on unless foNoPartialCompare is set.
  const bool partial = for_find ? FindComparesPartially(text, no_partial) : !no_partial;
  TSearchParser parser;
  parser.Parse(text, (filter_options & foCaseInsensitive) != 0, partial);
  return std::make_unique<TParsedFilter>(table, parser);
}

}  // namespace hintarium::edb
