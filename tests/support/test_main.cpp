// Every test program runs in a temporary directory of its own, since each
// load writes its log to the current directory; the directory goes when the
// program ends.
#include <gtest/gtest.h>

#include <filesystem>

#include "load_harness.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  test3ds::InTemporaryDirectory();
  const std::filesystem::path directory = std::filesystem::current_path();
  int status = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::current_path("/", ignored);
  std::filesystem::remove_all(directory, ignored);
  return status;
}
