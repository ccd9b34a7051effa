#pragma once

// The QApplication a window test binary runs in (offscreen unless told otherwise); each such
// binary registers it once with ::testing::AddGlobalTestEnvironment.

#include <gtest/gtest.h>

#include <QApplication>

#include "viewer/window_look.h"

namespace hintarium {

class QtTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "window_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    ApplyWindowLook();
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

}  // namespace hintarium
