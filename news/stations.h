// The news stations in the shell: the start station, the ticker, the
// station poll and the keys of the StationList (the submenu of choice 10).
//
// The shell calls, in its places:
//   start-up step 14   MoveToStartStation(stationList, startStation)
//   start-up step 15   SetUpStation(stationList)
//   DrawDesk step 5    DrawDesk()
//   pass step 1        TickerStep(newsDelay < 200)
//   pass step 5        StationPoll()
//   StationList keys   F1 (187): statusLine.Help(StationHelpText())
//                      Enter (13): Retune(stationList)
//                      Insert (210): ConnectAndBroadcast(stationList, statusLine, userName)
//   shutdown step 2    Shutdown()
//
// Loading a station takes the station's lock shared, and for a change
// when it deletes expired items, as broadcasts do. When the lock is busy
// the ticker keeps what it shows and the load is tried again at the next
// pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/status_line.h"
#include "news/news_window.h"
#include "platform/file_system.h"
#include "platform/stamp_status.h"
#include "sharing/sync_setting.h"
#include "windows/sub_menu_window.h"

namespace news {

std::string StationHelpText();

// The station file name of an entry: the first 40 characters of its command
// text without trailing blanks.
std::string StationFileName(const std::string& commandText);

class Stations {
 public:
  // The stations' files are reached through `files` following `sync` (the
  // desk's network's file system and sync policy, or a test's).
  Stations(console::Console& console, platform::FileSystem& files, const sharing::SyncPolicy& sync);

  // The user directory, where a relative station path is found when it is
  // not found relative to the current directory.
  void UseUserDirectory(const std::string& userDir) { userDir_ = userDir; }
  // Where a load tells that the station is shown as it was because its
  // journal is refused: once for each new cause, not at every poll.
  void UseStatusLine(console::StatusLine* statusLine) { statusLine_ = statusLine; }

  // GoNext on the StationList StartStation - 1 times, counted in 8 bits.
  static void MoveToStartStation(windows::SubMenuWindow& stationList, std::uint16_t startStation);

  // Builds the ticker for the current entry of the StationList.
  void SetUpStation(windows::SubMenuWindow& stationList);
  // The same from an entry's command text and title.
  void SetUpStation(const std::string& commandText, const std::string& title);
  // DrawDesk step 5: the caption.
  void DrawDesk();
  void TickerStep(bool on);
  // On a change of the stamp of the station on display: Beep, rebuild the
  // window for that station, DrawFrame.
  void StationPoll();
  // Enter in the StationList: rebuild for its current entry, DrawFrame.
  void Retune(windows::SubMenuWindow& stationList);
  // Insert in the StationList: broadcast to its current entry under the
  // station's lock, with the status line messages; nothing at all for an
  // entry without a path.
  void ConnectAndBroadcast(windows::SubMenuWindow& stationList, console::StatusLine& statusLine,
                           const std::string& userName);
  void ConnectAndBroadcast(const std::string& commandText, console::StatusLine& statusLine,
                           const std::string& userName);
  // Shutdown: releases the window's items.
  void Shutdown();

  NewsWindow& Window() { return window_; }

 private:
  enum class LoadResult { kLoaded, kNoStation, kLockBusy };
  LoadResult Load(const std::string& commandText, const std::string& title);
  // Tells `refusal` of the load just made unless the last one told it.
  void TellRefusal(const std::string& refusal);
  // The station file of an entry's command text, as it is opened.
  std::string StationPath(const std::string& commandText) const;
  // The poll's check of the station's stamp (StampChanged), read through
  // the station's directory held open between checks for them alone (one
  // status call per check, no open or close; the station's other files
  // are reached as before). The directory is held at the first check
  // after tuning in, and again when the station's file names another
  // directory or the held one is no longer what its path names.
  bool StationStampChanged();
  void HoldStampDirectory();

  console::Console& console_;
  platform::FileSystem& files_;
  sharing::SyncPolicy sync_;
  console::StatusLine* statusLine_ = nullptr;
  std::string userDir_;
  // The refusal the last load told ("" when the last load was refused
  // nothing): the same one again is not told again.
  std::string toldRefusal_;
  NewsWindow window_;
  // The entry the ticker is tuned to (kept for the poll's rebuild).
  std::string tunedCommand_;
  std::string tunedTitle_;
  bool loadPending_ = false;  // a load waits for the station's lock
  bool bellPending_ = false;
  // The station's directory for the stamp checks; none before the first
  // check after tuning in, and for a station in the current directory.
  std::unique_ptr<platform::StampDirectory> stampDirectory_;
  static constexpr unsigned kVerifyEveryChecks = 64;
  unsigned checksSinceVerified_ = 0;
  bool stampUnread_ = false;  // the last check found no stamp value
};

}  // namespace news
