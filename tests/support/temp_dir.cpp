/*
 * Creates a uniquely named directory, optionally makes it the process-wide current directory, and
 * on destruction steps back out before deleting the tree.
 */
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace testsupport {

TempDir::TempDir(Use use) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/deskhall-test-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  absolute_ = std::filesystem::absolute(pattern).string();  // also for a relative $TMPDIR
  path_ = absolute_;
  if (use == Use::kEntered) {
    std::error_code failed;
    previous_ = std::filesystem::current_path(failed).string();
    if (failed || ::chdir(absolute_.c_str()) != 0) {
      // A throwing constructor gets no destructor call, so the directory is removed here.
      std::filesystem::remove_all(absolute_, failed);
      throw std::runtime_error("cannot enter " + absolute_);
    }
    entered_ = true;
    path_ = ".";
  }
}

TempDir::~TempDir() {
  if (entered_) (void)::chdir(previous_.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(absolute_, ignored);
}

// The slash is kept: "/tmp/deskhall-test-Ab12Cd" gives "../deskhall-test-Ab12Cd".
std::string TempDir::SiblingPath() const { return ".." + absolute_.substr(absolute_.rfind('/')); }

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

}  // namespace testsupport
