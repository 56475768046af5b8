// NetworkHandler against a real HTTP server on 127.0.0.1: outcomes, the "site-info" answer, the
// empty address, no connectivity, a receiver that goes away, and the connectivity probe.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>

#include "config_docs.h"
#include "platform/web_server.h"
#include "startup/agame_utils.h"
#include "startup/network_handler.h"
#include "startup/string_cipher.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

using namespace quillon;

namespace {

// Records what the fetch delivers; optionally hands it to the parser as the start-up
// controller does.
class RecordingDelegate : public ZEBNetworkHandlerDelegate {
 public:
  // Failures and successes have separate lists because an empty body is a valid success: a single
  // list of texts could not tell it from an error.
  std::vector<std::string> failures;
  std::vector<std::string> successes;
  bool forwardToParser = false;
  void NetworkCallFailure(const std::string& errorMsg) override {
    // The outcome is recorded before it is forwarded, since QuillonAds::init can throw on a text
    // it cannot decrypt or parse.
    failures.push_back(errorMsg);
    // std::nullopt stands for a failed fetch. NetworkCallSuccess passes a string instead, even
    // when it is empty.
    if (forwardToParser) QuillonAds::init(std::nullopt);
  }
  void NetworkCallSuccess(const std::string& data) override {
    successes.push_back(data);
    if (forwardToParser) QuillonAds::init(data);
  }
  // Tests wait for this to exceed 0 and then look at the exact number, which would expose a fetch
  // that reports twice.
  std::size_t outcomes() const { return failures.size() + successes.size(); }
};

class NetworkHandlerTest : public ql::test::EngineTest {
 protected:
  NetworkHandlerTest() {
    // Settings are global, and tests here set "reachability" and the probe address. Clearing them
    // before and after keeps an offline run from affecting the next test.
    ql::settings().clear();
    ql::prefs().open("");
    server_ = std::make_unique<ql::StaticFileServer>(root_.string());
    std::string error;
    EXPECT_TRUE(server_->start(0, &error)) << error;
    emptyScene();
    // A plain pointer to a component that belongs to its game object. It must not be used once
    // that object is destroyed, as AReceiverThatGoesAwayNeverHearsTheAnswer does on purpose.
    delegate_ = &engine().createObject("controller").addComponent<RecordingDelegate>();
    // The start value is true so that the setConfig test can see its first argument, false, switch
    // it off.
    UtilsZebSdk::isDebugOn = true;
  }
  ~NetworkHandlerTest() override {
    // The order matters: the server and the web layer stop first, and the main thread queue is
    // drained afterwards, so that work they posted on the way down is not left for the next test.
    server_->stop();
    ql::webShutdown();
    ql::mainThreadQueue().drain();
    ql::settings().clear();
  }

  void serve(const std::string& name, const std::string& body) {
    // An ASSERT in a helper returns from the helper alone. The calling test goes on, though the
    // failure is recorded.
    ASSERT_TRUE(ql::writeFile((root_ / name).string(), body));
  }

  // Runs frames until pred holds; the transfer itself takes real time on its worker thread.
  bool runUntil(const std::function<bool()>& pred) {
    // The steady clock is unaffected by changes of the system time. Ten seconds bound a wait that
    // would otherwise hang when no outcome arrives.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred() && std::chrono::steady_clock::now() < deadline) engine().runFrame();
    // pred is asked once more, so a condition that became true in the last frame counts even if
    // the deadline passed meanwhile.
    return pred();
  }

  // Fetches the document of the current stage as setConfig does: create, seturl, Package.
  std::shared_ptr<NetworkHandler> fetch() {
    // seturl picks the address from Quillonlocal::xmltype: UR for Global, AUR for AGlobal and an
    // empty one for Local. A test must therefore set the stage and the address before it calls
    // fetch, and seturl must come before Package.
    auto handler = NetworkHandler::create(delegate_);
    handler->seturl();
    handler->Package("com.quillon.game");
    return handler;
  }

  // Declared before server_, so it is destroyed after it and the folder outlives the server that
  // reads from it.
  ql::test::TempDir root_{"fetch"};
  std::unique_ptr<ql::StaticFileServer> server_;
  RecordingDelegate* delegate_ = nullptr;
};

TEST_F(NetworkHandlerTest, AnAnswerIsDeliveredAsIs) {
  serve("global.txt", "BASE64CIPHERTEXT==\n");
  Quillonlocal::xmltype = XML::Global;
  QuillonAds::UR = server_->url("/global.txt");
  // A different address for the other stage, so that the check on handler->url would notice the
  // wrong one being chosen.
  QuillonAds::AUR = server_->url("/other.txt");
  // A weak pointer watches the handler without keeping it alive, so the test can tell when the
  // running request has let go of it.
  std::weak_ptr<NetworkHandler> weak;
  {
    auto handler = fetch();
    EXPECT_EQ(handler->url, QuillonAds::UR);
    weak = handler;
  }  // the caller drops its handle at once, as the start-up controller does
  ASSERT_TRUE(runUntil([&] { return delegate_->outcomes() > 0; }));
  // The newline at the end belongs to the expected value: the body is passed on without trimming.
  EXPECT_EQ(delegate_->successes, std::vector<std::string>{"BASE64CIPHERTEXT==\n"});
  EXPECT_TRUE(delegate_->failures.empty());
  EXPECT_TRUE(logs().contains("URL is: " + QuillonAds::UR));
  EXPECT_TRUE(logs().contains("WWW Ok!: BASE64CIPHERTEXT==\n"));
  EXPECT_EQ(server_->requestCount("/global.txt"), 1);
  // The outcome arrives while the handler is still in use, so one more frame is run before its
  // release is checked.
  engine().runFrame();
  EXPECT_TRUE(weak.expired());  // served once, then dropped
}

TEST_F(NetworkHandlerTest, OutcomesByAnswer) {
  struct Case {
    const char* path;
    int status;  // 0: no response configured (404 from the empty folder)
    const char* body;
    bool success;
    const char* message;  // the success body or the failure text ("" = any error text)
  } cases[] = {
      {"/empty.txt", 200, "", true, ""},
      {"/page.html", 200, "<html><div class=\"site-info\">parked</div></html>", false, "No Ad File Found"},
      {"/upper.html", 200, "<div class=\"Site-Info\"></div>", true, "<div class=\"Site-Info\"></div>"},
      {"/missing.txt", 0, "", false, ""},
      {"/broken.txt", 500, "server trouble", false, ""},
  };
  // In this stage the address comes from AUR, which the loop sets for each case. The table also
  // fixes that the "site-info" marker turns a 200 answer into a failure, and that the match is
  // case-sensitive, since "Site-Info" goes through as a success.
  Quillonlocal::xmltype = XML::AGlobal;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.status) server_->setResponse(c.path, c.status, c.body);
    // One delegate serves the whole table. Without the clearing, the outcome of the previous case
    // would satisfy the wait at once.
    delegate_->failures.clear();
    delegate_->successes.clear();
    QuillonAds::AUR = server_->url(c.path);
    fetch();
    ASSERT_TRUE(runUntil([&] { return delegate_->outcomes() > 0; }));
    ASSERT_EQ(delegate_->outcomes(), 1u);
    if (c.success) {
      // For a success an empty message is compared exactly, so /empty.txt must deliver an empty
      // body. For a failure it means that the text is left open.
      EXPECT_EQ(delegate_->successes.at(0), c.message);
    } else {
      ASSERT_EQ(delegate_->failures.size(), 1u);
      if (*c.message) EXPECT_EQ(delegate_->failures[0], c.message);
      else {
        EXPECT_FALSE(delegate_->failures[0].empty());
        EXPECT_TRUE(logs().contains("WWW Error: " + delegate_->failures[0]));
      }
    }
  }
}

TEST_F(NetworkHandlerTest, TheLocalStageLeavesTheAddressEmptyAndTheRequestFails) {
  // UR is filled in on purpose, so the empty handler->url below must come from the local stage and
  // not from an address nobody set.
  QuillonAds::UR = server_->url("/global.txt");
  Quillonlocal::xmltype = XML::Local;
  auto handler = fetch();
  EXPECT_EQ(handler->url, "");
  ASSERT_TRUE(runUntil([&] { return delegate_->outcomes() > 0; }));
  ASSERT_EQ(delegate_->failures.size(), 1u);
  EXPECT_FALSE(delegate_->failures[0].empty());
  // The failure is delivered although the server saw no request, so a caller still gets its one
  // outcome.
  EXPECT_EQ(server_->requestLog().size(), 0u);
}

TEST_F(NetworkHandlerTest, WithoutConnectivityNothingIsSent) {
  ql::settings().set("reachability", "offline");
  Quillonlocal::xmltype = XML::Global;
  QuillonAds::UR = server_->url("/global.txt");
  fetch();
  // An absent callback cannot be waited for, so a fixed number of frames is run. Without
  // connectivity the receiver hears neither success nor failure, and code that waits for an
  // outcome would wait forever.
  for (int i = 0; i < 30; ++i) engine().runFrame();
  EXPECT_TRUE(logs().contains("Internet Not Available..."));
  EXPECT_EQ(delegate_->outcomes(), 0u);
  EXPECT_EQ(server_->requestLog().size(), 0u);
}

TEST_F(NetworkHandlerTest, AReceiverThatGoesAwayNeverHearsTheAnswer) {
  serve("global.txt", "late");
  // The answer is held back so that the receiver is certain to be gone before it can arrive.
  server_->hold("/global.txt");
  Quillonlocal::xmltype = XML::Global;
  QuillonAds::UR = server_->url("/global.txt");
  std::weak_ptr<NetworkHandler> weak = fetch();
  engine().runFrame();
  bool destroyed = false;
  struct Watch : ql::Behaviour {
    bool* flag = nullptr;
    void onDestroy() override { *flag = true; }
  };
  // The flag proves that the object has really been destroyed. The destruction is checked after a
  // frame has run, and releasing the answer earlier would let it race with that.
  delegate_->gameObject().addComponent<Watch>().flag = &destroyed;
  ql::destroy(delegate_->gameObject());
  engine().runFrame();
  ASSERT_TRUE(destroyed);
  server_->release("/global.txt");
  runUntil([&] { return server_->requestCount("/global.txt") > 0; });
  for (int i = 0; i < 30; ++i) engine().runFrame();
  EXPECT_FALSE(logs().containsSubstring("WWW Ok!"));
  // Losing its receiver must also end the handler's life, or the request would linger with nobody
  // to serve.
  EXPECT_TRUE(weak.expired());
}

TEST_F(NetworkHandlerTest, SetConfigFetchesAndTheParserTakesTheAccountDocument) {
  serve("account.txt",
        StringCipher::Encrypt(configtest::Ids::fixture("account_backfill.xml").xml(), AGameUtils::Cipher_Passwords()));
  delegate_->forwardToParser = true;
  Quillonlocal::xmltype = XML::AGlobal;
  QuillonAds::AUR = server_->url("/account.txt");
  QuillonAds::setConfig(false, AGameUtils::PACKAGE_NAME, "Quillon", "1", NetworkHandler::create(delegate_),
                        QuillonAds::ScreenOrientation_Landscape);
  EXPECT_FALSE(UtilsZebSdk::isDebugOn);
  EXPECT_EQ(AdIDs::AppName, "Quillon");
  EXPECT_EQ(AdIDs::AppBundleID, "1");
  EXPECT_EQ(QuillonAds::packageName, AGameUtils::PACKAGE_NAME);
  ASSERT_TRUE(runUntil([] { return Quillonlocal::xmltype == XML::Global; }));
  EXPECT_TRUE(logs().contains("Acount type complete"));
  EXPECT_EQ(QuillonAds::isadIDS_loadcounter, 0);
  EXPECT_EQ(AdIDs::NativePopupCount, 2);
}

TEST_F(NetworkHandlerTest, AFailedFetchMarksTheDocumentFailed) {
  delegate_->forwardToParser = true;
  Quillonlocal::xmltype = XML::AGlobal;
  QuillonAds::AUR = server_->url("/nothing-here.txt");
  QuillonAds::setConfig(false, "com.quillon.game", "Quillon", "1", NetworkHandler::create(delegate_), 1);
  // The failure reaches init as std::nullopt, which sets the counter to 1. The stage stays at
  // AGlobal, so the account document is still the one to fetch.
  ASSERT_TRUE(runUntil([] { return QuillonAds::isadIDS_loadcounter == 1; }));
  EXPECT_EQ(Quillonlocal::xmltype, XML::AGlobal);
}

TEST_F(NetworkHandlerTest, TheConnectivityProbe) {
  struct Prober : ql::Behaviour {
    // Empty means that no answer has come yet, which a plain bool could not tell apart from an
    // answer of false.
    std::optional<bool> answer;
    void probe() {
      startRoutine(probeConnectivity([this](bool ok) { answer = ok; }));
    }
  };
  auto& prober = engine().createObject("prober").addComponent<Prober>();
  // This relies on the constructor having cleared the settings: with no "connectivity_probe_url"
  // the default address applies.
  EXPECT_EQ(connectivityProbeUrl(), kDefaultProbeUrl);

  server_->setResponse("/probe", 200, "ok");
  ql::settings().set("connectivity_probe_url", server_->url("/probe"));
  prober.probe();
  ASSERT_TRUE(runUntil([&] { return prober.answer.has_value(); }));
  EXPECT_TRUE(*prober.answer);

  // Without the reset, runUntil would return at once with the previous answer.
  prober.answer.reset();
  ql::settings().set("connectivity_probe_url", server_->url("/no-such-page"));
  prober.probe();
  ASSERT_TRUE(runUntil([&] { return prober.answer.has_value(); }));
  EXPECT_FALSE(*prober.answer);

  prober.answer.reset();
  const int before = static_cast<int>(server_->requestLog().size());
  ql::settings().set("reachability", "offline");
  // The address points back to the page that answered 200, so false can come from the offline
  // setting alone. One frame suffices because nothing is sent, as the unchanged request log
  // confirms.
  ql::settings().set("connectivity_probe_url", server_->url("/probe"));
  prober.probe();
  engine().runFrame();
  ASSERT_TRUE(prober.answer.has_value());
  EXPECT_FALSE(*prober.answer);
  EXPECT_EQ(static_cast<int>(server_->requestLog().size()), before);
}

}  // namespace
