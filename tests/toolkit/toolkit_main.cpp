// The toolkit test binary's entry: one QApplication for the whole process,
// made by InitToolkit before any test runs.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "toolkit/toolkit.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Headless unless a platform is chosen explicitly (screenshots under Xvfb pick
  // xcb); ctest also runs this binary to list the tests, outside any test
  // environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  quillet::InitToolkit(nullptr);
  const int result = RUN_ALL_TESTS();
  delete qApp;
  return result;
}
