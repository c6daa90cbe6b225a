// Every test program runs in a temporary directory of its own, since each
// load writes its log to the current directory.
#include <gtest/gtest.h>

#include "load_harness.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  test3ds::InTemporaryDirectory();
  return RUN_ALL_TESTS();
}
