// A directory held open by its descriptor (O_PATH: it reads and writes
// nothing by itself), with the traits of its file system read through it
// once: the user directory of a network as a program opened it. It is no
// held directory of beneath.h: no name is looked up through it unless its
// holder asks.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system_traits.h"

namespace platform {

class DirectoryDescriptor {
 public:
  // The directory `path` (as the program names it) held from now on;
  // nullptr when it is not a directory or cannot be opened.
  static std::unique_ptr<DirectoryDescriptor> Open(const std::string& path);
  ~DirectoryDescriptor();
  DirectoryDescriptor(const DirectoryDescriptor&) = delete;
  DirectoryDescriptor& operator=(const DirectoryDescriptor&) = delete;

  const std::string& Name() const { return name_; }
  const FileSystemTraits& Traits() const { return traits_; }
  // The held directory's path from the root, free of symbolic links, as
  // the kernel knows it now; "" when it cannot be told.
  std::string ResolvedPath() const;

 private:
  DirectoryDescriptor(int fd, std::string name);

  int fd_;
  std::string name_;
  FileSystemTraits traits_;
};

}  // namespace platform
