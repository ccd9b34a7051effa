include(GoogleTest)

# Seconds one test case may run before CTest stops it.
set(HINTARIUM_TEST_TIMEOUT 300)

# One static library per folder, built from the folder's *.cc files; the *_test.cc files of
# the folder make one GoogleTest binary (with BUILD_TESTING) whose cases CTest lists one by
# one as FOLDER.Suite.Case, so that `ctest -R` picks single cases and each has its time-out.
#
#   hintarium_library(NAME mti DEPS hintarium_data [TEST_DEPS ...] [EXCLUDE main.cc] [QT])
#
# QT marks window code: its tests run under Qt's offscreen platform.
function(hintarium_library)
  cmake_parse_arguments(ARG "QT" "NAME" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  foreach(file ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  set(lib hintarium_${ARG_NAME})
  if(sources)
    add_library(${lib} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${lib} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${lib} ${scope} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${lib} ${scope} ${ARG_DEPS})
  if(sources)
    hintarium_warnings(${lib})
    if(ARG_QT)
      set_target_properties(${lib} PROPERTIES AUTOMOC ON AUTORCC ON)
    endif()
  endif()
  if(tests AND BUILD_TESTING)
    add_executable(${ARG_NAME}_tests ${tests})
    target_link_libraries(${ARG_NAME}_tests PRIVATE ${lib} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    hintarium_warnings(${ARG_NAME}_tests)
    if(ARG_QT)
      set_target_properties(${ARG_NAME}_tests PROPERTIES AUTOMOC ON)
    endif()
    target_compile_definitions(${ARG_NAME}_tests PRIVATE HINTARIUM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    set(environment "")
    if(ARG_QT)
      set(environment "QT_QPA_PLATFORM=offscreen")
    endif()
    # Listed when CTest runs, so a build does not start every test binary.
    gtest_discover_tests(${ARG_NAME}_tests TEST_PREFIX "${ARG_NAME}." DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${HINTARIUM_TEST_TIMEOUT})
  endif()
endfunction()

# Warnings are errors with HINTARIUM_WERROR (CI and tools/test turn it on); a distribution's
# newer compiler may warn where this one did not, which must not stop its build.
# GCC 12 at -O3 reports -Wrestrict on plain std::string concatenations inside libstdc++ (a
# false positive).
function(hintarium_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter
                         $<$<BOOL:${HINTARIUM_WERROR}>:-Werror> $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endfunction()
