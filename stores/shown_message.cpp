#include "stores/shown_message.h"

#include "platform/bytes.h"

namespace stores {

bool StoreHoldsShownMessage(keyfiles::DataFile& data, const MessageEntry& shown) {
  // Only records of the file: record 0 is the header, and reading past the
  // end would be a fatal disk read error for a list that is merely stale.
  if (shown.RecNo < 1 || shown.RecNo >= keyfiles::FileRecCount(data)) return false;
  MessageRecord record{};
  keyfiles::GetRec(data, shown.RecNo, record.data());
  if (platform::LoadI32(record.data() + message_record::kStatus) != 0) return false;  // a free record
  const MessageEntry stored = ReadMessageRecord(record, shown.RecNo);
  return stored.Date == shown.Date && stored.Time == shown.Time && stored.Sender == shown.Sender &&
         stored.Recipient == shown.Recipient && stored.Text == shown.Text;
}

}  // namespace stores
