// The toolkit test binary's entry: one QApplication for the whole process,
// made by InitToolkit before any test runs.
#include <gtest/gtest.h>

#include <QApplication>

#include "toolkit/toolkit.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  quillet::InitToolkit(nullptr);
  const int result = RUN_ALL_TESTS();
  delete qApp;
  return result;
}
