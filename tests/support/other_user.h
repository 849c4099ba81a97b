// Running part of a test as another user, for the tests of permissions: CI
// runs as root, who may read and write everything, so those tests fork a
// child that drops to an unprivileged user and its groups.
#pragma once
#include <sys/types.h>

#include <functional>
#include <vector>

struct UserIds {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;  // the supplementary groups
};

// The unprivileged user (65534) with these supplementary groups.
UserIds Nobody(std::vector<gid_t> groups = {});
// A user known to this system other than root and 65534, with its own
// primary group (the owner of a shared file); false when there is none.
bool SomeOtherUser(UserIds& user);
// True when this process may become another user (it runs as root).
bool MayBecomeOthers();
// Runs body in a forked child as that user, after asRoot (when given) has
// run in the child as root; the child's failed expectations fail the test
// (they are printed by the child). Only where MayBecomeOthers().
void RunAs(const UserIds& user, const std::function<void()>& body, const std::function<void()>& asRoot = {});
