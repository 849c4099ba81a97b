// Linked into every test program of the plain build: notes whether the
// program starts a thread (its own, the platform's game, service and sound
// threads, a library's) and, at the end, fails the program when it did but
// the build does not run it under ThreadSanitizer. The build decides that
// from the test's source (QUORL6_TEST_THREADED); this catches what the
// source does not show, such as a new helper that starts a thread.
//
// Not built with the sanitizers, which define pthread_create themselves.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

#include <gtest/gtest.h>

namespace {

std::atomic<bool> threadStarted{false};

class ThreadWatch : public ::testing::Environment {
 public:
  void TearDown() override {
    if (threadStarted && !QUORL6_TEST_THREADED) {
      ADD_FAILURE() << "this test program starts a thread, but its source shows none of the ways to start one "
                       "that the test section of CMakeLists.txt looks for, so CI does not run it under "
                       "ThreadSanitizer: add the way it starts threads there";
    }
  }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new ThreadWatch);

}  // namespace

// Every thread of the process starts here, libraries' included: the
// program's own definition comes before the C library's.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  threadStarted = true;
  return real(thread, attributes, start, argument);
}
