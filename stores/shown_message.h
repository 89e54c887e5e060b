// The check before the owner's delete: does the store still hold the
// message that the window shows?
//
// A window's list is a copy made at its last load. Meanwhile another desk of
// the same owner may have deleted that message, and a delivery may have
// reused its record, even under the same key when it came in the same
// second. A delete by record number and key alone would then remove the new
// message. So the record is read under the store's lock and compared, field
// by field, with the message on screen; only while they agree is the
// message deleted.
#pragma once

#include "keyfiles/data_file.h"
#include "stores/message_record.h"

namespace stores {

// True when record `shown.RecNo` of the open store is in use and holds
// exactly the shown message: its Date, Time, Sender, Recipient and Text.
// A record number outside the file or a free record gives false; nothing is
// written. The caller holds the store's lock.
bool StoreHoldsShownMessage(keyfiles::DataFile& data, const MessageEntry& shown);

}  // namespace stores
