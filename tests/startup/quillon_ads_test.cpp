// QuillonAds: first state, the stage machine across documents, the fetch outcome, orders and the
// small helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "config_docs.h"
#include "sdk/state.h"
#include "startup/agame_utils.h"
#include "startup/string_cipher.h"

using namespace quillon;

using namespace configtest;

namespace {

Ids local() { return Ids::fixture("local_full.xml"); }
Ids global() { return Ids::fixture("global_full.xml"); }
Ids account() { return Ids::fixture("account_backfill.xml"); }

// QuillonAds::init expects encrypted text, whereas parseIn takes plain XML. Tests that go through
// init need this step.
std::string encrypted(const std::string& plain) { return StringCipher::Encrypt(plain, AGameUtils::Cipher_Passwords()); }

// Adds nothing to ConfigTest but gives these tests their own suite name.
class QuillonAdsTest : public ConfigTest {};

TEST_F(QuillonAdsTest, FirstStateBeforeAnyDocument) {
  for (const auto& [name, field] : AdIDs::textFields()) {
    SCOPED_TRACE(name);
    // AdDelayValue is the one text field with a start value. Turning the name into a std::string
    // makes the comparison look at the characters.
    if (std::string(name) == "AdDelayValue") EXPECT_EQ(*field, "1");
    else EXPECT_FALSE(field->has_value());
  }
  EXPECT_EQ(AdIDs::NativePopupCount, 0);
  EXPECT_TRUE(QuillonAds::ni.idnetowrk.adnetwork.empty());
  EXPECT_EQ(Quillonlocal::xmltype, XML::Local);
  EXPECT_EQ(QuillonAds::isadIDS_loadcounter, 0);
  EXPECT_EQ(QuillonAds::ZEB_SDK_Version, "Version 3.4 Updated on 30/9/2015");
  EXPECT_TRUE(QuillonAds::AdmobBigBannerSplash && QuillonAds::AdmobBigBannerLoading && QuillonAds::AdmobBigBannerPanel);
  EXPECT_FALSE(QuillonAds::FBDelayFill);  // the document's default (true) applies only when one is parsed
  EXPECT_EQ(QuillonAds::BannerBottomRightPosition, 4);
  EXPECT_EQ(QuillonAds::ScreenOrientation_Portrait, 2);
  EXPECT_FALSE(QuillonAds::arrpackages[0].has_value());
  EXPECT_FALSE(QuillonAds::NativeGameNamePopupList.has_value());
  EXPECT_FALSE(QuillonAds::CrossPromoPackages.has_value());
}

TEST_F(QuillonAdsTest, ResetReturnsEverythingToTheFirstState) {
  parseIn(XML::Local, local().xml());
  parseIn(XML::Global, global().xml());
  quillon::sdk::resetAll();
  EXPECT_FALSE(AdIDs::AdmobBannerID.has_value());
  EXPECT_EQ(AdIDs::AdDelayValue, "1");
  EXPECT_TRUE(QuillonAds::arlistgif.empty());
  EXPECT_TRUE(QuillonAds::UR.empty());
  EXPECT_FALSE(QuillonAds::NativeLocalFlag);
  EXPECT_TRUE(QuillonAds::ni.idnetowrk.adnetwork.empty());
  EXPECT_EQ(Quillonlocal::xmltype, XML::Local);
}

TEST_F(QuillonAdsTest, DecryptIdSwapsNeighboursBetweenTheEnds) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"abcde", "acbed"},
               {"abcdef", "acbedf"},
               {"abcdefg", "acbedgf"},
               {"1325476", "1234567"},
               {"abcd", ""},
               {"a", ""},
               {"", ""}};
  UtilsZebSdk::isDebugOn = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    logs().clear();
    EXPECT_EQ(QuillonAds::decryptID(c.in), c.out);
    EXPECT_EQ(logs().contains("Unable to Decrypt ID. Please verify the Encrypted IDs."), std::string(c.in).size() < 5);
  }
}

TEST_F(QuillonAdsTest, TheScrambledIdentifierIsStoredUnscrambled) {
  parseIn(XML::Local, local().xml());
  // The stored value is ready for use. Swapping is its own inverse, so calling decryptID on it
  // again would turn 1234567 back into 1325476.
  EXPECT_EQ(AdIDs::LeadboltAppTrackerID, "1234567");
}

TEST_F(QuillonAdsTest, GetProductNameCornerCases) {
  struct Case {
    const char* address;
    NullableString name;
  } cases[] = {
      {"http://cdn.example.com/icons/com.maker.game.png", "com.maker.game"},
      {"com.maker.game.png", std::nullopt},                  // no '/'
      {"http://cdn.example.com/icons/noext", std::nullopt},  // the only dots are in the host name
      {"http://host/noext", std::nullopt},                   // no '.' at all
      {"http://cdn.example.com/dir/", std::nullopt},         // empty last segment
      {"http://h.x/.png", ""},
      {"http://h.x/a.b.c", "a.b"},
      {"http://h.x/..%2f..%2fetc.png", "..%2f..%2fetc"},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"a/b.", "b"},
      {"a.b/c", std::nullopt},  // the dot is before the last '/'
      {"x/y.z/", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(QuillonAds::GetProductName(c.address), c.name);
    // The filters' form: no data exactly when there is no name (an empty name is one).
    const std::string_view view = QuillonAds::productNameIn(c.address);
    EXPECT_EQ(view.data() != nullptr, c.name.has_value());
    if (c.name) {
      EXPECT_EQ(view, *c.name);
    }
  }
}

TEST_F(QuillonAdsTest, OnlyPlainProductNamesMayNameACacheFile) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {{"com.maker.game", true},
               {"com.maker-game_2", true},
               {"", false},
               {".", false},
               {"..", false},
               {"a..b", false},
               {"a/b", false},
               {"a\\b", false},
               {"..%2fetc", false},
               {"a b", false},
               {"gam\xc3\xa9", false},
               {"a:b", false},
               {".hidden", false},
               {"-rf", false},
               {"a.-b", true},
               {"a\tb", false},
               {"a\x7f", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuillonAds::isSafeProductName(c.name), c.safe);
  }
  EXPECT_FALSE(QuillonAds::isSafeProductName(std::string("a\0b", 3)));
  EXPECT_TRUE(QuillonAds::isSafeProductName(std::string(128, 'a')));
  EXPECT_FALSE(QuillonAds::isSafeProductName(std::string(129, 'a')));
}

// The order is split at each comma with no trimming, so n commas give n + 1 names: "," gives two
// empty ones and an empty order gives one. Spaces stay part of the name, so " fb " is not the same
// as "fb".
TEST_F(QuillonAdsTest, OrdersKeepEmptyPiecesAndReplaceOnlyTheirPlacement) {
  struct Case {
    const char* order;
    std::vector<std::string> names;
  } cases[] = {{"fb,,admob", {"fb", "", "admob"}},
               {"fb", {"fb"}},
               {"", {""}},
               {",", {"", ""}},
               {" fb , admob", {" fb ", " admob"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    // The banner order is set first as a control. Replacing the selection order, also over names
    // from the previous case, must leave it as it is.
    QuillonAds::setdata_orderstring(AdPlacement::kBanner, "admob,fb");
    QuillonAds::setdata_orderstring(AdPlacement::kSelection, c.order);
    EXPECT_EQ(orderOf(AdPlacement::kSelection), c.names);
    EXPECT_EQ(orderOf(AdPlacement::kBanner), (std::vector<std::string>{"admob", "fb"}));
  }
  // A placement set later stands at the end of the list.
  QuillonAds::setdata_orderstring(AdPlacement::kBanner, "unityad");
  EXPECT_EQ(QuillonAds::ni.idnetowrk.adnetwork.back().mp_id, AdPlacement::kBanner);
  // Positions count from 0 within a placement, so a single name gets 0 however many entries other
  // placements have in the list.
  EXPECT_EQ(QuillonAds::ni.idnetowrk.adnetwork.back().netowrk_adorder, 0);
}

TEST_F(QuillonAdsTest, AGlobalDocumentWithoutABannerOrderResetsItToTheDefault) {
  parseIn(XML::Local, local().xml());
  EXPECT_EQ(orderOf(AdPlacement::kBanner), (std::vector<std::string>{"fb", "admob"}));
  parseIn(XML::Global, global().erase("BannerAdOrder").xml());
  // An order from an earlier stage is not inherited: fb, admob from the local document gives way
  // to the default.
  EXPECT_EQ(orderOf(AdPlacement::kBanner), (std::vector<std::string>{"admob", "fb", "applovin", "unity"}));
  EXPECT_EQ(orderOf(AdPlacement::kSplash), (std::vector<std::string>{"admob", "fb"}));
  // The list holds one entry per name across the placements, 21 in total. The 4 is the banner's
  // default order, so a leftover of the local document's two banner entries would change the sum.
  EXPECT_EQ(QuillonAds::ni.idnetowrk.adnetwork.size(), 3u + 3 + 2 + 4 + 3 + 2 + 1 + 1 + 2);
}

TEST_F(QuillonAdsTest, IdsElementsInADefaultNamespaceAreNotRead) {
  std::string xml = local().xml();
  xml.replace(xml.find("<Config>"), 8, "<Config xmlns=\"urn:maker\">");
  parseIn(XML::Local, xml);
  EXPECT_NE(AdIDs::AdmobBannerID, "ca-app-pub-0000000000000000/local1001");
  EXPECT_EQ(Quillonlocal::xmltype, XML::Local) << "no element read, the stage stays";
  EXPECT_FALSE(logs().contains("localadscomplete"));
}

TEST_F(QuillonAdsTest, ASecondIdsElementOfTheLocalDocumentIsReadInTheAccountStage) {
  Ids second;
  // The banner value must be ignored, as it would show if the second element were read in the
  // local stage. BackFillEnabled has to be true, or the package and icon attributes set below
  // would not be read.
  second.set("AdmobBanner", "second-banner").set("BackFillEnabled", "true");
  // A to J gives ten package attributes, as many as the ten arrpackages entries that the random
  // package test fills.
  for (char c = 'A'; c <= 'J'; ++c)
    second.set(std::string("Package") + c, std::string("http://h.x/com.second.") + c + ".png");
  second.set("GICONUR", "http://h.x/com.second.gif.gif");
  parseIn(XML::Local, Ids::document({local(), second}));
  EXPECT_EQ(AdIDs::AdmobBannerID, "ca-app-pub-0000000000000000/local1001");
  EXPECT_TRUE(QuillonAds::isBackFilledEnabled);
  EXPECT_EQ(QuillonAds::arlistgif, std::vector<std::string>{"http://h.x/com.second.gif.gif"});
  EXPECT_EQ(QuillonAds::PackageF, "http://h.x/com.second.F.png");
  // The second element is read by the account rules but does not complete that stage, so the
  // account document can still be taken when it arrives.
  EXPECT_EQ(Quillonlocal::xmltype, XML::AGlobal);
  // The local stage ends with its first IDs element, hence one message for a document with two.
  EXPECT_EQ(logs().count("localadscomplete"), 1);
  EXPECT_FALSE(logs().contains("Acount type complete"));  // the counter is 0 while the local document is read
}

TEST_F(QuillonAdsTest, TheAccountDocumentIsParsedOnceAndTheGlobalOneEveryTime) {
  // These two texts are log lines written when a document is parsed, so counting them counts
  // parses. They must match the logged text character for character.
  const std::string kAccountBanner = "]]]]]]]]]]]]]]]]]]]]]]]]]   AACCOOUUNNTT ]]]]]]]]]]]]]]]]]]]]]]]]]]";
  const std::string kGlobalBanner = "]]]]]]]]]]]]]]]]]]]]]]]]]]GGGLLLOOOBBBAAALLLL]]]]]]]]]]]]]]]]]]]]]]]]]]";
  parseIn(XML::Local, local().xml());
  ASSERT_EQ(Quillonlocal::xmltype, XML::AGlobal);
  UtilsZebSdk::isDebugOn = true;

  QuillonAds::init(encrypted(account().xml()));
  EXPECT_EQ(logs().count(kAccountBanner), 1);
  EXPECT_TRUE(logs().contains("Acount type complete"));
  EXPECT_EQ(Quillonlocal::xmltype, XML::Global);
  EXPECT_EQ(QuillonAds::isadIDS_loadcounter, 0);
  // Finishing the account document does not count as initialisation, so code that looks at this
  // flag still sees false between the two documents.
  EXPECT_FALSE(QuillonAds::quillonAdsSdk_initialized);
  EXPECT_EQ(AdIDs::NativePopupCount, 2);

  // Another account answer in the account stage finds the data already read.
  Quillonlocal::xmltype = XML::AGlobal;
  // The different count makes a second reading visible: the value would drop from 2 to 1 if this
  // document were parsed.
  QuillonAds::init(encrypted(account().set("NativePopupCount", "1").xml()));
  EXPECT_EQ(logs().count(kAccountBanner), 1);
  EXPECT_TRUE(logs().contains("Data Already Set..."));
  EXPECT_EQ(AdIDs::NativePopupCount, 2);

  Quillonlocal::xmltype = XML::Global;
  QuillonAds::init(encrypted(global().xml()));
  // The second global document overwrites the first, so AdmobBannerID ends as "second". The stage
  // stays at Global, which is what lets later documents in.
  QuillonAds::init(encrypted(global().set("AdmobBanner", "second").xml()));
  EXPECT_EQ(logs().count(kGlobalBanner), 2);
  EXPECT_EQ(logs().count("Globalxml type complete"), 2);
  EXPECT_EQ(AdIDs::AdmobBannerID, "second");
  EXPECT_EQ(QuillonAds::isadIDS_loadcounter, 2);
  EXPECT_EQ(Quillonlocal::xmltype, XML::Global);
}

TEST_F(QuillonAdsTest, FetchOutcomes) {
  Quillonlocal::xmltype = XML::AGlobal;
  // std::nullopt reports a failed fetch: the counter becomes 1 and nothing is thrown, unlike the
  // two unusable texts below.
  QuillonAds::init(std::nullopt);
  EXPECT_EQ(QuillonAds::isadIDS_loadcounter, 1);

  // A text that does not decrypt leaves the counter at 2 and raises the cipher's error.
  EXPECT_THROW(QuillonAds::init(std::string("not base64 at all!")), CipherError);
  EXPECT_EQ(QuillonAds::isadIDS_loadcounter, 2);
  // So does a document that decrypts but is not XML.
  EXPECT_THROW(QuillonAds::init(encrypted("<IDs")), ql::XmlError);
  // The stage does not advance on an error, so a later account document would still be read as
  // one.
  EXPECT_EQ(Quillonlocal::xmltype, XML::AGlobal);

  // While halted, outcomes are ignored.
  QuillonAds::isadIDS_loadcounter = 0;
  QuillonAds::HaltEverything = true;
  QuillonAds::init(std::nullopt);
  QuillonAds::init(encrypted(account().xml()));
  EXPECT_EQ(QuillonAds::isadIDS_loadcounter, 0);
  // This is still the text decrypted by the last call before the halt, so init must have returned
  // before decrypting the new document.
  EXPECT_EQ(QuillonAds::dataObj, "<IDs");
  EXPECT_EQ(Quillonlocal::xmltype, XML::AGlobal);
}

TEST_F(QuillonAdsTest, SetConfigWithoutConnectivityHaltsAndStopsAtTheMissingController) {
  ql::settings().set("reachability", "offline");
  // No start-up controller exists: hiding its cover panel fails, as it would in the game, after
  // the counter has been set.
  EXPECT_THROW(QuillonAds::setConfig(true, "com.quillon.game", "Quillon", "1", nullptr, 2), ql::MissingObjectError);
  // These values were stored before the exception, and they persist: a caller that catches it
  // finds the SDK halted with the counter at 1.
  EXPECT_TRUE(QuillonAds::HaltEverything);
  EXPECT_EQ(QuillonAds::isadIDS_loadcounter, 1);
  EXPECT_EQ(QuillonAds::Current_ScreenOrientation, 2);
  EXPECT_TRUE(UtilsZebSdk::isDebugOn);
  EXPECT_TRUE(logs().contains("ZEB SDK::Version 3.4 Updated on 30/9/2015"));
}

TEST_F(QuillonAdsTest, MalformedDocumentsRaiseTheReadersError) {
  // Covers an empty text, an unclosed element, two root elements, a repeated attribute, bare text
  // and mismatched tags.
  for (const char* text : {"", "<a>", "<a/><b/>", "<a x='1' x='2'/>", "text", "<a></b>"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(parseIn(XML::Local, text), ql::XmlError);
    // The error leaves the stage untouched, so each case of the loop starts again from Local.
    EXPECT_EQ(Quillonlocal::xmltype, XML::Local);
  }
}

TEST_F(QuillonAdsTest, RandomPackageNeverTakesTheTenthEntry) {
  // Each entry holds its own index, so a drawn value tells which position it came from.
  for (std::size_t i = 0; i < 10; ++i) QuillonAds::arrpackages[i] = std::to_string(i);
  std::set<std::string> seen;
  // With even odds, the chance that 500 draws miss one of nine entries is about 9 * (8/9)^500,
  // which is negligible, so the exact size of 9 can be required.
  for (int i = 0; i < 500; ++i) seen.insert(QuillonAds::getaddsurlpackage().value());
  EXPECT_EQ(seen.size(), 9u);
  EXPECT_EQ(seen.count("9"), 0u);
}

TEST_F(QuillonAdsTest, UniqueIdIsStoredOnceAndKept) {
  const std::string first = QuillonAds::getUniqueID();
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(ql::prefs().getString("getUniqueIDs"), first);
  // Milliseconds since year 1 are a 14-digit number today, followed by "HH:mm dd Month,yyyy".
  EXPECT_TRUE(std::all_of(first.begin(), first.begin() + 14, [](char c) { return c >= '0' && c <= '9'; })) << first;
  // Fourteen digits fill positions 0 to 13 and the hour takes 14 and 15, which puts the colon at
  // 16.
  EXPECT_EQ(first[16], ':') << first;
  // The id is built from the current time, so an equal second result shows that the stored one was
  // read back.
  EXPECT_EQ(QuillonAds::getUniqueID(), first);
}

TEST_F(QuillonAdsTest, RewardedVideoEventReachesTheCallback) {
  struct Receiver : IuserInIcentivizedCallback {
    int calls = 0;
    void incentivizeUsers() override { ++calls; }
  } receiver;
  UtilsZebSdk::isDebugOn = true;
  // Without a callback the event is logged and dropped. It is not kept for later, which is why the
  // receiver set below counts one call and not two.
  QuillonAds::VideoAdRewardedEvent(5);
  EXPECT_TRUE(logs().contains("CallbackObj is Null..User will not be rewarded."));
  QuillonAds::callbackObj = &receiver;
  QuillonAds::VideoAdRewardedEvent(5);
  EXPECT_EQ(receiver.calls, 1);
  EXPECT_TRUE(logs().contains("The Video was successfully shown. User shall be rewarded."));
}

TEST_F(QuillonAdsTest, InstalledAppsComeFromTheAndroidSide) {
  // The entry after the comma has a leading space, and "com.b" must still be found, so the pieces
  // are trimmed here, unlike the names of an ad order.
  ql::settings().set("android.installed_packages", "com.a, com.b");
  EXPECT_TRUE(QuillonAds::isapppresent("com.b"));
  EXPECT_FALSE(QuillonAds::isapppresent("com.c"));
  // The package list stays in place, so the changed answer comes from the platform setting alone.
  ql::settings().set("platform", "desktop");
  EXPECT_FALSE(QuillonAds::isapppresent("com.b"));
}

}  // namespace
