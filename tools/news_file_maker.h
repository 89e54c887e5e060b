// newsprep's work, and adding a news item to a station without the shell.
#pragma once

#include <cstddef>
#include <string>

#include "tools/news_record.h"

namespace tools {

// The longest station file name newsprep takes (a DOS path of 66).
inline constexpr std::size_t kMaxNewsFileName = 66;

inline constexpr char kNewsPrepSyntax[] = "Syntax: NEWSPREP <News File Name>";

// Creates (or empties) the station file `name`: the header and record 1,
// which holds no news item (BuildPlaceholderNewsRecord), so the new station
// shows "No News!". 128 bytes. Runs with the keyed-file engine started;
// a file that cannot be created ends the program through the fatal error
// report at the AddRec (code 103).
void MakeNewsFile(const std::string& name);

// Adds `item` to the existing station file `name` as a broadcast does (a new
// record, reusing a free one first) and flushes it. False when the file
// cannot be opened.
bool AddNewsItem(const std::string& name, const NewsRecord& item);

}  // namespace tools
