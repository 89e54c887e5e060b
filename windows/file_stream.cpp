#include "windows/file_stream.h"

#include <algorithm>
#include <cstring>

namespace windows {

FileStream::FileStream(platform::FileSystem& fileSystem, const std::string& name, std::uint16_t mode,
                       std::uint16_t bufSize)
    : bufSize_(std::max<std::uint16_t>(bufSize, 1)) {
  buffer_ = std::make_unique<std::uint8_t[]>(bufSize_);
  // The whole name is used: the 79-character limit of DOS paths would open
  // a different file on a longer Linux path.
  platform::DosCode code = platform::dos::kOk;
  // Streams carry the user's own files (the menu file): no symbolic link
  // is followed, and a new file is writable by its owner alone.
  switch (mode >> 8) {
    case ModeCreate >> 8:
      code = fileSystem.CreateTruncate(name, &handle_);
      break;
    case ModeCreateNew >> 8:
      code = fileSystem.CreateNewPrivate(name, &handle_);
      break;
    case ModeOpen >> 8:
      code = fileSystem.OpenExisting(name, &handle_);
      break;
    default:
      code = 1;  // DOS: invalid function
      break;
  }
  if (code != platform::dos::kOk) {
    handle_.reset();
    Error(static_cast<std::int16_t>(code));
  }
}

FileStream::~FileStream() {
  Flush();
  // A stream whose status went bad after the open is closed too, by the
  // File's own end, so that no handle stays open.
  if (status_ == 0 && handle_ != nullptr) handle_->Close();
}

std::int16_t FileStream::Close() {
  Flush();
  if (handle_ != nullptr) {
    const platform::DosCode code = status_ == 0 ? handle_->Close() : platform::dos::kOk;
    handle_.reset();
    if (code != platform::dos::kOk) Error(static_cast<std::int16_t>(code));
  }
  return status_;
}

std::int16_t FileStream::CutHere() {
  Flush();
  if (status_ == 0 && handle_ != nullptr) {
    const platform::DosCode code = handle_->Truncate(position_);
    if (code != platform::dos::kOk) Error(static_cast<std::int16_t>(code));
  }
  return status_;
}

std::int16_t FileStream::Sync() {
  Flush();
  if (status_ == 0 && handle_ != nullptr) {
    const platform::DosCode code = handle_->Sync();
    if (code != platform::dos::kOk) Error(static_cast<std::int16_t>(code));
  }
  return status_;
}

void FileStream::Error(std::int16_t code) {
  if (status_ == 0) status_ = code;
}

void FileStream::WriteOut() {
  if (!HoldsWriteData()) return;
  const std::size_t pending = bufPtr_;
  std::size_t written = 0;
  const platform::DosCode code = handle_->WriteAt(position_, buffer_.get(), pending, &written);
  position_ += written;
  bufPtr_ = 0;
  bufEnd_ = 0;
  if (code != platform::dos::kOk) {
    Error(static_cast<std::int16_t>(code));
  } else if (written < pending) {
    Error(kEndOfFile);
  }
}

void FileStream::Flush() {
  if (status_ != 0) return;
  if (HoldsWriteData()) {
    WriteOut();
  } else if (HoldsReadAhead()) {
    // Give the unread bytes back to the file.
    position_ -= static_cast<std::uint64_t>(bufEnd_ - bufPtr_);
  }
  bufPtr_ = 0;
  bufEnd_ = 0;
}

void FileStream::Read(void* dest, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(dest);
  if (status_ == 0) WriteOut();  // sync for reading
  std::size_t delivered = 0;
  while (status_ == 0 && delivered < count) {
    if (bufPtr_ >= bufEnd_) {
      std::size_t got = 0;
      const platform::DosCode code = handle_->ReadAt(position_, buffer_.get(), bufSize_, &got);
      position_ += got;
      bufPtr_ = 0;
      bufEnd_ = static_cast<std::uint16_t>(got);
      if (code != platform::dos::kOk) {
        Error(static_cast<std::int16_t>(code));
      } else if (got == 0) {
        endOfFile_ = status_ == 0;
        Error(kEndOfFile);
      }
      continue;
    }
    const std::size_t take = std::min<std::size_t>(count - delivered, bufEnd_ - bufPtr_);
    std::memcpy(out + delivered, buffer_.get() + bufPtr_, take);
    bufPtr_ = static_cast<std::uint16_t>(bufPtr_ + take);
    delivered += take;
  }
  if (status_ != 0 && count > 0) std::memset(out, 0, count);
}

void FileStream::Write(const void* src, std::size_t count) {
  if (status_ != 0) return;
  if (bufEnd_ > 0) {  // sync for writing: drop the read-ahead, read or not
    position_ -= static_cast<std::uint64_t>(bufEnd_ - bufPtr_);
    bufPtr_ = 0;
    bufEnd_ = 0;
  }
  const auto* in = static_cast<const std::uint8_t*>(src);
  std::size_t taken = 0;
  while (taken < count) {
    if (bufPtr_ >= bufSize_) {
      WriteOut();
      if (status_ != 0) return;
    }
    const std::size_t take = std::min<std::size_t>(count - taken, bufSize_ - bufPtr_);
    std::memcpy(buffer_.get() + bufPtr_, in + taken, take);
    bufPtr_ = static_cast<std::uint16_t>(bufPtr_ + take);
    taken += take;
  }
}

}  // namespace windows
