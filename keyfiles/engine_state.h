// The engine's globals, shared by its source files only.
#pragma once

#include <array>
#include <cstdint>

#include "keyfiles/engine.h"

namespace keyfiles::detail {

struct EngineState {
  bool CallOK = true;
  int StatusCode = 0;
  // The shared scratch record: builds header records and carries free-chain
  // links. Never cleared between uses, so a deleted record keeps whatever it
  // last held beyond its link, exactly as the files have always had it.
  std::array<std::uint8_t, WorkRecSize> WorkRec{};
  platform::FileSystem* reportFiles = nullptr;  // SetReportFileSystem
  platform::ReportScreen* errorScreen = nullptr;
};

EngineState& State();

inline void SetCallOK(bool ok) { State().CallOK = ok; }

}  // namespace keyfiles::detail
