#include "viewer/qt_test_environment.h"

namespace {

::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new hintarium::QtTestEnvironment);

}  // namespace
