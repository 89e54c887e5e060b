/*
 * Writes, reads and checks the account map that makes a network private. ReadTrustedAccountMap
 * builds the path, reads the file within its size limit, checks its kind, links, owner and mode,
 * and only then hands the text to ParseAccountMap, which stops at the first line it does not
 * accept. A false return leaves a problem text and perhaps a partly filled map, so the map counts
 * only after true.
 */
#include "stores/private_network.h"

#include <sstream>

#include "platform/private_access.h"

namespace stores {

namespace {

bool Number(const std::string& text, unsigned* value) {
  // Nine digits at most: 999999999 fits a 32-bit unsigned, so stoul cannot throw and the cast
  // loses nothing. A sign, a blank or a longer number is refused and leaves the value as it was.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = static_cast<unsigned>(std::stoul(text));
  return true;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

}  // namespace

std::optional<char> AccountMap::LetterOf(unsigned uid) const {
  for (const AccountOfUser& a : accounts)
    if (a.uid == uid) return a.letter;
  return std::nullopt;
}

std::optional<unsigned> AccountMap::AccountOf(char letter) const {
  for (const AccountOfUser& a : accounts)
    if (a.letter == letter) return a.uid;
  return std::nullopt;
}

std::string FormatAccountMap(const AccountMap& map) {
  std::string text = std::string(kAccountMapTitle) + "\n";
  text += "drop-group " + std::to_string(map.dropGroup) + "\n";
  // Written only when the map was given a limit, so a map that relies on the default comes back
  // from ParseAccountMap with dropLimitGiven still false.
  if (map.dropLimitGiven) text += "drop-limit " + std::to_string(map.dropLimit) + "\n";
  for (const AccountOfUser& a : map.accounts)
    text += "account " + std::to_string(a.uid) + " " + std::string(1, a.letter) + "\n";
  return text;
}

bool ParseAccountMap(const std::string& text, AccountMap* map, std::string* problem) {
  *map = AccountMap{};
  // getline would take a last line without its line end like any other, so a file cut off in the
  // middle of a line has to be caught here.
  if (text.empty() || text.back() != '\n') {
    *problem = "it does not end with a line end";
    return false;
  }
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool haveGroup = false;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = "line " + std::to_string(number) + ": ";
    // This also refuses tabs and the carriage return of a DOS line end, so blanks are all that can
    // separate words below.
    for (const char c : line) {
      if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) > '~') {
        *problem = where + "a character that is not printable ASCII";
        return false;
      }
    }
    if (number == 1) {
      if (line != kAccountMapTitle) {
        *problem = where + "not \"" + std::string(kAccountMapTitle) + "\"";
        return false;
      }
      continue;
    }
    const std::vector<std::string> words = Words(line);
    // haveGroup is tested before Number, so a second drop-group line cannot overwrite the first;
    // it matches no form and ends in the problem text below, as an empty line does.
    if (words.size() == 2 && words[0] == "drop-group" && !haveGroup && Number(words[1], &map->dropGroup)) {
      haveGroup = true;
      continue;
    }
    // Number stores the value before its range is tested: "drop-limit 0" fails, but leaves 0 in
    // the map.
    if (words.size() == 2 && words[0] == "drop-limit" && !map->dropLimitGiven && Number(words[1], &map->dropLimit) &&
        map->dropLimit >= 1 && map->dropLimit <= 99999) {
      map->dropLimitGiven = true;
      continue;
    }
    AccountOfUser account;
    if (words.size() == 3 && words[0] == "account" && Number(words[1], &account.uid) && words[2].size() == 1 &&
        words[2][0] >= 'A' && words[2][0] <= 'H') {
      account.letter = words[2][0];
      // Looking up both directions keeps the pairs one to one, which lets LetterOf and AccountOf
      // return the first match.
      if (map->LetterOf(account.uid) || map->AccountOf(account.letter)) {
        *problem = where + "account " + words[1] + " or letter " + words[2] + " is mapped twice";
        return false;
      }
      map->accounts.push_back(account);
      continue;
    }
    *problem = where + "neither \"drop-group GID\" (once), \"drop-limit N\" (once, 1 to 99999) nor \"account UID LETTER\"";
    return false;
  }
  if (!haveGroup) {
    *problem = "no drop-group line";
    return false;
  }
  return true;
}

std::string AccountMapPath(const std::string& userDir) {
  if (userDir.empty() || userDir == ".") return kAccountMapName;
  // "users" and "users/" both give "users/PRIVATE.MAP".
  return (userDir.back() == '/' ? userDir : userDir + "/") + kAccountMapName;
}

bool IsPrivateNetwork(const std::string& userDir) {
  platform::FileFacts facts;
  return platform::FactsOf(AccountMapPath(userDir), &facts);
}

bool ReadTrustedAccountMap(const std::string& userDir, AccountMap* map, std::string* problem) {
  const std::string path = AccountMapPath(userDir);
  std::string text;
  platform::FileFacts facts;
  const platform::DosCode code = platform::ReadSmallFile(path, kAccountMapLimit, &text, &facts);
  if (code == platform::dos::kFileNotFound) {
    *problem = "no " + std::string(kAccountMapName) + ": the network is not private";
    return false;
  }
  if (code == platform::dos::kDiskReadError) {
    *problem = path + " is larger than " + std::to_string(kAccountMapLimit) + " bytes";
    return false;
  }
  if (code != platform::dos::kOk) {
    *problem = path + " cannot be read (a symbolic link, or not a plain file: DOS error " + std::to_string(code) + ")";
    return false;
  }
  // The mask 022 is the write bit of group and others: mode 0644 passes, 0664 does not. A second
  // link would let the same file be reached under another name.
  if (!facts.isRegular || facts.links != 1 || facts.uid != 0 || (facts.mode & 022) != 0) {
    *problem = path + " is not the administrator's: it must be a plain file with one link, owned by root and "
                      "writable by nobody else";
    return false;
  }
  std::string why;
  if (!ParseAccountMap(text, map, &why)) {
    *problem = path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace stores
