#include "tools/message_drop.h"

#include <cstdint>
#include <random>
#include <vector>

#include "platform/beneath.h"
#include "platform/private_access.h"
#include "platform/text.h"
#include "keyfiles/engine.h"
#include "sharing/sync_setting.h"
#include "stores/drop_folder.h"
#include "stores/message_drop.h"
#include "stores/private_network.h"
#include "stores/scramble.h"
#include "stores/user_record.h"
#include "tools/command_line.h"
#include "tools/user_list.h"

namespace tools {

namespace {

// The files of the user directory that the drop program trusts: the
// administrator's alone.
bool AdministratorsFile(const std::string& name, std::string* problem) {
  platform::FileFacts facts;
  if (!platform::FactsOf(name, &facts)) {
    *problem = "no " + name + " in the user directory";
    return false;
  }
  if (!facts.isRegular || facts.links != 1 || facts.uid != 0 || (facts.mode & 022) != 0) {
    *problem = name + " is not the administrator's: it must be a plain file with one link, owned by root and "
                      "writable by nobody else";
    return false;
  }
  return true;
}

DropOutcome Refused(const std::string& why) {
  DropOutcome outcome;
  outcome.told = why;
  return outcome;
}


}  // namespace

bool EnterPrivateNetwork(const std::string& userDir, std::string* problem) {
  platform::FileFacts facts;
  if (userDir.empty() || !platform::EnterDirectory(userDir, &facts)) {
    *problem = "cannot enter the user directory " + userDir;
    return false;
  }
  if (facts.uid != 0 || (facts.mode & 022) != 0) {
    *problem = "the user directory " + userDir +
               " is not a private network's: it must be owned by root and writable by nobody else";
    return false;
  }
  return true;
}

DropOutcome DropMessage(const std::string& recipientName, const std::string& input, unsigned caller, unsigned dropGroup,
                        const platform::LocalTime& now, const sharing::SyncPolicy& sync, platform::FileSystem& files) {
  stores::AccountMap map;
  std::string problem;
  if (!stores::ReadTrustedAccountMap(".", &map, &problem)) return Refused(problem);
  if (map.dropGroup != dropGroup)
    return Refused("msgdrop runs with group " + std::to_string(dropGroup) + ", but the network's drop group is " +
                   std::to_string(map.dropGroup) + ": it must be installed setgid to that group");
  const auto senderLetter = map.LetterOf(caller);
  if (!senderLetter)
    return Refused("the account " + std::to_string(caller) + " is no user of this network (" +
                   stores::kAccountMapName + ")");
  if (input.size() != stores::kDropInputSize)
    return Refused("the message must be " + std::to_string(stores::kDropInputSize) + " bytes");
  for (const char* name : {stores::kUserDataName, stores::kUserIndexName})
    if (!AdministratorsFile(name, &problem)) return Refused(problem);

  std::vector<stores::UserRecord> users;
  if (!ReadUserList(".", &users)) return Refused("cannot read the user list");
  const stores::UserRecord* sender = nullptr;
  for (const auto& user : users)
    if (sender == nullptr && stores::UserLetterOf(user.data()) == *senderLetter) sender = &user;
  if (sender == nullptr)
    return Refused(std::string("the user list has no user ") + *senderLetter + " for the account " +
                   std::to_string(caller));
  const std::string wanted =
      UserNameFromAnswer(recipientName) + (recipientName.size() > 16 ? recipientName.substr(16) : "");
  const stores::UserRecord* recipient = FindUserByName(users, wanted);
  if (recipient == nullptr) return Refused(Utf8FromStored(platform::TrimRight(wanted)) + " is not in the user list");
  DropOutcome outcome;
  outcome.recipient = stores::UserNameOf(recipient->data());
  const std::string shownRecipient = Utf8FromStored(platform::TrimRight(outcome.recipient));
  const auto owner = map.AccountOf(stores::UserLetterOf(recipient->data()));
  if (!owner) {
    outcome.told = shownRecipient + " has no account in " + stores::kAccountMapName;
    return outcome;
  }

  // Only a message directory and a drop folder of the recipient's account
  // and the drop group, which let nobody else in, are written to: the drop
  // program can only search the one and add entries to the other.
  const std::string field = stores::MessageDirOf(recipient->data());
  if (!stores::StoreDirectoryAllowed(".", field)) {
    outcome.result = stores::DeliveryResult::kStoreMissing;
    outcome.told = "no message store (" + Utf8FromStored(platform::TrimRight(field)) + ")";
    return outcome;
  }
  const std::string messageDir = stores::MessageDirectory(".", field);
  const std::string folder = stores::DropFolderOf(messageDir);
  platform::FileFacts facts;
  for (const std::string& directory : {messageDir, folder}) {
    if (!platform::FactsOf(directory, &facts) || !facts.isDirectory || facts.isLink || facts.uid != *owner ||
        facts.gid != dropGroup || (facts.mode & 07) != 0) {
      outcome.told = "the message directory of " + shownRecipient + " has no drop folder private to " +
                     shownRecipient + "'s account and the drop group (userprep makes it)";
      return outcome;
    }
  }

  stores::StoredLines lines;
  for (std::size_t i = 0; i < lines.size(); ++i)
    lines[i] = stores::PrepareLine(input.substr(i * stores::kLineLength, stores::kLineLength));
  std::random_device random;
  stores::Drop drop;
  drop.id = (static_cast<std::uint64_t>(random()) << 32) ^ random();
  drop.sender = caller;
  drop.record = stores::BuildMessageRecord(platform::DateTextOf(now).substr(0, 12), platform::TimeTextOf(now),
                                           stores::UserNameOf(sender->data()), outcome.recipient, lines);
  std::string told;
  switch (stores::PutDrop(files, folder, drop, map.dropLimit, sync.On(), random(), &told)) {
    case stores::DropResult::kDropped: outcome.result = stores::DeliveryResult::kDelivered; break;
    case stores::DropResult::kFull:
      outcome.result = stores::DeliveryResult::kRefused;
      outcome.told = "the drop folder of " + shownRecipient + " is full (" + std::to_string(map.dropLimit) +
                     " messages waiting); try again later";
      break;
    case stores::DropResult::kFailed:
      outcome.result = stores::DeliveryResult::kFailed;
      outcome.told = told;
      break;
    case stores::DropResult::kUnconfirmed:
      outcome.result = stores::DeliveryResult::kUnconfirmed;
      outcome.told = told;
      break;
  }
  return outcome;
}

}  // namespace tools
