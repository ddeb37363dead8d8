#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.h"

namespace quorl {

// The bookkeeping of the key-value store service: JSON objects kept in files below the
// application's data directory, opened by relative name and addressed by resource id. Every
// member may be called from any thread; each store has its own lock, so a slow save of one
// store does not hold up another.
class KeyValueStores {
 public:
  explicit KeyValueStores(std::filesystem::path dataDirectory);
  ~KeyValueStores();
  KeyValueStores(const KeyValueStores&) = delete;
  KeyValueStores& operator=(const KeyValueStores&) = delete;

  // The store of the file `relativeName` below the data directory: the members of the file over
  // `defaults` (an object no deeper than a store file may be). A missing, unreadable or malformed
  // file gives the defaults alone and is left as it is until the next save. A name already open
  // gives the same id. The page names the file, so anything but a safe store name is refused.
  Result<int> open(std::string_view relativeName, const nlohmann::json& defaults);

  // The value of `key` and whether the key exists (null and false when it does not).
  Result<std::pair<nlohmann::json, bool>> get(int rid, std::string_view key) const;

  // Replaces the value of `key` in memory and answers the store's change generation, which the
  // caller hands to saveIfUnchanged when its automatic save comes due.
  Result<std::uint64_t> set(int rid, std::string key, nlohmann::json value);

  // Writes the whole store to its file, replacing the old file in one step. Answers true.
  Result<bool> save(int rid);

  // The automatic save: writes only when `generation` is still the latest change and it has not
  // been written yet. Answers whether it wrote.
  Result<bool> saveIfUnchanged(int rid, std::uint64_t generation);

  // At exit: writes every store with changes that are not on disk yet; failures are ignored, as
  // there is no one left to tell. A store never changed is not written, so opening the
  // preferences alone never creates or replaces a file.
  void saveAll();

 private:
  struct Store;

  Store* find(int rid) const;

  std::filesystem::path dataDirectory_;
  mutable std::mutex registryMutex_;
  // Stores are never closed, so a Store* stays valid once found; the id is the index plus one.
  std::vector<std::unique_ptr<Store>> stores_;
};

inline constexpr std::size_t kMaxStoreNameLength = 128;

// Whether `name` may name a store file: one plain file name directly in the data directory (no
// folder, so never one of WebKit's own there), not hidden, of letters, digits, '.', '_' and '-',
// and at most kMaxStoreNameLength long.
bool isSafeStoreName(std::string_view name);

}  // namespace quorl
