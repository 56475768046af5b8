// The fetch of the account and global documents: NetworkHandler and its receiver
// ZEBNetworkHandlerDelegate, plus the start-up connectivity probe.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/web.h"

namespace quillon {

// Receiver of a fetch outcome. A scene behaviour: the wait for the answer runs as a routine of
// its object, so the outcome is never delivered once that object is gone.
class ZEBNetworkHandlerDelegate : public ql::Behaviour {
 public:
  virtual void NetworkCallFailure(const std::string& errorMsg) = 0;
  virtual void NetworkCallSuccess(const std::string& data) = 0;
};

// One fetch. Use: create, seturl(), then Package(name), which sends the request. The handler
// keeps itself alive until the outcome is delivered, so the caller may drop it at once.
class NetworkHandler : public std::enable_shared_from_this<NetworkHandler> {
 public:
  static std::shared_ptr<NetworkHandler> create(ZEBNetworkHandlerDelegate* networkDelegate);
  explicit NetworkHandler(ZEBNetworkHandlerDelegate* networkDelegate);

  std::string url;                                     // address of the document to fetch
  std::optional<std::string> package;                  // declared; never written or read
  ql::Ref<ZEBNetworkHandlerDelegate> networkDelegate;  // cleared once the outcome is delivered

  // Takes the address of the current document stage (global: QuillonAds::UR, account:
  // QuillonAds::AUR; local leaves it as it was).
  void seturl();
  // The write-only package property: the value is not stored; setting it sends the request
  // when the network is reachable.
  void Package(const std::string& value);
  // Starts the GET and the wait on the delegate's object. Throws ql::MissingObjectError when
  // the delegate is gone.
  void SendRequest();

  // Waits for request and delivers the outcome to the delegate.
  static ql::Routine WaitForRequest(std::shared_ptr<NetworkHandler> self, std::shared_ptr<ql::WebRequest> request);
  // Waits frame by frame until the operation is done (kept with the handler; nothing uses it).
  static ql::Routine UntilDone(std::shared_ptr<ql::WebRequest> operation);
};

// The start-up internet check: a GET of the setting "connectivity_probe_url" (a plain http
// page, kDefaultProbeUrl by default), then completion(true) when it finished without an error.
// When the platform reports the network unreachable no request is made and the answer is
// false at once.
inline constexpr const char* kDefaultProbeUrl = "http://example.com/";
std::string connectivityProbeUrl();
ql::Routine probeConnectivity(std::function<void(bool)> completion);

}  // namespace quillon
