#include "mti/table_files.h"

namespace hintarium {

TableFiles::TableFiles(std::string definition_name) : definition_(std::move(definition_name)) {
  size_t slash = definition_.find_last_of("/\\");
  size_t dot = definition_.rfind('.');
  bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  base_ = has_extension ? definition_.substr(0, dot) : definition_;
}

std::string TableFiles::IndexPages(int index) const {
  return base_ + ".m" + char('a' + index) + "1";
}

std::string TableFiles::IndexDirectory(int index) const {
  return base_ + ".m" + char('a' + index) + "2";
}

}  // namespace hintarium
