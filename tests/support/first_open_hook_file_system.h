// A FileSystem that passes every call to another one and runs an action just
// before the first open of an existing file: a test's way to change the
// directories in the middle of an operation, after its checks and before
// the keyed-file engine opens anything.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/file_system.h"
#include "platform/forwarding_file_system.h"

namespace testsupport {

class FirstOpenHookFileSystem : public platform::ForwardingFileSystem {
 public:
  FirstOpenHookFileSystem(platform::FileSystem& inner, std::function<void()> beforeFirstOpen)
      : ForwardingFileSystem(inner), hook_(std::move(beforeFirstOpen)) {}

  platform::DosCode OpenExisting(const std::string& path, std::unique_ptr<platform::File>* file) override {
    if (hook_) std::exchange(hook_, nullptr)();
    return inner_.OpenExisting(path, file);
  }
  platform::DosCode CreateTruncate(const std::string& path, std::unique_ptr<platform::File>* file) override {
    return inner_.CreateTruncate(path, file);
  }
  platform::DosCode Replace(const std::string& from, const std::string& to) override { return inner_.Replace(from, to); }
  platform::DosCode ReplaceRefusingLink(const std::string& from, const std::string& to) override {
    return inner_.ReplaceRefusingLink(from, to);
  }
  platform::DosCode RenameOver(const std::string& from, const std::string& to) override {
    return inner_.RenameOver(from, to);
  }
  bool IsSymbolicLink(const std::string& path) override { return inner_.IsSymbolicLink(path); }
  platform::DosCode Remove(const std::string& path) override { return inner_.Remove(path); }
  platform::DosCode CreateNew(const std::string& path, std::unique_ptr<platform::File>* file) override {
    return inner_.CreateNew(path, file);
  }
  platform::DosCode OpenExistingReadOnly(const std::string& path, std::unique_ptr<platform::File>* file) override {
    if (hook_) std::exchange(hook_, nullptr)();
    return inner_.OpenExistingReadOnly(path, file);
  }
  bool Ran() const { return !hook_; }

 private:
  std::function<void()> hook_;
};

}  // namespace testsupport
