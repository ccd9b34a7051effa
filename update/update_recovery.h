#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"
#include "update/base_swap.h"
#include "update/base_version.h"

namespace hintarium {

// What was found and done in one installed base's folder about an interrupted update.
struct BaseRecovery {
  BaseVersion version;
  std::string folder;
  SwapRecovery done = SwapRecovery::kNothing;
  std::string error;  // not "" when the journal could not be handled; the base is then left alone
};

// Completes or rolls back the swap of every installed base that an interrupted update left
// (base_swap.h), and removes working copies left without a journal. Run first thing by every
// update run and at the start of the program. Returns the bases where something was found.
std::vector<BaseRecovery> RecoverInterruptedUpdates(const Registry& registry);

// The message that says what was done, one paragraph per base; "" when nothing was found.
std::string RecoveryMessage(const std::vector<BaseRecovery>& recoveries);

}  // namespace hintarium
