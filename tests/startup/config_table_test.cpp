// The attribute table: value kinds, absent-attribute rules, stages, special rows and where a
// parse stops.
#include <gtest/gtest.h>

#include <tuple>

#include <functional>

#include "config_docs.h"
#include "sdk/state.h"
#include "startup/agame_utils.h"

using namespace quillon;

using namespace configtest;

namespace {

// Feeds configuration documents to the parser one stage at a time and checks what they leave in
// the static fields, the order list, the preferences and the log. A test starts from a complete
// fixture document, changes a few attributes, and hands the rendered XML to parseIn, which sets
// the stage before parsing. Because the parsed state is static, a second parse in the same test
// lands on top of the first, and many tests rely on that to tell a kept value from a newly written
// one. Tests that loop over cases either call resetAll or preset the field they watch, since the
// fixture resets only once per test.
Ids local() { return Ids::fixture("local_full.xml"); }
Ids global() { return Ids::fixture("global_full.xml"); }
Ids account() { return Ids::fixture("account_backfill.xml"); }

// Adds nothing to ConfigTest but a suite name; the reset before each test comes from the base
// constructor.
class ConfigTableTest : public ConfigTest {};

// Parses a local and then a global document into the same statics, so the second half also shows
// that global values replace local ones.
TEST_F(ConfigTableTest, FullDocumentsParseInTheirStages) {
  parseIn(XML::Local, local().xml());
  // A finished local parse moves the stage on by itself. Code that parses again must therefore set
  // the stage it wants, as parseIn does.
  EXPECT_EQ(Quillonlocal::xmltype, XML::AGlobal);
  EXPECT_EQ(AdIDs::AdmobBannerID, "ca-app-pub-0000000000000000/local1001");
  EXPECT_EQ(QuillonAds::AUR, "http://127.0.0.1:8080/config/account.txt");
  EXPECT_EQ(AGameUtils::MORE_APPS_DN, "Quillon Test Studio");
  EXPECT_EQ(AGameUtils::FLURRY_ID, "LOCALFLURRYKEY0001");
  // The five packages of the local document come out as one string joined by '*', in the order A
  // to E.
  EXPECT_EQ(QuillonAds::CrossPromoPackages,
            "http://127.0.0.1:8080/promo/icons/com.quillon.promoa.png*http://127.0.0.1:8080/promo/icons/"
            "com.quillon.promob.png*http://127.0.0.1:8080/promo/icons/com.quillon.promoc.png*http://127.0.0.1:8080/"
            "promo/icons/com.quillon.promod.png*http://127.0.0.1:8080/promo/icons/com.quillon.promoe.png");
  EXPECT_TRUE(logs().contains("localadscomplete"));
  // The preference is written by the step that runs after the rows, so finding it here shows that
  // the parse got to its end.
  EXPECT_EQ(ql::prefs().getString("StartAppID"), "local-startapp");

  parseIn(XML::Global, global().xml());
  EXPECT_EQ(AdIDs::AdmobBannerID, "ca-app-pub-0000000000000000/global1001");
  EXPECT_EQ(AdIDs::AdDelayValue, "1.5");
  EXPECT_TRUE(QuillonAds::AD_NativePopupFlag);
  // All ten addresses survive because the fixture cleared the settings, so no package counts as
  // installed and nothing is filtered out.
  EXPECT_EQ(QuillonAds::arlistgif.size(), 10u);
  EXPECT_EQ(QuillonAds::arlistfullinster.size(), 10u);
  EXPECT_EQ(QuillonAds::arlist.size(), 10u);
  EXPECT_TRUE(logs().contains("Globalxml type complete"));
}

// A flag is true when a t or T stands anywhere in the value, not when the value spells a boolean.
// "nothing" is true through its third letter, while "yes", "on" and "1" hold no t and are false.
TEST_F(ConfigTableTest, FlagValuesAreTrueExactlyWhenTheyHoldAT) {
  struct Case {
    const char* value;
    bool expected;
  } cases[] = {{"1", false}, {"yes", false}, {"false", false}, {"", false},       {"True", true},
               {"t", true},  {"TRUE", true}, {"T", true},      {"nothing", true}, {"on", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Starting from the opposite value makes the case fail if the parse leaves the flag untouched.
    QuillonAds::FBpanelFill = !c.expected;
    parseIn(XML::Local, local().set("FBPanelFill", c.value).xml());
    EXPECT_EQ(QuillonAds::FBpanelFill, c.expected);
  }
}

// The local and account stages turn the flag off for a value without a t, such as "yes" or "0".
// The global stage is different: "No" turns it off, but "false" and "yes" leave whatever an
// earlier document set. That is why the cases carry a value from before the parse, and why "false"
// appears in the global stage with both starting values.
TEST_F(ConfigTableTest, BackFillEnabledDependsOnTheStage) {
  struct Case {
    const char* value;
    XML stage;
    bool before;
    bool expected;
  } cases[] = {
      {"true", XML::Local, false, true},  {"No", XML::Local, true, false},      {"No", XML::AGlobal, true, false},
      {"No", XML::Global, true, false},   {"false", XML::Global, true, true},   {"false", XML::Global, false, false},
      {"false", XML::Local, true, false}, {"false", XML::AGlobal, true, false}, {"yes", XML::Global, true, true},
      {"yes", XML::AGlobal, true, false}, {"0", XML::Local, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " in " + xmlStageName(c.stage));
    // The document has to match the stage, because the stages require different attributes and a
    // missing one would stop the parse before the flag could be compared.
    Ids doc = c.stage == XML::Local ? local() : c.stage == XML::Global ? global() : account();
    QuillonAds::isBackFilledEnabled = c.before;
    parseIn(c.stage, doc.set("BackFillEnabled", c.value).xml());
    EXPECT_EQ(QuillonAds::isBackFilledEnabled, c.expected);
  }
}

// Shows what a global document does to a field when its attribute is left out. Depending on the
// row, the field becomes empty, keeps its earlier value, takes the value of a related attribute,
// or gets a fixed default. For example, without FBNative_AllID the field holds "global_fb_native",
// and without NativeTitle it holds "New Game Available".
TEST_F(ConfigTableTest, AbsentAttributesFollowTheirRow) {
  struct Case {
    const char* attribute;
    // A function rather than a value, because the field must be read after the parse in the loop
    // and not while the table is being built. The readers turn an unset field into "null", which
    // keeps it apart from one set to an empty string.
    std::function<std::string()> read;
    std::string expected;
  } cases[] = {
      {"IronSource", [] { return AdIDs::IronSourceId.value_or("null"); }, ""},
      {"AdmobVideo", [] { return AdIDs::AdmobVideoID.value_or("null"); }, "local-video"},  // unchanged
      {"FBNative_AllID", [] { return AdIDs::FBNativeID_All.value_or("null"); }, "global_fb_native"},
      {"FBNative_Exit_CustomID", [] { return AdIDs::FBNativeExitID_Custom.value_or("null"); }, "global_fb_native_exit"},
      {"FBInterestial_Panel_AllID", [] { return AdIDs::FBInterPanel_AllID.value_or("null"); }, "global_fb_inter"},
      {"AdmobInter_High", [] { return AdIDs::AdmobInter_HighID.value_or("null"); },
       "ca-app-pub-0000000000000000/global2001"},
      {"NativeTitle", [] { return AdIDs::NativeTitle.value_or("null"); }, "New Game Available"},
      {"NativeBodyText", [] { return AdIDs::NativeBodyText.value_or("null"); },
       "Do you want to download a new version ?"},
      {"adDelay", [] { return AdIDs::AdDelayValue.value_or("null"); }, "1"},
      {"FBClickFillAdjust", [] { return QuillonAds::FBClickFillAdjustSplash; }, "-1"},
      {"AD_BigBannerSplash", [] { return std::string(QuillonAds::AdmobBigBannerSplash ? "true" : "false"); }, "true"},
      {"FBDelayPanelFill", [] { return std::string(QuillonAds::FBDelayPanelFill ? "true" : "false"); }, "true"},
      {"AD_NativePopup", [] { return std::string(QuillonAds::AD_NativePopupFlag ? "true" : "false"); }, "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    quillon::sdk::resetAll();
    // These two local values make the outcomes distinguishable: "local-video" can survive only if
    // the global parse leaves the field alone, and a splash flag that starts false can become true
    // only if the absent attribute sets it.
    parseIn(XML::Local, local().set("AdmobVideo", "local-video").set("AD_BigBannerSplash", "false").xml());
    // Confirms the starting point; if the flag were already true, the AD_BigBannerSplash case
    // would pass without proving anything.
    ASSERT_FALSE(QuillonAds::AdmobBigBannerSplash);
    parseIn(XML::Global, global().erase(c.attribute).xml());
    EXPECT_EQ(c.read(), c.expected);
  }
}

// A missing IronSource key does not stop the parse. It leaves a log line and an empty string, so
// later code sees a set but empty value.
TEST_F(ConfigTableTest, AMissingIronSourceKeyIsLogged) {
  parseIn(XML::Local, local().erase("IronSource").xml());
  EXPECT_TRUE(logs().contains("!!!!!!!!  Here We Go !!!!!!!"));
  EXPECT_EQ(AdIDs::IronSourceId, "");
}

// Leaves one required attribute out of an otherwise complete document and expects the parse to
// stop at that attribute's row. stopRow gives -1 when nothing is raised, so a row that is no
// longer required shows up as a mismatch. Inserting or moving a table row changes the numbers
// here.
TEST_F(ConfigTableTest, RequiredAttributesStopAtTheirRow) {
  struct Case {
    const char* attribute;
    XML stage;
    int row;
  } cases[] = {
      {"AdmobBanner", XML::Local, 3},
      {"LeadboltAppTrackerID", XML::Global, 9},
      {"FBBannerID", XML::Local, 18},
      {"ADMobFill", XML::Global, 100},
      {"BackFillEnabled", XML::AGlobal, 101},
      {"PackageC", XML::Local, 102},
      {"PackageH", XML::Global, 106},
      {"DN", XML::Local, 111},
      {"AUR", XML::Global, 114},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    // Clears what the previous case wrote before it stopped, since a stopped parse leaves its
    // earlier rows applied.
    quillon::sdk::resetAll();
    Ids doc = c.stage == XML::Local ? local() : c.stage == XML::Global ? global() : account();
    EXPECT_EQ(stopRow(c.stage, doc.erase(c.attribute).xml()), c.row);
  }
}

// With backfill off, the account stage gets by with six attributes: the switch itself and PackageA
// to PackageE.
TEST_F(ConfigTableTest, AnAccountDocumentNeedsOnlyBlockTwoWithBackfillOff) {
  Ids small;
  small.set("BackFillEnabled", "false");
  for (const char* p : {"PackageA", "PackageB", "PackageC", "PackageD", "PackageE"}) small.set(p, "x");
  EXPECT_EQ(stopRow(XML::AGlobal, small.xml()), -1);
  EXPECT_EQ(QuillonAds::CrossPromoPackages, "x*x*x*x*x");
  // With backfill on, all ten packages are required.
  small.set("BackFillEnabled", "true");
  // The first parse ended normally and moved the stage on, so it matters that stopRow sets the
  // stage again. The missing popup count does not stop the parse ahead of row 106, where PackageF
  // and the later packages are required.
  EXPECT_EQ(stopRow(XML::AGlobal, small.xml()), 106);
}

// A parse is not undone when it stops: rows before the stop keep their new values, and later rows
// keep what the earlier document gave. The local document is parsed first so that the two halves
// can be told apart by their values.
TEST_F(ConfigTableTest, AParseStoppingAtRow33KeepsRows1To32) {
  parseIn(XML::Local, local().xml());
  // Copied before the second parse, because the order list is static and would otherwise be
  // compared with itself.
  const auto localOrder = orderOf(AdPlacement::kSelection);
  try {
    // Both names have to go, since the problem at row 33 is that neither the attribute nor its
    // substitute is there.
    parseIn(XML::Global, global().erase("FBNative_Loading_AllID").erase("FBNativeLoadingID").xml());
    // FAIL leaves the test at once, so the checks below run only after a stopped parse.
    FAIL() << "the parse went through";
  } catch (const ConfigParseError& e) {
    EXPECT_EQ(e.problem().row, 33);
    EXPECT_EQ(e.problem().attribute, "FBNative_Loading_AllID");
    EXPECT_EQ(e.problem().kind, ConfigProblemKind::MissingRequired);
  }
  // Rows 1 to 32 hold the global values...
  EXPECT_EQ(AdIDs::AdmobBannerID, "ca-app-pub-0000000000000000/global1001");
  EXPECT_EQ(AdIDs::FBNativeFullScreenID, "global_fb_native_full");
  EXPECT_EQ(AdIDs::FBNativeID_All, "global_fb_native_all");
  EXPECT_EQ(AdIDs::FBNativeLoadingID, "local_fb_native_loading");  // row 26: unchanged when absent
  // ...row 33 and everything after keep the local ones.
  EXPECT_EQ(AdIDs::FBNativeLoadingID_All, "local_fb_native_loading_all");
  EXPECT_EQ(AdIDs::FBNativeExitID_All, "local_fb_native_exit_all");
  EXPECT_EQ(orderOf(AdPlacement::kSelection), localOrder);
  // This address is the local document's own value: UR belongs to row 113, far behind the stop.
  EXPECT_EQ(QuillonAds::UR, "http://127.0.0.1:8080/config/global.txt");
  EXPECT_TRUE(QuillonAds::arlistgif.empty());
  EXPECT_FALSE(logs().contains("Globalxml type complete"));
  EXPECT_EQ(ql::prefs().getString("StartAppID"), "local-startapp");  // InitializeAllAdNetworks not run
}

// An absent and an empty attribute both switch the flag off, but with different warnings. A value
// with a t sets it, "false" clears it, and "no" leaves it as it was, which is why that case starts
// from true.
TEST_F(ConfigTableTest, OverrideFlagRules) {
  struct Case {
    std::optional<std::string> value;
    bool before;
    bool expected;
    const char* warning;
  } cases[] = {
      {std::nullopt, true, false, "OverrideFlag attribute not found"},
      {"", true, false, "OverrideFlag attribute have no value"},
      {"True", false, true, nullptr},
      {"false", true, false, nullptr},
      {"no", true, true, nullptr},  // neither t nor f: the value stays
      {"0", false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(absent)"));
    // The state is not reset between cases, so the log is emptied here; otherwise the warning of
    // one case would be counted in the next.
    logs().clear();
    QuillonAds::OverrideFlag = c.before;
    Ids doc = local();
    if (c.value) doc.set("OverrideFlag", *c.value);
    else doc.erase("OverrideFlag");
    parseIn(XML::Local, doc.xml());
    EXPECT_EQ(QuillonAds::OverrideFlag, c.expected);
    // Comparing the whole list demands that this is the single warning of the parse, so a new
    // warning raised by the local fixture would fail this test too.
    if (c.warning) EXPECT_EQ(logs().texts(ql::LogLevel::Warning), std::vector<std::string>{c.warning});
    else EXPECT_TRUE(logs().texts(ql::LogLevel::Warning).empty());
  }
}

// The three attributes are present in the document with values that differ from the fields' first
// state, so an unchanged field shows that the local stage did not read them.
TEST_F(ConfigTableTest, StageOnlyRowsAreSkippedInTheLocalStage) {
  parseIn(XML::Local, local().set("adDelay", "9").set("AD_NativePopup", "true").set("LocalNativePopup", "true").xml());
  EXPECT_EQ(AdIDs::AdDelayValue, "1");
  EXPECT_FALSE(QuillonAds::AD_NativePopupFlag);
  EXPECT_FALSE(QuillonAds::NativeLocalFlag);
}

// The count decides the length of both lists, and entries without an attribute stay null instead
// of being closed up. With a count of 3 and links for 0 and 2, the links are com.zero, null,
// com.two.
TEST_F(ConfigTableTest, PopupListsFillEntriesAndPickOne) {
  Ids doc = global();
  // Removes the fixture's own entries first; left in place, they would fill the gaps this test is
  // about.
  for (int i = 0; i < 10; ++i) doc.erase("NativeGameName" + std::to_string(i)).erase("NativeURL" + std::to_string(i));
  doc.set("NativePopupCount", "3").set("NativeGameName0", "Zero").set("NativeURL0", "com.zero");
  doc.set("NativeURL2", "com.two");
  parseIn(XML::Global, doc.xml());
  // Checked with ASSERT because the lines below dereference the list.
  ASSERT_TRUE(QuillonAds::NativeGameNamePopupList.has_value());
  const std::vector<NullableString> names = {"Zero", std::nullopt, std::nullopt};
  const std::vector<NullableString> links = {"com.zero", std::nullopt, "com.two"};
  EXPECT_EQ(*QuillonAds::NativeGameNamePopupList, names);
  EXPECT_EQ(*QuillonAds::NativeGameLinkPopupList, links);
  EXPECT_EQ(*QuillonAds::LocalNativeGameLinkPopupList, links);  // LocalNativePopup is on in the fixture
  EXPECT_EQ(AdIDs::NativePopupCount, 3);
  EXPECT_EQ(AdIDs::LocalNativePopupCount, 3);
  // The pick is one index for both name and link.
  bool found = false;
  // The pick is random, so any of the three positions is accepted, but link and name must match at
  // the same one. Picking com.two together with "Zero" would match no position and fail.
  for (std::size_t k = 0; k < 3; ++k) found |= AdIDs::NativeURL == links[k] && AdIDs::NativeGameName == names[k];
  EXPECT_TRUE(found);
  EXPECT_TRUE(logs().contains("AdIDs.NativePopupCount = 3"));
  EXPECT_TRUE(logs().contains("NativeGameLinkPopupList[2] = com.two"));
  EXPECT_TRUE(logs().contains("NativeGameLinkPopupList    - - - - -XML AGlobal - - - - - - "));
}

// Entries are matched by their number as written, not by their place in the document. NativeURL01
// comes before NativeURL1, so reading it as entry 1 could put com.zero-one in the list, and
// NativeURL3 lies outside a count of 3.
TEST_F(ConfigTableTest, PopupEntriesAreFoundByTheirExactNumberInAnyOrder) {
  Ids doc = account();
  for (int i = 0; i < 10; ++i) doc.erase("NativeGameName" + std::to_string(i)).erase("NativeURL" + std::to_string(i));
  // Written backwards, with a leading zero (not entry 1) and a number past the count.
  doc.set("NativePopupCount", "3").set("NativeURL2", "com.two").set("NativeURL01", "com.zero-one");
  doc.set("NativeURL1", "com.one").set("NativeGameName0", "Zero").set("NativeURL3", "com.three");
  parseIn(XML::AGlobal, doc.xml());
  const std::vector<NullableString> links = {std::nullopt, "com.one", "com.two"};
  const std::vector<NullableString> names = {"Zero", std::nullopt, std::nullopt};
  EXPECT_EQ(*QuillonAds::NativeGameLinkPopupList, links);
  EXPECT_EQ(*QuillonAds::NativeGameNamePopupList, names);
}

TEST_F(ConfigTableTest, LongPopupListsFindEntriesOnBothSidesOfTheDirectlyKeptNumbers) {
  // Entry numbers below 64 are kept by number, the rest in a sorted list: a list of 70 with
  // entries written out of order on both sides of that line, gaps, and numbers past the count.
  Ids doc = global();
  for (int i = 0; i < 10; ++i) doc.erase("NativeGameName" + std::to_string(i)).erase("NativeURL" + std::to_string(i));
  doc.set("NativePopupCount", "70");
  // 62 to 66 lie around the border at 64, 0 and 69 are the two ends of the list, and 70 and 9999
  // are past it, since a count of 70 has 69 as its last index.
  const std::vector<int> written = {69, 0, 65, 63, 64, 1, 9999, 70, 62, 66};
  for (int i : written) doc.set("NativeURL" + std::to_string(i), "u" + std::to_string(i));
  doc.set("NativeGameName64", "g64").set("NativeGameName0", "g0").set("NativeGameName100", "g100");
  parseIn(XML::Global, doc.xml());
  ASSERT_TRUE(QuillonAds::NativeGameLinkPopupList.has_value());
  const std::vector<NullableString>& links = *QuillonAds::NativeGameLinkPopupList;
  const std::vector<NullableString>& names = *QuillonAds::NativeGameNamePopupList;
  ASSERT_EQ(links.size(), 70u);
  ASSERT_EQ(names.size(), 70u);
  for (int i = 0; i < 70; ++i) {
    SCOPED_TRACE(i);
    // The index stops at 69, so the written numbers 70 and 9999 are never looked up here; the size
    // checks above and the log check below cover them.
    const bool hasLink = std::find(written.begin(), written.end(), i) != written.end();
    EXPECT_EQ(links[static_cast<std::size_t>(i)], hasLink ? NullableString("u" + std::to_string(i)) : std::nullopt);
    EXPECT_EQ(names[static_cast<std::size_t>(i)],
              i == 0 || i == 64 ? NullableString("g" + std::to_string(i)) : std::nullopt);
  }
  EXPECT_TRUE(logs().contains("NativeGameLinkPopupList[65] = u65"));
  EXPECT_TRUE(logs().contains("NativeGameNamePopupList[64] = g64"));
  // A substring search, so the index 70 may not appear in any logged entry, whatever its text.
  EXPECT_FALSE(logs().containsSubstring("[70]"));
}

// A later document must not leave anything of an earlier one behind in the lists. The first has
// ten popup entries, the second three, of which only entry 0 still has a name.
TEST_F(ConfigTableTest, ADocumentArrivingAgainReplacesListsAndValuesWhole) {
  parseIn(XML::Global, global().xml());
  ASSERT_EQ(QuillonAds::NativeGameLinkPopupList->size(), 10u);
  EXPECT_EQ(ql::prefs().getString("StartAppID"), "global-startapp");
  // Fewer entries, one of them now without its name; fewer addresses; new values.
  Ids second = global();
  for (int i = 2; i < 10; ++i)
    second.erase("NativeGameName" + std::to_string(i)).erase("NativeURL" + std::to_string(i));
  // Without its name, entry 1 must become null. If the old list were reused in place, the name
  // from the first document would still be there.
  second.set("NativePopupCount", "3").erase("NativeGameName1").set("AdmobBanner", "b").set("StartApp", "next");
  second.erase("GICONUR_A").erase("GICONUR_B").erase("FullInsterUR_J");
  parseIn(XML::Global, second.xml());
  const std::vector<NullableString> names = {"Local Game 0", std::nullopt, std::nullopt};
  EXPECT_EQ(*QuillonAds::NativeGameNamePopupList, names);
  EXPECT_EQ(QuillonAds::NativeGameLinkPopupList->size(), 3u);
  // Ten addresses less the two erased ones. The list closes up instead of keeping empty places,
  // and its last address is unaffected.
  EXPECT_EQ(QuillonAds::arlistgif.size(), 8u);
  EXPECT_EQ(QuillonAds::arlistgif.back(), "http://127.0.0.1:8080/promo/gif/com.quillon.gifi.gif");
  EXPECT_EQ(QuillonAds::arlistfullinster.size(), 9u);
  EXPECT_EQ(AdIDs::AdmobBannerID, "b");
  EXPECT_EQ(ql::prefs().getString("StartAppID"), "next");
}

TEST_F(ConfigTableTest, OrdersArrivingAgainLeaveTheListAFreshParseWouldMake) {
  // The order list is updated in place when a document comes again: its records, their sequence
  // and their names must be what parsing the second document alone gives.
  auto records = [] {
    std::vector<std::tuple<int, std::string, int>> out;
    for (const ADNetwork& n : QuillonAds::ni.idnetowrk.adnetwork)
      out.emplace_back(n.mp_id, n.network_adname, n.netowrk_adorder);
    return out;
  };
  Ids second = global();
  // Changes the orders in three ways between the documents: one gets more names, including an
  // empty one, one shrinks to a single name, and one is left out. Names from the first document
  // that survive any of these would make the records differ.
  second.set("GpAdOrder", "unityad,,fb,admob,startapp,x,y").set("SelectionAdOrder", "admob").erase("ExitAdOrder");
  parseIn(XML::Global, global().xml());
  QuillonAds::setdata_orderstring(42, "extra,one");  // a placement no document sets stays first
  parseIn(XML::Global, second.xml());
  // Taken as a copy before the reset, which clears the list it was read from.
  const auto again = records();
  quillon::sdk::resetAll();
  QuillonAds::setdata_orderstring(42, "extra,one");
  parseIn(XML::Global, second.xml());
  EXPECT_EQ(again, records());
  // In the first run placement 42 was added after the global document's orders, yet it ends up in
  // front, because the placements set by the second document go behind it.
  EXPECT_EQ(std::get<0>(again.front()), 42);
}

// The same attribute is refused at row 68 in the global stage and at row 103 in the account stage.
// 99999999999 does not fit a 32-bit integer and so is not an integer at all, while 2000000000 fits
// and is refused for its size.
TEST_F(ConfigTableTest, PopupCountsThatAreNotUsableStopTheParse) {
  struct Case {
    const char* count;
    XML stage;
    int row;
    ConfigProblemKind kind;
  } cases[] = {
      {"-1", XML::Global, 68, ConfigProblemKind::NegativeCount},
      {"abc", XML::Global, 68, ConfigProblemKind::NotAnInteger},
      {"2.5", XML::AGlobal, 103, ConfigProblemKind::NotAnInteger},
      {"-3", XML::AGlobal, 103, ConfigProblemKind::NegativeCount},
      {"99999999999", XML::AGlobal, 103, ConfigProblemKind::NotAnInteger},
      {"2000000000", XML::AGlobal, 103, ConfigProblemKind::CountTooLarge},
      {"10001", XML::Global, 68, ConfigProblemKind::CountTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    quillon::sdk::resetAll();
    Ids doc = c.stage == XML::Global ? global() : account();
    try {
      parseIn(c.stage, doc.set("NativePopupCount", c.count).xml());
      // Unlike FAIL, this records the failure and lets the remaining cases run.
      ADD_FAILURE() << "parsed";
    } catch (const ConfigParseError& e) {
      EXPECT_EQ(e.problem().row, c.row);
      EXPECT_EQ(e.problem().kind, c.kind);
    }
  }
  // Padding and a sign are read as the platform's integer parser reads them.
  quillon::sdk::resetAll();
  parseIn(XML::AGlobal, account().set("NativePopupCount", " +2 ").xml());
  EXPECT_EQ(AdIDs::NativePopupCount, 2);
  // The largest count still makes a list (of empty entries beyond those given).
  parseIn(XML::AGlobal, account().set("NativePopupCount", std::to_string(config::kMaxPopupCount)).xml());
  EXPECT_EQ(QuillonAds::NativeGameLinkPopupList->size(), static_cast<std::size_t>(config::kMaxPopupCount));
  // Entry 1 comes from the fixture, so the given links are still in place in a list of the largest
  // size.
  EXPECT_EQ(QuillonAds::NativeGameLinkPopupList->at(1), "com.quillon.account1");
}

TEST_F(ConfigTableTest, AddressListsLeaveOutInstalledAppsAndAddressesWithoutAName) {
  // Must be set before the parse, because the filtering happens while the address lists are built.
  // The space after the comma is part of the input being tried.
  ql::settings().set("android.installed_packages", "com.quillon.gifb, com.quillon.fullc");
  Ids doc = global().set("GICONUR_A", "http://127.0.0.1:8080/promo/gif/noextension");
  parseIn(XML::Global, doc.xml());
  EXPECT_EQ(QuillonAds::arlistgif.size(), 8u);  // gif a: no product name, gif b: installed
  EXPECT_EQ(std::count(QuillonAds::arlistgif.begin(), QuillonAds::arlistgif.end(),
                       "http://127.0.0.1:8080/promo/gif/com.quillon.gifb.gif"),
            0);
  // With a and b both left out, the next address moves up to the front.
  EXPECT_EQ(QuillonAds::arlistgif.front(), "http://127.0.0.1:8080/promo/gif/com.quillon.gif0.gif");
  EXPECT_EQ(QuillonAds::arlistfullinster.size(), 9u);
  EXPECT_EQ(QuillonAds::GUR, "http://127.0.0.1:8080/promo/icons/com.quillon.promoj.png");
  // A second global document replaces the lists rather than adding to them.
  parseIn(XML::Global, doc.xml());
  EXPECT_EQ(QuillonAds::arlistgif.size(), 8u);
}

// Off Android the installed list is not consulted: com.quillon.promoa is named as installed and
// still appears. The addresses land in arrpackages by position, A at 0 to J at 9, and arlist stays
// empty.
TEST_F(ConfigTableTest, OtherPlatformsTakeThePackagesUnfiltered) {
  ql::settings().set("platform", "desktop");
  ql::settings().set("android.installed_packages", "com.quillon.promoa");
  parseIn(XML::Global, global().xml());
  EXPECT_TRUE(QuillonAds::arlist.empty());
  EXPECT_EQ(QuillonAds::arrpackages[0], "http://127.0.0.1:8080/promo/icons/com.quillon.promoa.png");
  EXPECT_EQ(QuillonAds::arrpackages[9], "http://127.0.0.1:8080/promo/icons/com.quillon.promoj.png");
}

TEST_F(ConfigTableTest, OnlyDirectIdsChildrenAreRead) {
  // The IDs element sits one level too deep, and the attribute on Other belongs to an element of
  // another name, so the parser finds no element to read.
  const std::string xml = "<Root><Other AdmobBanner='x'/><Wrap>" + local().element() + "</Wrap></Root>";
  parseIn(XML::Local, xml);
  EXPECT_FALSE(AdIDs::AdmobBannerID.has_value());
  // With nothing read, the stage does not move on, but the parse does not fail either.
  EXPECT_EQ(Quillonlocal::xmltype, XML::Local);
  // The fallback "unset" separates a preference that was never written from one written as an
  // empty string.
  EXPECT_EQ(ql::prefs().getString("StartAppID", "unset"), "");  // the final step still runs
}

// The helper writes & and < as entities and > as it is; the field gets the plain characters back,
// with the spaces at both ends kept.
TEST_F(ConfigTableTest, ValuesAreTakenAsTheReaderDeliversThem) {
  parseIn(XML::Local, local().set("AdmobBanner", "  a&b<c>  ").xml());
  EXPECT_EQ(AdIDs::AdmobBannerID, "  a&b<c>  ");
}

TEST_F(ConfigTableTest, TheCheckModeReportsEveryProblemAndGoesOn) {
  ConfigDiagnostics diagnostics;
  Quillonlocal::xmltype = XML::Global;
  // Sets up the document and calls getIDs directly, because parseIn has no way to pass the
  // diagnostics object that turns stops into a collected list.
  QuillonAds::xmlObj = std::make_shared<const ql::XmlDocument>(ql::XmlDocument::parse(
      global().erase("AdmobBanner").set("NativePopupCount", "x").set("Mystery", "1").erase("UR").xml()));
  QuillonAds::getIDs(&diagnostics);
  std::vector<std::pair<int, std::string>> found;
  for (const ConfigProblem& p : diagnostics.problems()) found.emplace_back(p.row, p.attribute);
  const std::vector<std::pair<int, std::string>> expected = {
      {0, "Mystery"}, {3, "AdmobBanner"}, {68, "NativePopupCount"}, {103, "NativePopupCount"}, {113, "UR"}};
  EXPECT_EQ(found, expected);
  ASSERT_NE(diagnostics.firstStop(), nullptr);
  // The unknown attribute comes first in the list but does not stop a parse, so the first stop is
  // the missing banner at row 3.
  EXPECT_EQ(diagnostics.firstStop()->row, 3);
  EXPECT_FALSE(logs().contains("Globalxml type complete"));
}

}  // namespace
