// Files as the system's stored formats need them: whole files opened for
// reading and writing, read and written at positions, committed, closed.
//
// Errors are DOS error codes (0 = success), the codes that the system's
// messages and error reports use; errno is mapped to them in one place
// (DosCodeFromErrno). The FileSystem is an interface so that tests can run
// in memory or fail a chosen call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

using DosCode = int;

namespace dos {
inline constexpr DosCode kOk = 0;
inline constexpr DosCode kFileNotFound = 2;
inline constexpr DosCode kPathNotFound = 3;
inline constexpr DosCode kTooManyOpenFiles = 4;
inline constexpr DosCode kAccessDenied = 5;
inline constexpr DosCode kInvalidHandle = 6;
inline constexpr DosCode kOutOfMemory = 8;
inline constexpr DosCode kDiskReadError = 100;
inline constexpr DosCode kDiskWriteError = 101;
inline constexpr DosCode kFileNotOpen = 103;
}  // namespace dos

// The one place where errno becomes a DOS code.
DosCode DosCodeFromErrno(int error);

class File {
 public:
  virtual ~File() = default;
  // One positioned read or write; `transferred` receives the bytes moved
  // (fewer at the end of the file or on a full disk).
  virtual DosCode ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* transferred) = 0;
  virtual DosCode WriteAt(std::uint64_t offset, const void* buffer, std::size_t size,
                          std::size_t* transferred) = 0;
  virtual DosCode Size(std::uint64_t* size) = 0;
  // Makes the written data and the file's size visible to other
  // workstations without closing the file.
  virtual DosCode Commit() = 0;
  virtual DosCode Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for reading and writing. Tries the exact name,
  // then a case-blind match of the last component in its directory.
  // Shared directories are writable by everyone on the network, so a
  // symbolic link as the last component is never followed: it is refused
  // with kAccessDenied.
  virtual DosCode OpenExisting(const std::string& path, std::unique_ptr<File>* file) = 0;
  // Creates the file, or truncates it when it exists (spelling as given,
  // unless a case-blind match already exists). A symbolic link as the last
  // component is refused (kAccessDenied), never written through.
  virtual DosCode CreateTruncate(const std::string& path, std::unique_ptr<File>* file) = 0;
  // The same two for a user's own files (the menu file), which may be a
  // symbolic link that the user made: the link is followed.
  virtual DosCode OpenExistingFollowingLink(const std::string& path, std::unique_ptr<File>* file) {
    return OpenExisting(path, file);
  }
  virtual DosCode CreateTruncateFollowingLink(const std::string& path, std::unique_ptr<File>* file) {
    return CreateTruncate(path, file);
  }
  // Puts the file `from` in the place of `to` in one step (replacing it, or
  // its case-blind match), so that readers see the old file or the new one,
  // never a part of either. File systems without it refuse.
  virtual DosCode Replace(const std::string& from, const std::string& to) {
    (void)from;
    (void)to;
    return dos::kAccessDenied;
  }
  virtual DosCode Remove(const std::string& path) {
    (void)path;
    return dos::kAccessDenied;
  }

  // The real files of the machine.
  static FileSystem& Posix();
};

}  // namespace platform
