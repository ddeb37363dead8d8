#include "platform/gtk/files/file_listings.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace quorl::gtk {

FileListings::FileListings(Hooks hooks) : hooks_(std::move(hooks)), worker_([this] { work(); }) {}

FileListings::~FileListings() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
  // What the page has not been sent yet goes with the player.
  if (flushSource_) g_source_remove(flushSource_);
}

void FileListings::start(command::ListAudioFiles request) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  wake_.notify_one();
}

void FileListings::work() {
  for (;;) {
    command::ListAudioFiles request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !requests_.empty(); });
      if (stopping_) return;
      request = std::move(requests_.front());
      requests_.pop_front();
    }
    list(request);
  }
}

void FileListings::list(const command::ListAudioFiles& request) {
  ListingHooks hooks;
  hooks.inScope = hooks_.inScope;
  hooks.stopped = [this] { return stopping_.load(); };
  hooks.trackPlaces = [&](const std::vector<std::string>& paths) {
    return hooks_.trackPlaces(paths, hooks.stopped);
  };
  hooks.found = [&](std::vector<CliAudioFile> files) {
    if (request.picked) {
      for (const auto& file : files) hooks_.allowPicked(file.path);
    }
    event::ListedFiles part;
    part.listing = request.listing;
    part.files = std::move(files);
    post(std::move(part));
  };
  auto tally = listAudioFiles(request.paths, request.cwd, request.picked, hooks);
  event::ListedFiles last;
  last.listing = request.listing;
  last.done = true;
  last.skipped = static_cast<int>(std::min<std::size_t>(tally.skipped, INT_MAX));
  last.capped = tally.capped;
  last.problems = std::move(tally.problems);
  post(std::move(last));
}

void FileListings::post(event::ListedFiles part) {
  std::lock_guard lock(mutex_);
  // Parts of one request that the page has not been sent yet go as one.
  if (!outgoing_.empty() && outgoing_.back().listing == part.listing && !outgoing_.back().done) {
    auto& waiting = outgoing_.back();
    waiting.files.insert(waiting.files.end(), std::make_move_iterator(part.files.begin()),
                         std::make_move_iterator(part.files.end()));
    waiting.done = part.done;
    waiting.skipped = part.skipped;
    waiting.capped = part.capped;
    waiting.problems = std::move(part.problems);
  } else {
    outgoing_.push_back(std::move(part));
  }
  if (flushSource_) return;
  // A source of the main loop's own rather than an invoke, which would run the flush right here
  // on the worker, under the lock, whenever the main thread is not iterating its loop.
  flushSource_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) {
        static_cast<FileListings*>(self)->flush();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void FileListings::flush() {
  std::vector<event::ListedFiles> parts;
  {
    std::lock_guard lock(mutex_);
    parts = std::exchange(outgoing_, {});
    flushSource_ = 0;
  }
  for (auto& part : parts) hooks_.send(std::move(part));
}

}  // namespace quorl::gtk
