// A fresh directory under $TMPDIR (or /tmp) for one test, removed with all
// its contents when the object goes away.
#pragma once

#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Path + "/" + name; the file is not created.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace testsupport
