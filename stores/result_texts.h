// The words of every result of a delivery, a delete and a broadcast, in
// one table: the desk's status line and every tool (msgpost, msgdrop,
// newspost) tell a result through these, so that a result reads the same
// wherever it is told.
//
// A result comes with its problem text (the store's or station's own
// words: "message store busy, try again", "cannot write in users/B:
// Permission denied"); the table gives the words for a result that came
// without one. A report for a terminal (the tools') shows every control
// byte as its glyph (platform::ControlBytesVisible): the problem names
// files, and a file name may hold any byte.
#pragma once

#include <string>

#include "stores/delivery.h"
#include "stores/message_store.h"
#include "stores/station_file.h"

namespace stores {

// The cause of a delivery not made, or the warning of one made: the
// problem when there is one, else the result's own words ("" for a plain
// delivery).
std::string DeliveryCauseText(const Delivery& delivery);

// The desk's status line after one delivery to `recipientName` (16
// characters, filled): "" for a plain delivery (nothing is told of a
// success), "Delivered to BOB, but <warning>", "Not delivered to BOB:
// message store busy", "Not delivered to BOB: <cause>", "Delivery to BOB
// not confirmed: msgdrop ended".
std::string DeliveryStatusText(const std::string& recipientName, const Delivery& delivery);

// What a tool prints for one delivery to the recipient `shownName`
// (UTF-8, for the terminal): a delivery made gives "delivered to BOB" on
// standard output (`out`) and a warning, when there is one, as
// "PROGRAM: warning: ..." on standard error (`err`); one not made gives
// "PROGRAM: not delivered to BOB: <cause>" on standard error. Each line
// ends with a line end; every control byte is made visible.
struct ToolReport {
  std::string out;
  std::string err;
};
ToolReport DeliveryReport(const std::string& program, const std::string& shownName, const Delivery& delivery);

// The desk's status line after the owner's delete: "" when there is
// nothing to tell (deleted, or the list was stale and is reloaded), the
// fixed text of a damaged key, "Not deleted: <cause>" otherwise.
std::string DeleteStatusText(DeleteResult result, const std::string& problem);

// The desk's status line after a broadcast: "" for one made without a
// warning and for no item, "Broadcast, but <warning>", the still text
// "Broadcast channel in use! Try again!" for a busy station,
// "Not broadcast: <cause>" otherwise.
std::string BroadcastStatusText(PostResult result, const std::string& problem);
// What newspost prints on standard error for its broadcast ("" for one
// made without a warning): "newspost: warning: ...", "newspost: Broadcast
// channel in use! Try again!", "newspost: not added: <cause>"; control
// bytes made visible.
std::string BroadcastReport(const std::string& program, PostResult result, const std::string& problem);

// The desk's status line when the station on display is shown as it was
// because a journal beside it is refused: "News shown as it was: <the
// journal and the cause>".
std::string StationRefusedStatusText(const std::string& refusal);

// The texts that the desk shows of itself, not as a problem's words.
inline constexpr char kBroadcastBusyText[] = "Broadcast channel in use! Try again!";
inline constexpr char kDeleteKeyMissingText[] = "Message Not Deleted: Its Key Is Damaged, Run Deskcheck --repair!";

}  // namespace stores
