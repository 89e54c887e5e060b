#include "tools/message_drop.h"

#include <vector>

#include "platform/beneath.h"
#include "platform/private_access.h"
#include "platform/text.h"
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

// The names a delivery opens and writes in place in a store directory,
// each of which must be a plain file with one link where it exists. The
// journal and the stamp are not among them: the journal is only made new
// (never through an existing name) and read without following a link,
// and the stamp is replaced by a rename, which replaces a link itself;
// both are renamed by other deliveries at any moment, so a look at them
// before the lock would race those.
constexpr const char* kStoreFileNames[] = {"Message.dat", "Message.nx1", "Message.lck"};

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

DropOutcome DropMessage(const std::string& recipientName, const std::string& input, unsigned caller,
                        unsigned dropGroup, const platform::LocalTime& now) {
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

  const std::string field = stores::MessageDirOf(recipient->data());
  const auto store = stores::OpenStoreDirectory(".", field);
  if (store == nullptr) {
    outcome.result = stores::DeliveryResult::kStoreMissing;
    return outcome;
  }
  // Only a directory of the recipient's account and the drop group, which
  // lets nobody else in, is written: whatever the name leads to by now.
  platform::FileFacts facts;
  if (!platform::FactsOfHeld(*store, &facts) || facts.uid != *owner || facts.gid != dropGroup ||
      (facts.mode & 07) != 0) {
    outcome.told = "the message directory of " + shownRecipient + " is not private to " + shownRecipient +
                   "'s account and the drop group";
    return outcome;
  }
  for (const char* name : kStoreFileNames) {
    if (platform::FactsInHeld(*store, name, &facts) && (!facts.isRegular || facts.links != 1)) {
      outcome.told = std::string(name) + " in the message directory of " + shownRecipient +
                     " is not a plain file with one link";
      return outcome;
    }
  }

  stores::StoredLines lines;
  for (std::size_t i = 0; i < lines.size(); ++i)
    lines[i] = stores::PrepareLine(input.substr(i * stores::kLineLength, stores::kLineLength));
  outcome.result = stores::DeliverToStore(*store, stores::Recipient{outcome.recipient, field},
                                             stores::UserNameOf(sender->data()), lines,
                                             platform::DateTextOf(now), platform::TimeTextOf(now), &outcome.told);
  return outcome;
}

}  // namespace tools
