// The one table of result texts: what the desk's status line and the tools
// tell for each delivery, delete and broadcast result, and that a tool's
// report holds no control byte whatever a problem text names.
#include "stores/result_texts.h"

#include <gtest/gtest.h>

namespace stores {
namespace {

// Each case feeds one Delivery to both text functions. Standard output speaks only when the
// message is stored, so a script can tell success from it; a problem that comes with a stored
// message becomes a warning on standard error instead of a refusal.
TEST(ResultTexts, EachDeliveryIsToldOnceOnTheDeskAndByATool) {
  struct Case {
    DeliveryResult result;
    const char* problem;
    const char* status;  // the desk's status line
    const char* out;     // a tool's standard output
    const char* err;     // and standard error
  };
  // The problem text isn't always passed on: for kLockBusy the desk drops "try again" and shows
  // its own short wording, while the tool prints the problem whole. With an empty problem, as for
  // kRefused, both fall back to a fixed text.
  const Case cases[] = {
      {DeliveryResult::kDelivered, "", "", "delivered to BOB\n", ""},
      {DeliveryResult::kDelivered, "cannot renew the change stamp B/Message.FLG: Disk full",
       "Delivered to BOB, but cannot renew the change stamp B/Message.FLG: Disk full", "delivered to BOB\n",
       "msgpost: warning: cannot renew the change stamp B/Message.FLG: Disk full\n"},
      {DeliveryResult::kDeliveredCloseFailed, "",
       "Delivered to BOB, but closing the message store after the delivery failed (the message is stored)",
       "delivered to BOB\n",
       "msgpost: warning: closing the message store after the delivery failed (the message is stored)\n"},
      {DeliveryResult::kLockBusy, "message store busy, try again", "Not delivered to BOB: message store busy", "",
       "msgpost: not delivered to BOB: message store busy, try again\n"},
      {DeliveryResult::kRefused, "", "Not delivered to BOB: refused by msgdrop", "",
       "msgpost: not delivered to BOB: refused by msgdrop\n"},
      {DeliveryResult::kUnconfirmed, "", "Delivery to BOB not confirmed: msgdrop ended", "",
       "msgpost: not delivered to BOB: the drop program ended without an answer; the message may have been "
       "delivered\n"},
      {DeliveryResult::kNotWritable, "cannot write in B: Permission denied",
       "Not delivered to BOB: cannot write in B: Permission denied", "",
       "msgpost: not delivered to BOB: cannot write in B: Permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const Delivery delivery{c.result, c.problem};
    // The name goes in padded with blanks and must come out trimmed, or "Delivered to BOB, but"
    // would show a gap before the comma.
    EXPECT_EQ(DeliveryStatusText("BOB             ", delivery), c.status);
    const ToolReport report = DeliveryReport("msgpost", "BOB", delivery);
    EXPECT_EQ(report.out, c.out);
    EXPECT_EQ(report.err, c.err);
  }
}

// An empty result means there is nothing to tell. kNotHeld is as silent as kDeleted, while
// kKeyMissing has a text of its own.
TEST(ResultTexts, DeletesAndBroadcasts) {
  EXPECT_EQ(DeleteStatusText(DeleteResult::kDeleted, ""), "");
  EXPECT_EQ(DeleteStatusText(DeleteResult::kNotHeld, ""), "");
  EXPECT_EQ(DeleteStatusText(DeleteResult::kKeyMissing, ""), kDeleteKeyMissingText);
  EXPECT_EQ(DeleteStatusText(DeleteResult::kLockBusy, "message store busy, try again"),
            "Not deleted: message store busy, try again");
  EXPECT_EQ(DeleteStatusText(DeleteResult::kFailed, ""), "Not deleted: the delete failed");
  EXPECT_EQ(BroadcastStatusText(PostResult::kPosted, ""), "");
  EXPECT_EQ(BroadcastStatusText(PostResult::kNoItem, ""), "");
  // A busy channel is told bare, without the "Not broadcast: " that kFull gets in front of its
  // problem.
  EXPECT_EQ(BroadcastStatusText(PostResult::kLockBusy, "Broadcast channel in use! Try again!"),
            "Broadcast channel in use! Try again!");
  EXPECT_EQ(BroadcastStatusText(PostResult::kFull, "S.DAT is full"), "Not broadcast: S.DAT is full");
  EXPECT_EQ(BroadcastReport("newspost", PostResult::kPosted, ""), "");
  EXPECT_EQ(BroadcastReport("newspost", PostResult::kPosted, "cannot renew"), "newspost: warning: cannot renew\n");
  // With no problem given, the report supplies the busy text itself.
  EXPECT_EQ(BroadcastReport("newspost", PostResult::kLockBusy, ""), "newspost: Broadcast channel in use! Try again!\n");
  EXPECT_EQ(BroadcastReport("newspost", PostResult::kNoStation, "no station (S.DAT: No such file or directory)"),
            "newspost: not added: no station (S.DAT: No such file or directory)\n");
}

// A problem naming a planted file with escape bytes: each control byte
// shows as its PC glyph, the line end stays the only one.
TEST(ResultTexts, AToolsReportHoldsNoControlByte) {
  const std::string planted = "B/\x1b]0;owned\x07\x1b[2J\r\nX\x7f";
  for (const std::string& line :
       {DeliveryReport("msgdrop", "BOB", {DeliveryResult::kFailed, planted}).err,
        DeliveryReport("msgdrop", "BOB", {DeliveryResult::kDelivered, planted}).err,
        BroadcastReport("newspost", PostResult::kFailed, planted), BroadcastReport("newspost", PostResult::kPosted, planted)}) {
    SCOPED_TRACE(line);
    // On an empty line find gives npos and size() - 1 wraps round to the same value, so the next
    // check would pass without this one.
    ASSERT_FALSE(line.empty());
    // The first line end must be the last byte, so the one inside the planted name can't have come
    // through.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    // The bound leaves out the closing line end, itself a byte below 0x20.
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      // Where char is signed, glyph bytes such as 0xE2 would be negative and count as below 0x20.
      const auto byte = static_cast<unsigned char>(line[i]);
      EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "control byte " << int{byte} << " at " << i;
    }
    EXPECT_NE(line.find("\xE2\x86\x90]0;owned"), std::string::npos) << "ESC shown as its glyph";
  }
}

}  // namespace
}  // namespace stores
