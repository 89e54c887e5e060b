/*
 * Opens a network over a user directory, settling its mode, traits and sync policy once, so that
 * the account-map and sharing queries start from that stored state.
 */
#include "stores/network.h"

#include "platform/shared_file_system.h"

namespace stores {

std::unique_ptr<Network> Network::Open(platform::FileSystem& fs, const std::string& userDir, Options options) {
  std::unique_ptr<Network> network(new Network());
  network->userDir_ = userDir.empty() ? std::string(".") : userDir;
  // Only the address is kept, so `fs` must outlive the network's use of it.
  network->files_ = &fs;
  network->directory_ = platform::DirectoryDescriptor::Open(network->userDir_);
  // A directory that does not open still yields a network, for which SharingRefusal returns an
  // empty text.
  if (network->directory_ != nullptr) network->traits_ = network->directory_->Traits();
  network->mode_ =
      stores::IsPrivateNetwork(network->userDir_) ? NetworkMode::kPrivate : NetworkMode::kShared;
  network->sync_ = sharing::ReadSyncPolicy(
      fs, network->userDir_, options.workstationSync ? *options.workstationSync : sharing::WorkstationSyncOn());
  return network;
}

bool Network::ReadAccountMap(stores::AccountMap* map, std::string* problem) const {
  if (!IsPrivate()) {
    *problem = "the network is not private";
    return false;
  }
  return stores::ReadTrustedAccountMap(userDir_, map, problem);
}

std::string Network::SharingRefusal() const {
  if (directory_ == nullptr || platform::SingleWorkstation()) return std::string();
  const std::string resolved = directory_->ResolvedPath();
  // Without a resolved path the name kept at opening is judged, "." if that was empty.
  return platform::SharedFileSystemRefusalFor(resolved.empty() ? userDir_ : resolved, traits_);
}

}  // namespace stores
