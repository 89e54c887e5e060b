// Fuzzes the menu file reader: any bytes as "MM.DAT" are opened, the ten
// lists are loaded into the menu windows and shown, and the file is saved
// and read again. Reading must never leave an item, and a save must write
// back exactly what was read: loading the saved file gives the same lists,
// and saving that gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "console/console.h"
#include "terminal/headless_platform.h"
#include "tests/windows/memory_file_system.h"
#include "windows/menu_file.h"

namespace {

constexpr char kPath[] = "/menu/MM.DAT";

struct List {
  int count;
  int itemSize;
  std::vector<std::uint8_t> bytes;
  bool operator==(const List&) const = default;
};

List Snapshot(windows::ListWindow& window) {
  List list{window.Count, window.ItemSize, {}};
  window.GoFirst();
  for (int i = 0; i < window.Count; ++i) {
    list.bytes.insert(list.bytes.end(), window.CurrentItem(), window.CurrentItem() + window.ItemSize);
    window.Next();
  }
  window.GoFirst();
  return list;
}

struct Loaded {
  explicit Loaded(windowstest::MemoryFileSystem& fs) : file(fs, /*syncs=*/false), main(console) {
    for (auto& sub : owned) sub = std::make_unique<windows::SubMenuWindow>(console);
    for (std::size_t i = 0; i < subs.size(); ++i) subs[i] = owned[i].get();
  }
  bool Load() {
    if (file.Open(kPath) != 0) return false;
    file.LoadMainMenu(main);
    for (auto* sub : subs) file.LoadSubMenu(*sub);
    return true;
  }
  std::vector<List> Lists() {
    std::vector<List> lists{Snapshot(main)};
    for (auto* sub : subs) lists.push_back(Snapshot(*sub));
    return lists;
  }
  // Draws every window and moves through a few pages, as a user would.
  void Exercise() {
    main.ShowPage(1);
    for (int i = 0; i < 12; ++i) main.CursorDown();
    main.PageUp();
    subs[0]->DrawFrame();
    for (auto* sub : subs) {
      sub->GoFirst();
      sub->ShowPage(1);
      sub->PageDown();
      sub->CursorUp();
      sub->Leave();
    }
  }

  terminal::HeadlessPlatform platform;
  console::Console console{platform};
  windows::MenuFile file;
  windows::MainMenuWindow main;
  std::array<std::unique_ptr<windows::SubMenuWindow>, windows::kSubMenuCount> owned;
  windows::SubMenuWindows subs{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  windowstest::MemoryFileSystem fs;
  fs.Put(kPath, std::vector<std::uint8_t>(data, data + size));

  std::vector<List> first;
  {
    Loaded run(fs);
    if (!run.Load()) std::abort();  // the file exists
    run.Exercise();
    first = run.Lists();
    if (run.file.Save(run.file.UserNameField(), run.file.NewsDelay(), run.main, run.subs) != 0) std::abort();
  }
  const std::vector<std::uint8_t> saved = fs.Bytes(kPath);
  {
    Loaded run(fs);
    if (!run.Load()) std::abort();
    if (run.Lists() != first) std::abort();
    if (run.file.Save(run.file.UserNameField(), run.file.NewsDelay(), run.main, run.subs) != 0) std::abort();
  }
  if (fs.Bytes(kPath) != saved) std::abort();
  return 0;
}
