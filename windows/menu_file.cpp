#include "windows/menu_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/dos_text.h"
#include "platform/bytes.h"
#include "platform/durable_replace.h"
#include "platform/whole_file.h"

namespace windows {

std::string MenuFilePath(const std::string& menuDir) {
  if (!menuDir.empty() && menuDir.back() == '/') return menuDir + kMenuFileName;
  return menuDir + "/" + kMenuFileName;
}

std::uint16_t ParseNewsDelay(const std::uint8_t* field) {
  const std::string text = platform::LoadCounted<3>(field);
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return 0;
  std::uint16_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = static_cast<std::uint16_t>(value * 10 + (text[i] - '0'));
  }
  return value;
}

void FormatNewsDelay(std::uint16_t delay, std::uint8_t* field) {
  char text[8];
  std::snprintf(text, sizeof text, "%3u", static_cast<unsigned>(std::min(delay, kMaxNewsDelay)));
  platform::StoreCounted<3>(field, text);
}

void WriteMenuHeader(FileStream& stream, const std::string& userName, std::uint16_t newsDelay) {
  std::uint8_t header[menu_file::kHeaderSize] = {};
  platform::StoreCounted<16>(header + menu_file::kUserNameOffset, userName);
  FormatNewsDelay(newsDelay, header + menu_file::kNewsDelayOffset);
  stream.Write(header, sizeof header);
}

MenuFile::MenuFile(platform::FileSystem& fileSystem, bool syncs) : fileSystem_(fileSystem), syncs_(syncs) {}

MenuFile::~MenuFile() { Close(); }

platform::DosCode MenuFile::Open(const std::string& path) {
  Close();
  readFailure_ = 0;
  path_ = path;
  userName_.clear();
  newsDelay_ = 0;
  stream_ = std::make_unique<FileStream>(fileSystem_, path_, FileStream::ModeOpen, kMenuFileBufferSize);
  const platform::DosCode status = stream_->Status();
  if (status != 0) {
    stream_.reset();
    path_.clear();
    return status;
  }
  std::uint8_t header[menu_file::kHeaderSize];
  stream_->Read(header, sizeof header);
  userName_ = platform::LoadCounted<16>(header + menu_file::kUserNameOffset);
  newsDelay_ = ParseNewsDelay(header + menu_file::kNewsDelayOffset);
  return 0;
}

void MenuFile::AfterLoad(ListWindow& window, std::uint16_t properSize) {
  // An empty list (also one the file did not have) is kept with the proper
  // item size, so a save writes it as a proper empty list.
  if (window.Count <= 0) window.ItemSize = properSize;
  window.GoFirst();
}

void MenuFile::LoadMainMenu(MainMenuWindow& menu) {
  if (stream_ == nullptr) return;
  menu.LoadEntries(*stream_);
  AfterLoad(menu, menu_entry::kSize);
}

void MenuFile::LoadSubMenu(SubMenuWindow& menu) {
  if (stream_ == nullptr) return;
  menu.LoadEntries(*stream_);
  AfterLoad(menu, sub_menu_entry::kSize);
}

bool MenuFile::NeedsSave(std::uint16_t newsDelay, const MainMenuWindow& main,
                         const SubMenuWindows& subs) const {
  if (newsDelay != newsDelay_ || main.IsModified()) return true;
  return std::any_of(subs.begin(), subs.end(),
                     [](const SubMenuWindow* sub) { return sub != nullptr && sub->IsModified(); });
}

namespace {

// The header, the main menu and the nine submenus, each from its first entry.
void WriteMenuContents(FileStream& stream, const std::string& userName, std::uint16_t newsDelay,
                       MainMenuWindow& main, const SubMenuWindows& subs) {
  WriteMenuHeader(stream, userName, newsDelay);
  main.StoreItems(stream);
  for (SubMenuWindow* sub : subs) {
    if (sub != nullptr) {
      sub->StoreItems(stream);
    } else {
      // A missing window is written as an empty list, so the lists after it
      // keep their places.
      std::uint8_t empty[menu_file::kListHeaderSize] = {0, 0, static_cast<std::uint8_t>(sub_menu_entry::kSize), 0};
      stream.Write(empty, sizeof empty);
    }
  }
  stream.Flush();
}

}  // namespace

platform::DosCode ReplaceMenuFile(platform::FileSystem& fileSystem, const std::string& path, bool syncs,
                                  const std::function<void(FileStream&)>& write, bool* made) {
  // Made new (a name left there by a killed save goes first), and writable
  // by the user alone: the menu names the commands the desk runs.
  const std::string temporary = platform::ReplacementNameOf(path);
  (void)fileSystem.Remove(temporary);
  auto stream = std::make_unique<FileStream>(fileSystem, temporary, FileStream::ModeCreateNew, kMenuFileBufferSize);
  *made = stream->HasHandle();
  if (!*made) return stream->Status();
  write(*stream);
  platform::DosCode status = syncs ? stream->Sync() : stream->Status();
  if (status == platform::dos::kOk) status = stream->Close();
  stream.reset();
  if (status == platform::dos::kOk)
    status = platform::ReplaceDurably(fileSystem, temporary, path, syncs, platform::LinkAtTarget::kReplaced);
  if (status != platform::dos::kOk) (void)fileSystem.Remove(temporary);
  return status;
}

platform::DosCode MenuFile::Save(const std::string& userName, std::uint16_t newsDelay, MainMenuWindow& main,
                                 const SubMenuWindows& subs) {
  Close();
  // Only a file that was opened at start-up is written back, and only one
  // that was read whole: writing back what a failing read let through
  // would lose every list after the failure.
  if (path_.empty()) return platform::dos::kFileNotOpen;
  if (readFailure_ != 0) return readFailure_;
  const bool syncs = syncs_;
  bool made = false;
  const platform::DosCode status = ReplaceMenuFile(
      fileSystem_, path_, syncs,
      [&](FileStream& stream) { WriteMenuContents(stream, userName, newsDelay, main, subs); }, &made);
  // Where no new file can be made beside it (a directory without create
  // rights), the menu file itself is written in place.
  if (!made) return SaveInPlace(userName, newsDelay, main, subs, syncs);
  return status;
}

platform::DosCode MenuFile::Shutdown(const std::string& userName, std::uint16_t newsDelay, MainMenuWindow& main,
                                     const SubMenuWindows& subs) {
  if (path_.empty() || !NeedsSave(newsDelay, main, subs)) {
    Close();
    return 0;
  }
  return Save(userName, newsDelay, main, subs);
}

namespace {

// Puts `bytes` back as the whole file (best effort: the failure this mends
// has already been reported).
void WriteAllBytes(platform::FileSystem& fileSystem, const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<platform::File> file;
  if (fileSystem.OpenExisting(path, &file) != platform::dos::kOk) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t put = 0;
    if (file->WriteAt(done, bytes.data() + done, bytes.size() - done, &put) != platform::dos::kOk || put == 0) break;
    done += put;
  }
  (void)file->Truncate(bytes.size());
  (void)file->Close();
}

}  // namespace

platform::DosCode MenuFile::SaveInPlace(const std::string& userName, std::uint16_t newsDelay, MainMenuWindow& main,
                                        const SubMenuWindows& subs, bool syncs) {
  std::vector<std::uint8_t> old;
  platform::DosCode status = platform::ReadWholeFile(fileSystem_, path_, &old);
  if (status != platform::dos::kOk) return status;  // nothing written
  auto stream = std::make_unique<FileStream>(fileSystem_, path_, FileStream::ModeOpen, kMenuFileBufferSize);
  const bool opened = stream->HasHandle();
  WriteMenuContents(*stream, userName, newsDelay, main, subs);
  // The tail of a longer old file is cut only after the new bytes are in.
  status = stream->CutHere();
  if (status == platform::dos::kOk && syncs) status = stream->Sync();
  if (status == platform::dos::kOk) status = stream->Close();
  stream.reset();
  if (status != platform::dos::kOk && opened) WriteAllBytes(fileSystem_, path_, old);
  return status;
}

void MenuFile::NoteReadFailure() {
  if (stream_ != nullptr && stream_->Status() != 0 && !stream_->EndOfFile() && readFailure_ == 0) {
    readFailure_ = stream_->Status();
  }
}

bool MenuFile::ReadWhole() const {
  if (readFailure_ != 0) return false;
  return stream_ == nullptr || stream_->Status() == 0 || stream_->EndOfFile();
}

std::string MenuFile::SaveFailureText(platform::DosCode code) const {
  if (!ReadWhole()) return "Menu changes not saved: MM.DAT could not be read whole";
  std::string text = platform::DosCodeText(code);
  if (text.empty()) text = platform::UnknownCodeText(code);
  return "Menu changes not saved: " + text;
}

void MenuFile::Close() {
  NoteReadFailure();
  stream_.reset();
}

platform::DosCode WriteMenuFile(platform::FileSystem& fileSystem, const std::string& path,
                                const MenuFileContents& contents, bool syncs) {
  const auto write = [&contents](FileStream& stream) {
    WriteMenuHeader(stream, contents.UserName, contents.NewsDelay);
    auto writeList = [&stream](const auto& entries) {
      std::uint8_t word[2];
      platform::StoreI16(word, static_cast<std::int16_t>(entries.size()));
      stream.Write(word, sizeof word);
      using Entry = typename std::decay_t<decltype(entries)>::value_type;
      platform::StoreU16(word, static_cast<std::uint16_t>(std::tuple_size_v<Entry>));
      stream.Write(word, sizeof word);
      for (const Entry& entry : entries) stream.Write(entry.data(), entry.size());
    };
    writeList(contents.Main);
    for (const auto& list : contents.Subs) writeList(list);
    stream.Flush();
  };
  bool made = false;
  return ReplaceMenuFile(fileSystem, path, syncs, write, &made);
}

}  // namespace windows
