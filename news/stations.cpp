#include "news/stations.h"

#include <memory>

#include "keyfiles/engine.h"
#include "platform/file_from_here_or_base.h"
#include "platform/stamp_status.h"
#include "sharing/change_stamp.h"
#include "news/broadcast.h"
#include "stores/news_record.h"
#include "stores/result_texts.h"
#include "stores/station_file.h"
#include "windows/stamp_poll.h"

namespace news {

namespace {

// Today's weekday (0 Sunday .. 6 Saturday) and day of the month as the
// date text last refreshed shows them ("yy.mm.dd Weekday").
void Today(console::Console& console, int* weekday, int* day) {
  if (console.DateText().size() < 12) console.RefreshDate();
  const std::string& text = console.DateText();
  *weekday = -1;
  *day = 0;
  if (text.size() < 12) return;
  const char tens = text[6];
  const char ones = text[7];
  if (tens >= '0' && tens <= '9' && ones >= '0' && ones <= '9') *day = (tens - '0') * 10 + (ones - '0');
  static const char* const kNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const std::string name = text.substr(9, 3);
  for (int i = 0; i < 7; ++i) {
    if (name == kNames[i]) *weekday = i;
  }
}

}  // namespace


std::string StationHelpText() { return "<SPACE>=Edit  <ENTER>=Select  <Insert>=Broadcast  <ESC>=Exit"; }

std::string StationFileName(const std::string& commandText) {
  return console::TrimRight(commandText.substr(0, 40));
}

Stations::Stations(console::Console& console, platform::FileSystem& files, const sharing::SyncPolicy& sync)
    : console_(console), files_(files), sync_(sync), window_(console) {}

std::string Stations::StationPath(const std::string& commandText) const {
  return platform::FileFromHereOrBase(StationFileName(commandText), userDir_);
}

void Stations::MoveToStartStation(windows::SubMenuWindow& stationList, std::uint16_t startStation) {
  const auto steps = static_cast<std::uint8_t>(startStation - 1);  // 0 gives 255
  for (unsigned i = 0; i < steps; ++i) stationList.GoNext();
}

Stations::LoadResult Stations::Load(const std::string& commandText, const std::string& title) {
  const std::string file = StationPath(commandText);
  if (file.empty()) {
    window_.Reset();
    return LoadResult::kNoStation;
  }
  int weekday = -1;
  int day = 0;
  Today(console_, &weekday, &day);
  // A station whose file is not there gets no lock file beside it and no
  // watch (the load looks for the file first). Watched before the load
  // reads the stamp: no change after it is missed.
  stores::StationLoadTarget target = window_.LoadTarget(file);
  target.found = [this, &file] { windows::WatchStamp(file, window_); };
  std::string refusal;
  target.journalRefused = [&refusal](const std::string& text) { refusal = text; };
  // A busy station keeps what the ticker shows: the window changes only
  // once the load has the lock.
  switch (stores::LoadStation(files_, sync_, file, weekday, day, target)) {
    case stores::StationLoad::kLoaded:
      window_.EndLoad();
      window_.Caption = title;
      TellRefusal(refusal);
      return LoadResult::kLoaded;
    case stores::StationLoad::kNoStation:
      window_.Reset();
      window_.StationFile = file;
      return LoadResult::kNoStation;
    case stores::StationLoad::kLockBusy: break;
  }
  return LoadResult::kLockBusy;
}

void Stations::TellRefusal(const std::string& refusal) {
  if (refusal == toldRefusal_) return;
  toldRefusal_ = refusal;
  if (!refusal.empty() && statusLine_ != nullptr) statusLine_->Tell(stores::StationRefusedStatusText(refusal));
}

void Stations::SetUpStation(windows::SubMenuWindow& stationList) {
  SetUpStation(stationList.CommandText(), stationList.Title);
}

void Stations::SetUpStation(const std::string& commandText, const std::string& title) {
  tunedCommand_ = commandText;
  tunedTitle_ = title;
  stampDirectory_.reset();  // the next check holds the station's directory afresh
  loadPending_ = Load(commandText, title) == LoadResult::kLockBusy;
  bellPending_ = false;
}

void Stations::DrawDesk() { window_.DrawFrame(); }

void Stations::TickerStep(bool on) { window_.TickerStep(on); }

void Stations::StationPoll() {
  if (loadPending_) {
    if (Load(tunedCommand_, tunedTitle_) == LoadResult::kLockBusy) return;  // what is shown stays
    loadPending_ = false;
    if (bellPending_) console_.Beep();
    bellPending_ = false;
    window_.DrawFrame();
    return;
  }
  if (!StationStampChanged()) return;
  // The station on display is rebuilt, not the entry the StationList's
  // highlight happens to stand on.
  if (Load(tunedCommand_, tunedTitle_) == LoadResult::kLockBusy) {
    loadPending_ = true;
    bellPending_ = true;
    return;
  }
  console_.Beep();
  window_.DrawFrame();
}

bool Stations::StationStampChanged() {
  if (!windows::StampPollDue(window_)) return false;
  HoldStampDirectory();
  const auto value = stampDirectory_ != nullptr ? sharing::ReadStampIn(*stampDirectory_, window_.StationFile)
                                                : sharing::ReadStamp(window_.StationFile);
  stampUnread_ = !value.has_value();
  return windows::StampValueChanged(value, window_);
}

void Stations::HoldStampDirectory() {
  const std::string& file = window_.StationFile;
  const auto slash = file.rfind('/');
  if (slash == std::string::npos) {
    stampDirectory_.reset();  // the current directory: held by the process
    return;
  }
  const std::string directory = slash == 0 ? std::string("/") : file.substr(0, slash);
  if (stampDirectory_ != nullptr && stampDirectory_->Name() == directory) {
    // The held directory is compared with what its path names now when a
    // sign says it may be another: the stamp was not there, the watch
    // ended (the directory renamed or removed), and now and then anyway (a
    // directory renamed away on a network file system tells nothing).
    const bool watchEnded = window_.StampWatch != 0 && !console_.Platform().WatchCovers(window_.StampWatch);
    const bool verify = stampUnread_ || watchEnded || ++checksSinceVerified_ >= kVerifyEveryChecks;
    if (!verify) return;
    checksSinceVerified_ = 0;
    if (!stampDirectory_->Replaced()) return;
  }
  stampDirectory_ = platform::StampDirectory::Hold(directory);
  checksSinceVerified_ = 0;
  // The watch follows the path to the directory now held (a watched one
  // that was renamed away watches nothing of the path any more).
  windows::WatchStamp(file, window_);
}

void Stations::Retune(windows::SubMenuWindow& stationList) {
  SetUpStation(stationList);
  window_.DrawFrame();
}

void Stations::ConnectAndBroadcast(windows::SubMenuWindow& stationList, console::StatusLine& statusLine,
                                   const std::string& userName) {
  // An entry without a path names no station, even when its path is cut
  // short and the command text alone would make a file name.
  if (console::TrimRight(stationList.Path).empty()) return;
  ConnectAndBroadcast(stationList.CommandText(), statusLine, userName);
}

void Stations::ConnectAndBroadcast(const std::string& commandText, console::StatusLine& statusLine,
                                   const std::string& userName) {
  const std::string file = StationPath(commandText);
  if (file.empty()) return;
  statusLine.Open();
  statusLine.Show("Connecting to Station ...", true);
  // The page normally reaches the screen only when the program waits; the
  // lock may take a while on a busy or slow network drive, so the user sees
  // what is going on before it is tried.
  console_.Platform().Present();
  std::string problem;
  const stores::PostResult posted = stores::BroadcastItem(
      files_, sync_, file,
      [&]() -> std::optional<stores::NewsRecord> {
        statusLine.Show("Connected! Ready for broadcast!", true);
        return AskNewsItem(window_, userName);
      },
      &problem);
  const std::string text = stores::BroadcastStatusText(posted, problem);
  switch (posted) {
    case stores::PostResult::kPosted:
      // The own window checks its stamp at the next pass: a broadcast to
      // the station on display shows at once.
      windows::StampWritten(window_);
      window_.PollCount = window_.PollPeriod;
      if (!text.empty()) statusLine.Tell(text);
      break;
    case stores::PostResult::kLockBusy:
      statusLine.Show(text, true);
      console_.PauseMs(500);
      break;
    default:
      // Nothing was written: the user is told why.
      if (!text.empty()) statusLine.Tell(text);
      break;
  }
  statusLine.Close();
}

void Stations::Shutdown() { window_.ClearItems(); }

}  // namespace news
