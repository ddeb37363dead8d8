#pragma once

// A scratch directory of real files for tests that need the file system; removed with
// everything in it when the test ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace quorl::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorl-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      // Canonical, so that expected paths compare equal to what realpath answers.
      root_ = std::filesystem::canonical(pattern);
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return root_; }
  std::filesystem::path operator/(std::string_view relative) const { return root_ / relative; }

  std::filesystem::path file(std::string_view relative, std::string_view contents = "") const {
    const auto target = root_ / relative;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << contents;
    return target;
  }

  std::filesystem::path dir(std::string_view relative) const {
    const auto target = root_ / relative;
    std::filesystem::create_directories(target);
    return target;
  }

  // A symbolic link at `relative` whose target is `target` as written (relative or absolute).
  std::filesystem::path link(std::string_view relative, const std::filesystem::path& target) const {
    const auto at = root_ / relative;
    std::filesystem::create_directories(at.parent_path());
    std::filesystem::create_symlink(target, at);
    return at;
  }

  std::string read(std::string_view relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path root_;
};

}  // namespace quorl::testing
