/*
 * Derives a table family's file names from its definition name and resolves each one on disk
 * without regard to letter case. The base comes once from the resolved definition name, while the
 * other names are resolved again on every call. MissingFile walks the family in Family's order and
 * turns a case-ambiguity Exception into its message.
 */
#include "mti/table_files.h"

#include "data/exception.h"
#include "mti/random_file.h"
#include "platform/file_name_case.h"

namespace hintarium::mti {

TableFiles::TableFiles(const std::string& definition_name)
    : definition_(ExistingPathIgnoringCase(definition_name)) {
  size_t slash = definition_.find_last_of("/\\");
  size_t dot = definition_.rfind('.');
  // A dot counts as the extension only after the last slash or backslash, so "data.v2/cheat" keeps
  // its whole name as the base.
  bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  base_ = has_extension ? definition_.substr(0, dot) : definition_;
}

std::string TableFiles::Data() const { return ExistingPathIgnoringCase(base_ + ".MTD"); }

std::string TableFiles::Blob() const { return ExistingPathIgnoringCase(base_ + ".blb"); }

std::string TableFiles::IndexPages(int index) const {
  return IndexFileNamesFor(base_, index).pages;
}

std::string TableFiles::IndexDirectory(int index) const {
  return IndexFileNamesFor(base_, index).directory;
}

std::vector<std::string> TableFiles::Family(int index_count) const {
  std::vector<std::string> paths = {Definition(), Data(), Blob()};
  for (int i = 0; i < index_count; ++i) {
    IndexFileNames index = IndexFileNamesFor(base_, i);
    paths.push_back(index.pages);
    paths.push_back(index.directory);
  }
  return paths;
}

std::string TableFiles::MissingFile(int index_count, bool has_blob_file) const {
  try {
    for (const std::string& path : Family(index_count)) {
      // The blob name is skipped by comparing against Blob(), which resolves the name again on
      // each pass.
      if (!has_blob_file && path == Blob()) continue;
      if (!SystemFileIo().IsFile(path)) return "File not found: " + path;
    }
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace hintarium::mti
