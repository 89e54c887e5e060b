// FileStream: a buffered sequential file with an error status, the stream
// through which the menu file is read at start-up and written at shutdown.
//
// Status is 0 while all is well and otherwise the DOS code of the first
// error; it never goes back to 0. From then on every Read delivers zeros and
// every Write is ignored, so a caller that reads a whole structure and tests
// Status once afterwards sees either all of it or the failure.
//
// The buffer is in one of three states:
//   empty              BufPtr = BufEnd = 0
//   read-ahead data    BufPtr < BufEnd; the file position stands after it
//   data to be written BufPtr > 0 = BufEnd; the file position stands where
//                      that data belongs
// The stream keeps its own file position and moves data with positioned
// reads and writes of the platform's File.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace windows {

class FileStream {
 public:
  // Open modes: high byte the DOS service, low byte the access code.
  static constexpr std::uint16_t ModeCreate = 0x3C00;  // create or truncate, read/write
  static constexpr std::uint16_t ModeOpen = 0x3D02;    // open existing, read/write
  static constexpr std::uint16_t ModeCreateNew = 0x5B00;  // create a new file (fails when the name exists), private

  // Init: allocates the buffer and opens or creates the file. A refused open
  // sets Status to the DOS code; the object still works and reads zeros.
  FileStream(platform::FileSystem& fileSystem, const std::string& name, std::uint16_t mode,
             std::uint16_t bufSize);
  // Done: Flush, close the file if Status is still 0, free the buffer.
  virtual ~FileStream();
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // --- virtual operations, in slot order after Done ---
  // Records `code` in Status unless an earlier error is already there.
  virtual void Error(std::int16_t code);
  // Writes out data waiting in the buffer, or gives back unread read-ahead.
  virtual void Flush();
  // Fills `dest` with the next `count` bytes; on any error (101 at the end
  // of the file) the whole of `dest` is zero-filled.
  virtual void Read(void* dest, std::size_t count);
  // Appends the bytes at the current position through the buffer.
  virtual void Write(const void* src, std::size_t count);

  // Done's flush and close now, with the close's own result: the Status
  // after it says whether everything reached the file.
  std::int16_t Close();

  std::int16_t Status() const { return status_; }
  // True when Status was set by a read that found the end of the file (the
  // file was read to its last byte), not by a failing call.
  bool EndOfFile() const { return endOfFile_; }
  // Writes out the buffer and cuts the file at the current position: what
  // was written through the stream is then all the file holds. Returns
  // Status afterwards.
  std::int16_t CutHere();
  // Writes out the buffer and makes what the file holds reach the disk
  // (survives a power cut). Returns Status afterwards.
  std::int16_t Sync();
  // False after a refused open (the DOS handle would be -1).
  bool HasHandle() const { return handle_ != nullptr; }
  std::uint16_t BufSize() const { return bufSize_; }

  static constexpr std::int16_t kEndOfFile = 101;  // also a short write

 private:
  bool HoldsWriteData() const { return bufPtr_ > 0 && bufEnd_ == 0; }
  bool HoldsReadAhead() const { return bufPtr_ < bufEnd_; }
  // The write-out step of Flush.
  void WriteOut();

  std::int16_t status_ = 0;
  bool endOfFile_ = false;
  std::unique_ptr<platform::File> handle_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint16_t bufSize_ = 0;
  std::uint16_t bufPtr_ = 0;
  std::uint16_t bufEnd_ = 0;
  std::uint64_t position_ = 0;  // file position of the platform File
};

}  // namespace windows
