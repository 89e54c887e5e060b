// The buffered stream: blocks of the buffer size, zeros and a status on every
// failure, and the status that never goes back to 0.
#include "windows/file_stream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "tests/windows/memory_file_system.h"

namespace {

using windows::FileStream;
using windowstest::MemoryFileSystem;

// Drives a FileStream over an in-memory file system and checks both ends: the status and bytes the
// caller gets, and the requests and contents that reach the file. The fake file system records the
// size of each write request and counts reads, so buffered bytes can be told from written ones;
// its fields set up a refused create, a full disk or a read error. Destroying a stream writes what
// is still buffered, which is why some tests end an inner scope before they look at the file.
constexpr char kPath[] = "/stream.dat";

// The values wrap at 256, so byte i holds i % 256.
std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

TEST(FileStreamTest, WritesFullBlocksAtOnceAndTheRestAtTheEnd) {
  MemoryFileSystem fs;
  const auto data = Counting(1500);
  {
    FileStream stream(fs, kPath, FileStream::ModeCreate, 1024);
    ASSERT_EQ(stream.Status(), 0);
    stream.Write(data.data(), data.size());
    // Checked while the stream still lives: 1024 of the 1500 bytes filled a block, and the other
    // 476 wait for the destructor.
    EXPECT_EQ(fs.writeCalls, (std::vector<std::size_t>{1024}));
  }
  EXPECT_EQ(fs.writeCalls, (std::vector<std::size_t>{1024, 476}));
  EXPECT_EQ(fs.Bytes(kPath), data);
}

TEST(FileStreamTest, FlushWritesTheWaitingBytes) {
  MemoryFileSystem fs;
  FileStream stream(fs, kPath, FileStream::ModeCreate, 1024);
  const auto data = Counting(1500);
  stream.Write(data.data(), data.size());
  stream.Flush();
  EXPECT_EQ(fs.writeCalls, (std::vector<std::size_t>{1024, 476}));
  stream.Flush();  // an empty buffer writes nothing
  EXPECT_EQ(fs.writeCalls.size(), 2u);
}

TEST(FileStreamTest, ReadingPastTheEndGivesZerosAndStatus101) {
  MemoryFileSystem fs;
  fs.Put(kPath, Counting(10));
  FileStream stream(fs, kPath, FileStream::ModeOpen, 1024);
  // The 0xEE fill makes any byte that Read leaves alone show up. Ten of the 17 bytes do exist, yet
  // a short read zeroes the whole destination.
  std::vector<std::uint8_t> dest(17, 0xEE);
  stream.Read(dest.data(), dest.size());
  EXPECT_EQ(dest, std::vector<std::uint8_t>(17, 0));
  EXPECT_EQ(stream.Status(), 101);
  // Every later read delivers zeros too, and writes are ignored.
  std::uint8_t more[3] = {1, 2, 3};
  stream.Read(more, sizeof more);
  EXPECT_EQ(more[0] | more[1] | more[2], 0);
  stream.Write(more, sizeof more);
  EXPECT_TRUE(fs.writeCalls.empty());
}

TEST(FileStreamTest, ReadsAcrossBufferBoundaries) {
  MemoryFileSystem fs;
  const auto data = Counting(2500);
  fs.Put(kPath, data);
  FileStream stream(fs, kPath, FileStream::ModeOpen, 1024);
  std::vector<std::uint8_t> got(2500);
  stream.Read(got.data(), 1000);
  stream.Read(got.data() + 1000, 1500);
  EXPECT_EQ(stream.Status(), 0);
  EXPECT_EQ(got, data);
  // Three fills of 1024, 1024 and 452 bytes. The first Read leaves 24 bytes in the buffer, and the
  // second starts with those.
  EXPECT_EQ(fs.readCalls, 3);
}

TEST(FileStreamTest, OpeningAMissingFileGivesStatus2AndNoHandle) {
  MemoryFileSystem fs;
  FileStream stream(fs, "/nowhere/MM.DAT", FileStream::ModeOpen, 1024);
  EXPECT_EQ(stream.Status(), 2);
  EXPECT_FALSE(stream.HasHandle());
  std::uint8_t dest[4] = {9, 9, 9, 9};
  stream.Read(dest, sizeof dest);
  EXPECT_EQ(dest[0] | dest[1] | dest[2] | dest[3], 0);
  EXPECT_EQ(stream.Status(), 2);  // the first error stays
}

TEST(FileStreamTest, RefusedCreateKeepsTheDosCode) {
  MemoryFileSystem fs;
  fs.refuseCreate = true;
  FileStream stream(fs, kPath, FileStream::ModeCreate, 1024);
  EXPECT_EQ(stream.Status(), 5);
  std::uint8_t byte = 1;
  stream.Write(&byte, 1);
  EXPECT_TRUE(fs.writeCalls.empty());
}

TEST(FileStreamTest, ShortWriteGives101AndLaterWritesAreIgnored) {
  MemoryFileSystem fs;
  fs.diskFree = 1000;
  const auto data = Counting(3000);
  FileStream stream(fs, kPath, FileStream::ModeCreate, 1024);
  stream.Write(data.data(), data.size());
  EXPECT_EQ(stream.Status(), 101);
  // The request was for 1024 bytes but only 1000 fitted. The second full block of the 3000 bytes
  // is never tried, because the status is already set.
  EXPECT_EQ(fs.writeCalls, (std::vector<std::size_t>{1024}));
  stream.Write(data.data(), 10);
  stream.Flush();
  EXPECT_EQ(fs.writeCalls.size(), 1u);
  EXPECT_EQ(fs.Bytes(kPath).size(), 1000u);
}

TEST(FileStreamTest, ReadErrorZeroFillsWithTheDosCode) {
  MemoryFileSystem fs;
  fs.Put(kPath, Counting(10));
  FileStream stream(fs, kPath, FileStream::ModeOpen, 1024);
  // Set after the open, so the open succeeds and the failure meets the first Read, which is what
  // fills the buffer.
  fs.readError = platform::dos::kDiskReadError;
  std::uint8_t dest[4] = {9, 9, 9, 9};
  stream.Read(dest, sizeof dest);
  EXPECT_EQ(dest[0] | dest[1] | dest[2] | dest[3], 0);
  EXPECT_EQ(stream.Status(), 100);
}

TEST(FileStreamTest, WritingAfterReadingGivesBackTheReadAhead) {
  MemoryFileSystem fs;
  fs.Put(kPath, Counting(10));
  {
    FileStream stream(fs, kPath, FileStream::ModeOpen, 1024);
    std::uint8_t head[3];
    stream.Read(head, sizeof head);  // buffer holds all 10, 7 unread
    const std::uint8_t patch[2] = {0xAA, 0xBB};
    stream.Write(patch, sizeof patch);
  }
  // The file position stood at 10 after the fill, but the caller had taken only 3 bytes, so the
  // patch must land at offsets 3 and 4.
  const std::vector<std::uint8_t> expected{0, 1, 2, 0xAA, 0xBB, 5, 6, 7, 8, 9};
  EXPECT_EQ(fs.Bytes(kPath), expected);
}

TEST(FileStreamTest, WritingAfterReadingTheWholeBufferAppends) {
  MemoryFileSystem fs;
  fs.Put(kPath, Counting(10));
  {
    FileStream stream(fs, kPath, FileStream::ModeOpen, 4);
    std::uint8_t head[8];
    stream.Read(head, sizeof head);  // two whole buffers, nothing left unread
    const std::uint8_t patch[3] = {0xAA, 0xBB, 0xCC};
    stream.Write(patch, sizeof patch);
  }
  // With nothing to give back the write starts at offset 8: it replaces bytes 8 and 9, and the
  // third byte extends the file to 11.
  const std::vector<std::uint8_t> expected{0, 1, 2, 3, 4, 5, 6, 7, 0xAA, 0xBB, 0xCC};
  EXPECT_EQ(fs.Bytes(kPath), expected);
}

TEST(FileStreamTest, OpenedAndOnlyReadTheFileStaysUntouched) {
  MemoryFileSystem fs;
  fs.Put(kPath, Counting(871));
  {
    FileStream stream(fs, kPath, FileStream::ModeOpen, 1024);
    std::vector<std::uint8_t> part(100);
    stream.Read(part.data(), part.size());
  }
  // The destructor must not take the 871 bytes read ahead for bytes waiting to be written.
  EXPECT_TRUE(fs.writeCalls.empty());
  EXPECT_EQ(fs.Bytes(kPath), Counting(871));
}

}  // namespace
