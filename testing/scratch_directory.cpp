#include "testing/scratch_directory.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace namemend {
namespace fs = std::filesystem;
namespace {

// A host refusal while the test sets up its files: the test cannot go on.
void Check(const std::error_code& error, const std::string& what) {
  if (error) throw std::runtime_error(what + ": " + error.message());
}

// Names are UTF-8 bytes on every host; a std::string given to fs::path
// directly would be read in the ANSI code page on Windows.
fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Always the same length, so that paths built in it have a known one.
    std::string digits = std::to_string(random() % 1000000000);
    digits.insert(0, 9 - digits.size(), '0');
    const fs::path candidate = base / ("namemend-" + digits);
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      // The host's own spelling, links resolved, so that tests can compare.
      root_ = Utf8Of(fs::canonical(candidate));
      return;
    }
  }
  throw std::runtime_error("no scratch directory under " + base.string());
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Read-only entries do not stop the removal: everything is made writable
  // for its owner again first.
  for (auto it = fs::recursive_directory_iterator(
           PathOf(root_), fs::directory_options::skip_permission_denied,
           ignored);
       !ignored && it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (!it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add,
                      ignored);
    }
  }
  fs::remove_all(PathOf(root_), ignored);
}

std::string ScratchDirectory::Path(const std::string& relative) const {
  return root_ + "/" + relative;
}

void ScratchDirectory::File(const std::string& relative,
                            const std::string& bytes, int mode) const {
  const fs::path file = PathOf(Path(relative));
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  Check(error, Utf8Of(file.parent_path()));
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.good()) throw std::runtime_error("cannot write " + Utf8Of(file));
  }
  fs::permissions(file, static_cast<fs::perms>(mode), error);
  Check(error, Utf8Of(file));
}

void ScratchDirectory::Directory(const std::string& relative) const {
  std::error_code error;
  fs::create_directories(PathOf(Path(relative)), error);
  Check(error, relative);
}

void ScratchDirectory::Link(const std::string& relative,
                            const std::string& target) const {
  std::error_code error;
  fs::create_symlink(PathOf(target), PathOf(Path(relative)), error);
  Check(error, relative);
}

void ScratchDirectory::Touch(const std::string& relative,
                             std::time_t when) const {
  const auto system = std::chrono::system_clock::from_time_t(when);
  std::error_code error;
  fs::last_write_time(PathOf(Path(relative)),
                      fs::file_time_type::clock::from_sys(system), error);
  Check(error, relative);
}

std::string ScratchDirectory::Read(const std::string& relative) const {
  std::ifstream in(PathOf(Path(relative)), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

bool ScratchDirectory::Exists(const std::string& relative) const {
  std::error_code error;
  return fs::symlink_status(PathOf(Path(relative)), error).type() !=
         fs::file_type::not_found;
}

bool ScratchDirectory::TellsLetterCaseApart() const {
  File(".case-probe");
  const bool apart = !Exists(".CASE-PROBE");
  std::error_code ignored;
  fs::remove(Path(".case-probe"), ignored);
  return apart;
}

}  // namespace namemend
