/*
 * Chooses the words for the results of deliveries, deletes and broadcasts. The three Words
 * functions hold a text for each result, and Or puts the caller's problem text before them. On top
 * of these, the StatusText functions build a line for the desk, without a line end, and the Report
 * functions build lines for a terminal, which pass through Line. An empty string means that there
 * is nothing to tell.
 */
#include "stores/result_texts.h"

#include "platform/cp437.h"
#include "platform/text.h"

namespace stores {

namespace {

// The words of a delivery result that came without a problem text.
std::string DeliveryWords(DeliveryResult result) {
  // Without a default label a compiler can warn when a new result has no words here; the return
  // after the switch serves a value outside the enumeration.
  switch (result) {
    case DeliveryResult::kDelivered: return "";
    case DeliveryResult::kDeliveredCloseFailed:
      return "closing the message store after the delivery failed (the message is stored)";
    case DeliveryResult::kLockBusy: return "message store busy, try again";
    case DeliveryResult::kStoreMissing: return "no message store";
    case DeliveryResult::kIndexMissing: return "the message store has no index file";
    case DeliveryResult::kNotWritable: return "the message store cannot be changed from here";
    case DeliveryResult::kFailed: return "the delivery failed";
    case DeliveryResult::kRefused: return "refused by msgdrop";
    case DeliveryResult::kUnconfirmed:
      return "the drop program ended without an answer; the message may have been delivered";
  }
  return "not delivered";
}

std::string DeleteWords(DeleteResult result) {
  switch (result) {
    case DeleteResult::kDeleted:
    case DeleteResult::kNotHeld: return "";
    case DeleteResult::kKeyMissing: return kDeleteKeyMissingText;
    case DeleteResult::kLockBusy: return "message store busy, try again";
    case DeleteResult::kNoStore: return "no message store";
    case DeleteResult::kNotWritable: return "the message store cannot be changed from here";
    case DeleteResult::kFailed: return "the delete failed";
  }
  return "not deleted";
}

std::string BroadcastWords(PostResult result) {
  switch (result) {
    case PostResult::kPosted:
    case PostResult::kNoItem: return "";
    case PostResult::kLockBusy: return kBroadcastBusyText;
    case PostResult::kNoStation: return "no station";
    case PostResult::kNotWritable: return "the station cannot be changed from here";
    case PostResult::kFailed: return "the broadcast failed";
    case PostResult::kFull: return "the station is full";
  }
  return "not broadcast";
}

std::string Or(const std::string& problem, const std::string& words) { return problem.empty() ? words : problem; }

// The line end is added after the conversion, since it is a control byte itself and would
// otherwise be turned into a glyph.
std::string Line(const std::string& text) { return platform::ControlBytesVisible(text) + "\n"; }

}  // namespace

std::string DeliveryCauseText(const Delivery& delivery) { return Or(delivery.problem, DeliveryWords(delivery.result)); }

std::string DeliveryStatusText(const std::string& recipientName, const Delivery& delivery) {
  // The name comes filled with blanks; untrimmed, they would stand between it and the words that
  // follow.
  const std::string name = platform::TrimRight(recipientName);
  if (DeliveryMade(delivery.result)) {
    // For a delivery that was made the cause is a warning: kDeliveredCloseFailed has words of its
    // own, while kDelivered has none and warns only when a problem text came with it.
    const std::string warning = DeliveryCauseText(delivery);
    return warning.empty() ? std::string() : "Delivered to " + name + ", but " + warning;
  }
  // Busy and unconfirmed have fixed wording here and leave out delivery.problem; DeliveryReport
  // shows the problem for both.
  switch (delivery.result) {
    case DeliveryResult::kLockBusy: return "Not delivered to " + name + ": message store busy";
    case DeliveryResult::kUnconfirmed: return "Delivery to " + name + " not confirmed: msgdrop ended";
    default: return "Not delivered to " + name + ": " + DeliveryCauseText(delivery);
  }
}

ToolReport DeliveryReport(const std::string& program, const std::string& shownName, const Delivery& delivery) {
  ToolReport report;
  const std::string cause = DeliveryCauseText(delivery);
  // A delivery made with a warning fills both texts: "delivered to BOB" goes to out and "msgpost:
  // warning: ..." to err. One not made leaves out empty.
  if (DeliveryMade(delivery.result)) {
    report.out = Line("delivered to " + shownName);
    if (!cause.empty()) report.err = Line(program + ": warning: " + cause);
  } else {
    report.err = Line(program + ": not delivered to " + shownName + ": " + cause);
  }
  return report;
}

std::string DeleteStatusText(DeleteResult result, const std::string& problem) {
  switch (result) {
    case DeleteResult::kDeleted:
    // These two return before the problem is looked at, so a problem text passed with them is not
    // shown.
    case DeleteResult::kNotHeld: return "";
    case DeleteResult::kKeyMissing: return kDeleteKeyMissingText;
    default: return "Not deleted: " + Or(problem, DeleteWords(result));
  }
}

std::string BroadcastStatusText(PostResult result, const std::string& problem) {
  switch (result) {
    // A problem beside kPosted is a warning, such as a stamp that was not renewed: the item is in
    // the station, so the text must not read as a failure.
    case PostResult::kPosted: return problem.empty() ? std::string() : "Broadcast, but " + problem;
    case PostResult::kNoItem: return "";
    case PostResult::kLockBusy: return kBroadcastBusyText;
    default: return "Not broadcast: " + Or(problem, BroadcastWords(result));
  }
}

std::string BroadcastReport(const std::string& program, PostResult result, const std::string& problem) {
  switch (result) {
    case PostResult::kPosted: return problem.empty() ? std::string() : Line(program + ": warning: " + problem);
    // The fixed text stands in for any problem passed along, so a busy station reads the same here
    // as on the desk's status line.
    case PostResult::kLockBusy: return Line(program + ": " + kBroadcastBusyText);
    default: return Line(program + ": not added: " + Or(problem, BroadcastWords(result)));
  }
}

std::string StationRefusedStatusText(const std::string& refusal) { return "News shown as it was: " + refusal; }

}  // namespace stores
