// Forked children that run part of a test as another user.
#include "tests/support/other_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

UserIds Nobody(std::vector<gid_t> groups) { return UserIds{65534, 65534, std::move(groups)}; }

bool SomeOtherUser(UserIds& user) {
  ::setpwent();
  bool found = false;
  while (const passwd* entry = ::getpwent()) {
    if (entry->pw_uid == 0 || entry->pw_uid == 65534 || entry->pw_gid == 0 || entry->pw_gid == 65534) continue;
    user = UserIds{entry->pw_uid, entry->pw_gid, {entry->pw_gid}};
    found = true;
    break;
  }
  ::endpwent();
  return found;
}

bool MayBecomeOthers() { return ::geteuid() == 0; }

namespace {

// The parts of the running test's result recorded so far.
int PartsSoFar() { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

// Whether a failure was recorded after the first `parts` parts: the child's
// own, not one the test had before the fork.
bool FailedSince(int parts) {
  const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  for (int i = parts; i < result->total_part_count(); i++)
    if (result->GetTestPartResult(i).failed()) return true;
  return false;
}

}  // namespace

void RunAs(const UserIds& user, const std::function<void()>& body, const std::function<void()>& asRoot) {
  ASSERT_TRUE(MayBecomeOthers());
  std::fflush(nullptr);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int parts = PartsSoFar();
    if (asRoot) asRoot();
    if (FailedSince(parts)) {
      std::fflush(nullptr);
      ::_exit(1);
    }
    bool dropped = ::setgroups(user.groups.size(), user.groups.data()) == 0 && ::setgid(user.gid) == 0 &&
                   ::setuid(user.uid) == 0;
    if (!dropped) {
      std::fprintf(stderr, "could not become user %u\n", unsigned(user.uid));
      std::fflush(nullptr);
      ::_exit(2);
    }
    body();
    std::fflush(nullptr);
    ::_exit(FailedSince(parts) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << "the child as user " << user.uid << " ended on signal " << WTERMSIG(status);
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the child as user " << user.uid << " failed (its output is above)";
}
