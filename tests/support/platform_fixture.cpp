// A fresh platform and a temporary game folder for each test.
#include "tests/support/platform_fixture.h"

#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/time.h"

// Gives each test a reset platform and an empty folder of its own as the working directory, then
// undoes both. GoogleTest calls SetUp before the test body and TearDown after it, so the file
// helpers and RunGame work in the same folder. The process id and the counter in its name keep
// parallel programs and successive tests apart.
void PlatformTest::SetUp() {
  static int counter = 0;
  sys_reset();
  time_use_virtual(true, 43200.0);
  previous = std::filesystem::current_path().string();
  folder = (std::filesystem::temp_directory_path() /
            ("quorl6-platform-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
               .string();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
}

void PlatformTest::TearDown() {
  sys_reset();
  // Leaves the folder before deleting it, or the process would stand in a directory that is gone.
  // A failed removal is ignored.
  std::filesystem::current_path(previous);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

void PlatformTest::WriteFile(const std::string& name, const std::string& bytes) {
  std::filesystem::path path = std::filesystem::path(folder) / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string PlatformTest::ReadFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(folder) / name, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

RunOptions PlatformTest::HeadlessOptions() {
  RunOptions options;
  options.headless = true;
  options.virtualClock = true;
  options.sound = false;
  return options;
}

int PlatformTest::RunGame(const std::function<void()>& body, const std::string& keyScript, RunOptions options) {
  // Replaces a script already set in options, even with an empty one.
  options.keyScript = keyScript;
  return sys_run(body, options);
}

std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
