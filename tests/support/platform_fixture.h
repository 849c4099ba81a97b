// A fresh platform for each test: every area reset, the virtual clock at
// noon, and an empty temporary game folder as the working directory. Also a
// headless run of a test body on the game thread.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys.h"

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes a file below the game folder ("Data/Settings.inf", "/" separators).
  void WriteFile(const std::string& name, const std::string& bytes);
  // The bytes of a file below the game folder ("" when missing).
  std::string ReadFile(const std::string& name);
  // Runs body on the game thread, headless, on the virtual clock, without
  // sound; returns the exit code.
  int RunGame(const std::function<void()>& body, const std::string& keyScript = "",
              RunOptions options = HeadlessOptions());
  static RunOptions HeadlessOptions();
  std::string folder;    // the temporary game folder
  std::string previous;  // the working directory before (the build folder under ctest)
};

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& path);
