// The platform's words for its DOS codes, and a cause told in the operating
// system's words where the code came from an errno.
#include "platform/dos_text.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(DosText, EachCodeHasItsWords) {
  struct Case {
    DosCode code;
    const char* text;
  };
  const Case cases[] = {
      {dos::kFileNotFound, "File not found"},   {dos::kAccessDenied, "File access denied"},
      {dos::kLockLost, "Lock lost, change stopped"}, {dos::kDiskReadError, "Disk read error"},
      {dos::kDiskWriteError, "Disk write error"}, {1007, ""},  // the engine's own code
      {7, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DosCodeText(c.code), c.text) << c.code;
  EXPECT_EQ(UnknownCodeText(7), "error 7");
}

TEST(DosText, TheCauseIsTheSystemsWordsWhereAnErrnoGaveTheCode) {
  ForgetNotedErrno();
  EXPECT_EQ(CauseText(dos::kAccessDenied), "File access denied");
  EXPECT_EQ(CauseText(7), "error 7");
  const DosCode code = DosCodeFromErrno(EROFS, ErrnoContext::kWrite);
  EXPECT_EQ(CauseText(code), "Read-only file system");
  // Another code than the one the errno gave keeps its own words.
  EXPECT_EQ(CauseText(dos::kFileNotFound), "File not found");
  ForgetNotedErrno();
}

}  // namespace
}  // namespace platform
