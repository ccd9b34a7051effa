/*
 * Runs the shared dataset contract suite against MemoryDataset, using a factory that builds a
 * three-column dataset from the suite's records.
 */
#include "data/dataset_contract_test_support.h"
#include "data/memory_dataset.h"

namespace hintarium {
namespace {

struct MemoryContractFactory {
  std::unique_ptr<Dataset> Make(const std::vector<ContractRecord>& records) {
    auto ds = std::make_unique<MemoryDataset>(
        std::vector<MemoryDataset::FieldDef>{{"Titel", FieldKind::String, 80},
                                             {"Flag", FieldKind::Integer},
                                             {"Date", FieldKind::DateTime}});
    for (const ContractRecord& r : records) {
      // An empty title is stored as null, not as empty text.
      ds->AddRecord({r.titel.empty() ? Value() : Value::Text(r.titel), Value::Integer(r.flag),
                     Value::DateTime(r.date)});
    }
    return ds;
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Memory, DatasetContractTest,
                               ::testing::Types<MemoryContractFactory>);

}  // namespace
}  // namespace hintarium
