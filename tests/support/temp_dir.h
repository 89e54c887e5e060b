// A fresh directory under $TMPDIR (or /tmp) for one test, removed with all
// its contents when the object goes away.
//
// The product keeps some names cut (a station's path and the owner's
// message directory to 40 characters, a keyed file's name to 66), so a test
// that hands paths to it names its files relative to its directory: an
// entered TempDir is the current directory while it lives, its Path() is
// "." and File(name) is "./name", whatever the length of $TMPDIR.
#pragma once

#include <string>

namespace testsupport {

class TempDir {
 public:
  enum class Use {
    kElsewhere,  // the current directory stays; Path() is absolute
    kEntered,    // the current directory while the object lives; Path() is "."
  };

  explicit TempDir(Use use = Use::kElsewhere);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // The absolute path, also of an entered directory.
  const std::string& AbsolutePath() const { return absolute_; }
  // The path from the directory of another TempDir (they are siblings):
  // "../deskhall-test-XXXXXX", short whatever the length of $TMPDIR.
  std::string SiblingPath() const;
  // Path + "/" + name; the file is not created.
  std::string File(const std::string& name) const;

 private:
  std::string absolute_;
  std::string path_;
  bool entered_ = false;
  std::string previous_;  // the current directory before an entered one
};

}  // namespace testsupport
