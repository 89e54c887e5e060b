#include "tools/news_file_maker.h"

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"

namespace tools {

void MakeNewsFile(const std::string& name) {
  keyfiles::DataFile station;
  keyfiles::MakeFile(station, name, news_record::kSize);  // result not tested: AddRec reports it
  const NewsRecord first = BuildPlaceholderNewsRecord();
  keyfiles::DataRef ref = 0;
  keyfiles::AddRec(station, ref, first.data());
  keyfiles::CloseFile(station);
}

bool AddNewsItem(const std::string& name, const NewsRecord& item) {
  keyfiles::DataFile station;
  keyfiles::OpenFile(station, name, news_record::kSize);
  if (!keyfiles::CallOK()) return false;
  keyfiles::DataRef ref = 0;
  keyfiles::AddRec(station, ref, item.data());
  keyfiles::FlushFile(station);
  keyfiles::CloseFile(station);
  return true;
}

}  // namespace tools
