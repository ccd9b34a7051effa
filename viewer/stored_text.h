#pragma once

#include <QString>
#include <string>

#include "data/text_codec.h"

namespace hintarium {

// Windows-1252 text as the tables store it, for a widget.
inline QString FromStored(const std::string& bytes) {
  return QString::fromStdString(Cp1252ToUtf8(bytes));
}

}  // namespace hintarium
