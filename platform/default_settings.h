#pragma once

#include <string_view>

namespace hintarium {

// The text of resources/hintarium.ini, compiled in so that the defaults are always there.
std::string_view DefaultSettingsText();

}  // namespace hintarium
