# Run by `cmake --install`: copies every file of the three issue table families from the build
# tree's share/hintarium/ folder (HINTARIUM_ISSUE_BUILD_DIR) to HINTARIUM_ISSUE_DEST under the prefix. The
# index files depend on each table's indexes, so the families are collected here, not listed.
file(GLOB issue_files ${HINTARIUM_ISSUE_BUILD_DIR}/*)
list(FILTER issue_files INCLUDE REGEX "/(News|walks|kons)\\.(mti|MTD|blb|m[a-z][12])$")
if(NOT issue_files MATCHES "/News\\.mti" OR NOT issue_files MATCHES "/walks\\.mti" OR NOT issue_files MATCHES "/kons\\.mti")
  message(FATAL_ERROR "The issue tables are not built in ${HINTARIUM_ISSUE_BUILD_DIR}")
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${HINTARIUM_ISSUE_DEST}" TYPE FILE FILES ${issue_files})
