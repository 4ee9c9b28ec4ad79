// The real platform's report of the running program's own path.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.hpp"

TEST(RealPlatform, TellsTheRunningProgramsOwnPath) {
  platform::install(nullptr);
  const std::filesystem::path program = platform::current().executable_path();
  ASSERT_FALSE(program.empty());
  EXPECT_TRUE(program.is_absolute());
  EXPECT_EQ(program.filename(), "qubrex_platform_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(program));
}
