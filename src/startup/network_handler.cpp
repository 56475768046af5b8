// NetworkHandler: one GET of a configuration document, its wait and its outcome; and the
// start-up connectivity probe.
#include "startup/network_handler.h"

#include "platform/log.h"
#include "platform/settings.h"
#include "sdk/state.h"
#include "startup/quillon_ads.h"
#include "startup/utils_zeb_sdk.h"

namespace quillon {

// Fetches one configuration document and reports the outcome to a scene behaviour, and separately
// probes whether the network answers. A fetch runs through create, seturl and Package; Package
// calls SendRequest, which starts WaitForRequest as a routine on the delegate's object. That
// routine holds the handler and the request, sorts the answer into failure or success, and then
// clears the delegate. The probe shares no state with the handler and answers through its
// callback.
std::shared_ptr<NetworkHandler> NetworkHandler::create(ZEBNetworkHandlerDelegate* networkDelegate) {
  return std::make_shared<NetworkHandler>(networkDelegate);
}

NetworkHandler::NetworkHandler(ZEBNetworkHandlerDelegate* networkDelegate) : networkDelegate(networkDelegate) {}

void NetworkHandler::seturl() {
  if (quillon::sdk::state().startup.xmltype == XML::Global) url = QuillonAds::UR;
  else if (quillon::sdk::state().startup.xmltype == XML::AGlobal) url = QuillonAds::AUR;
}

void NetworkHandler::Package(const std::string& /*value*/) {
  // While offline only the log line is written: neither delegate method is called, so the caller
  // has to check connectivity itself if it waits for an outcome.
  if (UtilsZebSdk::isInternetConnected()) SendRequest();
  else ql::log::info("Internet Not Available...");
}

void NetworkHandler::SendRequest() {
  ZEBNetworkHandlerDelegate& receiver = networkDelegate.checked();
  // A configuration fetch has no time-out of its own: only leaving the scene ends it (the wait
  // below cancels it when its routine goes).
  ql::WebOptions options = ql::WebOptions::document();
  options.timeoutSeconds = 0;
  // The address comes from the local document: it goes through the checked door.
  std::shared_ptr<ql::WebRequest> request = ql::webGetFromDocument(url, options);
  if (UtilsZebSdk::isDebugOn) UtilsZebSdk::Log("URL is: " + url);
  receiver.startRoutine(WaitForRequest(shared_from_this(), std::move(request)));
}

ql::Routine NetworkHandler::WaitForRequest(std::shared_ptr<NetworkHandler> self,
                                           std::shared_ptr<ql::WebRequest> request) {
  // When the routine goes before the answer (its object left with the scene), the transfer goes
  // with it and its worker is free again.
  struct CancelOnExit {
    ql::WebRequest& request;
    ~CancelOnExit() { request.cancel(); }
  } cancelOnExit{*request};
  const ql::WebResult& result = co_await ql::WaitForRequest(request);
  const auto explain = [&](const std::string& error) {
    ql::log::warning("Fetch failed: " + ql::addressForLog(self->url) + ": " + error);
  };
  // The receiver is reached through its handle: if it went away without ending this routine
  // the outcome is dropped rather than delivered to a dead object.
  if (!result.error.empty()) {
    explain(result.error);
    UtilsZebSdk::Log("WWW Error: " + result.error);
    if (auto* d = self->networkDelegate.get()) d->NetworkCallFailure(result.error);
  } else if (result.body.find("site-info") != std::string::npos) {
    explain("the answer is a site page, not a document");
    UtilsZebSdk::Log("URL is: " + self->url);
    if (auto* d = self->networkDelegate.get()) d->NetworkCallFailure("No Ad File Found");
  } else {
    // The body can be megabytes: no copy of it for a debug log that is off.
    if (UtilsZebSdk::isDebugOn) UtilsZebSdk::Log("WWW Ok!: " + result.body);
    if (auto* d = self->networkDelegate.get()) d->NetworkCallSuccess(result.body);
  }
  self->networkDelegate.reset();
}

ql::Routine NetworkHandler::UntilDone(std::shared_ptr<ql::WebRequest> operation) {
  while (operation && !operation->isDone()) co_await ql::NextFrame{};
}

std::string connectivityProbeUrl() { return ql::settings().getString("connectivity_probe_url", kDefaultProbeUrl); }

ql::Routine probeConnectivity(std::function<void(bool)> completion) {
  if (ql::internetReachability() == ql::Reachability::NotReachable) {
    if (completion) completion(false);
    co_return;
  }
  ql::WebOptions options;
  options.maxBytes = ql::kWebDocumentLimit;
  std::shared_ptr<ql::WebRequest> request = ql::webGet(connectivityProbeUrl(), options);
  const ql::WebResult& result = co_await ql::WaitForRequest(request);
  const bool ok = result.error.empty();
  if (completion) completion(ok);
}

}  // namespace quillon
