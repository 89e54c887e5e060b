// The keyed record file engine: its globals, start-up and configuration.
//
// The engine is a set of procedures over caller-owned handles (DataFile,
// IndexFile) with one global success flag. Only a refused open or create is
// reported to the caller, through CallOK(); every other failure is fatal:
// the error report is written ("VIRIDED.ERR"), shown, and the program ends
// by throwing platform::ProgramEnd (see error_report.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "platform/report_screen.h"

namespace keyfiles {

// Record number within a data file; record 0 is the header.
using DataRef = std::int32_t;

inline constexpr int MaxDataRecSize = 224;
inline constexpr int MinDataRecSize = 14;
inline constexpr int MaxKeyLen = 16;
inline constexpr int PageItems = 22;
inline constexpr int MinPageItems = 11;
inline constexpr int PageStackSlots = 11;
inline constexpr int WorkRecSize = 564;

// Error codes of the engine itself (StatusCode); platform codes are the DOS
// codes of platform/file_system.h, 100 and 101 the failed record transfers.
namespace codes {
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kRecordTooLarge = 1000;
inline constexpr int kRecordTooSmall = 1001;
inline constexpr int kKeyTooLong = 1002;
inline constexpr int kDataRecSizeDiffers = 1003;
inline constexpr int kIndexPageSizeDiffers = 1004;
inline constexpr int kNoMemoryForPageStack = 1005;
// Found while reading: a page reference outside the file, an item count
// above 22, a tree deeper than its file can hold (a cycle), a damaged root.
inline constexpr int kIndexDamaged = 1006;
// Found while reading: a free chain that points outside the file, that
// outlasts its FreeCount (a loop) or a header whose counts do not fit the
// file; also DeleteRec of a record number outside the file.
inline constexpr int kDataDamaged = 1007;
}  // namespace codes

// Runs once at program start, before any other engine routine: sets
// CallOK, clears StatusCode and the registered routine names, takes the page
// stack and the work record.
void KeyFilesInit();

// The success flag: set by MakeFile, OpenFile, MakeIndex, OpenIndex and the
// key routines.
bool CallOK();
// The current error code (0, a DOS code, 100/101, or 1000..1007).
int StatusCode();

// The forms of the open calls (and of the checks and rebuilds) without a
// file system use the machine's (platform::FileSystem::Posix()); a caller
// that has one of its own (a change's, a network's, a test's) passes it.

// Whether a file opens at all through the machine's file system, without
// reading it as an engine file (a caller can so test a shared file before
// it holds the file's lock, and makes no lock file beside a file that is
// not there).
bool FileOpens(const std::string& path);
// The same through `files`.
bool FileOpens(platform::FileSystem& files, const std::string& path);

// Where the fatal error report is shown (a box and a key wait on a screen,
// or lines on standard error); it also gives the clock the report file is
// dated by. nullptr (the default): nothing shown, the machine's clock. The
// screen must outlive its registration.
void SetErrorScreen(platform::ReportScreen* screen);
// The file system the report file VIRIDED.ERR is written through (in the
// current directory); nullptr (the default): the machine's. It decides
// nothing else: every engine file goes through the file system its open
// call is given.
void SetReportFileSystem(platform::FileSystem* files);

}  // namespace keyfiles
