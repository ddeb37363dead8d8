#include "lib/key_value_stores.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/atomic_file.h"
#include "lib/json_nesting.h"
#include "lib/store_file.h"

namespace quorl {

struct KeyValueStores::Store {
  Store(std::filesystem::path path, std::size_t cap, const Notice& tell)
      : file(std::move(path)), maxBytes(cap), notice(tell) {}

  const std::filesystem::path file;
  const std::size_t maxBytes;
  const Notice& notice;
  mutable std::mutex mutex;
  // The file was there but could not be taken: it is set aside before anything replaces it.
  bool damaged = false;
  nlohmann::json contents = nlohmann::json::object();
  // Counts changes; `saved` is the generation last written, so equal values mean clean.
  std::uint64_t generation = 0;
  std::uint64_t saved = 0;

  // With `mutex` held. Holding it across the write keeps saves of one file in order: an older
  // state can never be renamed over a newer one.
  Result<bool> writeLocked() {
    const std::string text = serializeStoreFile(contents);
    if (text.size() > maxBytes) {
      return Error{"the store is larger than " + std::to_string(maxBytes) +
                   " bytes, more than its file may hold"};
    }
    if (damaged) {
      auto aside = file;
      aside += ".damaged";
      // A link is renamed as a link, a pipe as a pipe: nothing is read or followed. Gone
      // meanwhile is as good as set aside.
      if (std::rename(file.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
        return Error{"cannot set aside " + file.string() + ": " + std::strerror(errno)};
      }
      damaged = false;
      if (notice) notice("set aside the damaged " + file.string() + " as " + aside.string());
    }
    Result<bool> written = replaceFileContents(file, text);
    if (written.ok()) saved = generation;
    return written;
  }
};

bool isSafeStoreName(std::string_view name) {
  if (name.empty() || name.size() > kMaxStoreNameLength || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

KeyValueStores::KeyValueStores(std::filesystem::path dataDirectory, Notice notice)
    : dataDirectory_(std::move(dataDirectory)), notice_(std::move(notice)) {}

KeyValueStores::~KeyValueStores() = default;

KeyValueStores::Store* KeyValueStores::find(int rid) const {
  std::lock_guard lock(registryMutex_);
  if (rid < 1 || static_cast<std::size_t>(rid) > stores_.size()) return nullptr;
  return stores_[static_cast<std::size_t>(rid) - 1].get();
}

Result<int> KeyValueStores::open(std::string_view relativeName, const nlohmann::json& defaults,
                                 std::size_t maxBytes) {
  if (!isSafeStoreName(relativeName)) {
    return Error{"store name must be a plain file name of letters, digits, '.', '_' and '-'"};
  }
  if (!defaults.is_object()) return Error{"store defaults must be an object"};
  if (!withinNestingLimit(defaults, kStoreNestingLimit)) return Error{"defaults nested too deeply"};
  if (maxBytes == 0 || maxBytes > kMaxStoreFileBytes) {
    return Error{"a store file holds between 1 and " + std::to_string(kMaxStoreFileBytes) +
                 " bytes"};
  }
  const std::filesystem::path file =
      (dataDirectory_ / std::filesystem::path(relativeName)).lexically_normal();

  // Held while the file is read, so that two opens of one name racing each other get one store.
  std::lock_guard lock(registryMutex_);
  for (std::size_t i = 0; i < stores_.size(); ++i) {
    if (stores_[i]->file == file) return static_cast<int>(i + 1);
  }
  auto store = std::make_unique<Store>(file, maxBytes, notice_);
  store->contents = defaults;
  const auto read = readDataFile(file, maxBytes);
  auto stored = read.ok() && read.value() ? parseStoreFile(*read.value()) : std::nullopt;
  if (stored) {
    for (auto member = stored->begin(); member != stored->end(); ++member) {
      store->contents[member.key()] = std::move(member.value());
    }
  } else if (!read.ok() || read.value()) {
    store->damaged = true;
    if (notice_) {
      notice_(read.ok() ? file.string() + " holds no store object" : read.error().message);
    }
  }
  stores_.push_back(std::move(store));
  return static_cast<int>(stores_.size());
}

Result<std::pair<nlohmann::json, bool>> KeyValueStores::get(int rid, std::string_view key) const {
  Store* store = find(rid);
  if (store == nullptr) return Error{"unknown store"};
  std::lock_guard lock(store->mutex);
  const auto found = store->contents.find(key);
  if (found == store->contents.end()) return std::pair{nlohmann::json(), false};
  return std::pair{*found, true};
}

Result<std::uint64_t> KeyValueStores::set(int rid, std::string key, nlohmann::json value) {
  Store* store = find(rid);
  if (store == nullptr) return Error{"unknown store"};
  // One level goes to the store's own object; anything deeper could not be written back.
  if (!withinNestingLimit(value, kStoreNestingLimit - 1)) return Error{"value nested too deeply"};
  std::lock_guard lock(store->mutex);
  store->contents[std::move(key)] = std::move(value);
  return ++store->generation;
}

Result<bool> KeyValueStores::save(int rid) {
  Store* store = find(rid);
  if (store == nullptr) return Error{"unknown store"};
  std::lock_guard lock(store->mutex);
  return store->writeLocked();
}

Result<bool> KeyValueStores::saveIfUnchanged(int rid, std::uint64_t generation) {
  Store* store = find(rid);
  if (store == nullptr) return Error{"unknown store"};
  std::lock_guard lock(store->mutex);
  // A later change has its own save coming; an explicit save may already have written this one.
  if (store->generation != generation || store->saved == generation) return false;
  Result<bool> written = store->writeLocked();
  if (!written.ok()) return written;
  return true;
}

void KeyValueStores::saveAll() {
  std::vector<Store*> all;
  {
    std::lock_guard lock(registryMutex_);
    for (const auto& store : stores_) all.push_back(store.get());
  }
  for (Store* store : all) {
    std::lock_guard lock(store->mutex);
    if (store->generation != store->saved) (void)store->writeLocked();
  }
}

}  // namespace quorl
