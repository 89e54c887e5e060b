// newsprep's work, and adding a news item to a station without the shell.
// The station record itself is the news layer's (news/news_record.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "stores/news_record.h"

namespace tools {

// The longest station file name newsprep takes (a DOS path of 66).
inline constexpr std::size_t kMaxNewsFileName = 66;

// The longest sender and text of a news item: its Str16 and Str40 fields.
inline constexpr std::size_t kMaxNewsSender = stores::news_record::kText - stores::news_record::kSender - 1;
inline constexpr std::size_t kMaxNewsText = stores::news_record::kSize - stores::news_record::kText - 1;

inline constexpr char kNewsPrepSyntax[] = "Syntax: NEWSPREP <News File Name>";

// The status that marks record 1 of a new station file as no news item.
inline constexpr std::int32_t kNotANewsItem = -1;

// Record 1 of a new station file: status -1, all fields empty (zeros). A
// shell skips a record whose status is not 0, so a new station shows
// "No News!" rather than an empty item "From : ".
stores::NewsRecord BuildPlaceholderNewsRecord();

// A news item as a broadcast writes it: status 0, the removal weekday (a
// digit 0..6; anything else becomes '1', Monday), sender and text in upper
// case filled with blanks (and cut) to 16 and 40 characters.
stores::NewsRecord BuildNewsItem(char removeDay, const std::string& sender, const std::string& text);

// What is already in the place of a new station file, so that newsprep
// never empties a station that holds news (or a file that is no station)
// without being told to.
struct ExistingFile {
  bool exists = false;     // something of that name is there
  bool readable = false;   // it opened and was read
  bool station = false;    // a station file: its record length is 64
  std::int32_t items = 0;  // its news items (records whose status is 0)
  std::uint64_t bytes = 0;
  // Whether making the station anew loses nothing: nothing there, an empty
  // file, or a station without news items.
  bool NothingToLose() const { return !exists || (readable && (bytes == 0 || (station && items == 0))); }
};
ExistingFile LookAtExistingFile(const std::string& name);

// Creates the station file `name` anew: the header and record 1, which
// holds no news item (BuildPlaceholderNewsRecord), so the new station shows
// "No News!". 128 bytes. The station is made beside an existing file
// (name + ".new") and renamed into its place, never emptied in place: a
// killed program leaves the old file or the new station, and with `syncs`
// a power cut does too. Runs with the keyed-file engine started; a file
// that cannot be created ends the program through the fatal error report
// at the AddRec (code 103), one that cannot take the place of the old file
// through the report of MakeFile; the old file stays then. Made through
// `files` (the network's, a test's).
void MakeNewsFile(const std::string& name, bool syncs,
                  platform::FileSystem& files = platform::FileSystem::Posix());

}  // namespace tools
