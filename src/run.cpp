/*
 * Prepares what the platform adapter needs, then hands control to it until the application ends.
 * The services are filled in first, the context is built on a short-lived thread that is joined
 * before anything reads its result, and the arguments are added last.
 */
#include "run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "lib/commands.h"
#include "lib/forward_launch_request.h"
#include "platform/platform.h"

namespace quorl {
namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

// Never returns, which lets callers go on as if the failed case were ruled out.
[[noreturn]] void fail(const std::string& report) {
  std::fprintf(stderr, "%s\n", report.c_str());
  std::exit(101);
}

struct ContextBuild {
  std::optional<AppContext> context;
  std::string failure;
};

// An exception leaving a thread's function would terminate the process, so its message travels
// back in `failure`, with `context` left empty.
void* buildContext(void* out) {
  auto& build = *static_cast<ContextBuild*>(out);
  try {
    build.context = AppContext{AppConfig{}, &embeddedAssets(), {}};
  } catch (const std::exception& error) {
    build.failure = error.what();
  }
  return nullptr;
}

// The context is built on a thread of its own with a fixed 8 MiB stack, whatever the default
// stack size of this system is.
AppContext buildContextOnLargeStack() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackSize);
  ContextBuild build;
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, buildContext, &build);
  pthread_attr_destroy(&attributes);
  // pthread_create returns its error number rather than setting errno.
  if (error != 0)
    fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  // `build` lives in this stack frame and the thread writes to it, so the join must precede both
  // reading it and returning.
  pthread_join(thread, nullptr);
  if (!build.context) {
    fail(build.failure + "\nthe generated application context failed during its creation");
  }
  return *build.context;
}

}  // namespace

int run(std::vector<std::string> arguments) {
  Services services;
  services.secondLaunch = forwardLaunchRequest;
  // Captures a copy, since `arguments` is moved into the context below.
  services.commands = [arguments](command::ProgramCall call) {
    return handleCommand(std::move(call), arguments);
  };
  AppContext context = buildContextOnLargeStack();
  context.arguments = std::move(arguments);
  return platform::runApplication(context, services);
}

}  // namespace quorl
