// "quillon-config check" and "quillon-config dump": the attribute table's verdict on a document,
// and the SDK state the game would hold after parsing documents in order, as JSON.
#include "startup/config_tool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/web.h"
#include "platform/xml.h"
#include "sdk/state.h"
#include "startup/ad_ids.h"
#include "startup/agame_utils.h"
#include "startup/config_table.h"
#include "startup/quillon_ads.h"
#include "startup/string_cipher.h"

namespace quillon {

namespace {

// Prefix of the messages guarded() writes to stderr, and the first word of its usage line.
constexpr const char* kProgram = "quillon-config";

// Thrown when the arguments themselves are wrong. guarded() answers it with the usage line and
// exit status 2, so scripts can tell a bad call from a bad document, which gives 1.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Thrown when the settings, a pass phrase file or a document cannot be read or decrypted. The
// usage line would not help there, so guarded() prints the message alone and returns 1.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ToolOptions {
  // In command-line order, which dump relies on because it parses the documents one after another;
  // "-" stands for standard input.
  std::vector<std::string> files;
  // Empty when --stage was not given: check refuses that, dump then starts at the local stage.
  std::optional<XML> stage;
  // The document is taken as it is read; prepare() then looks for no pass phrase, so
  // passphraseFile is not even opened.
  bool plain = false;
  std::optional<std::string> passphraseFile;
  std::optional<std::string> dataDir;
};

// The match is exact, so "Global" is refused. Note that "account" selects the enumerator AGlobal,
// not Global.
XML stageFromName(const std::string& name) {
  if (name == "local") return XML::Local;
  if (name == "account") return XML::AGlobal;
  if (name == "global") return XML::Global;
  throw UsageError("unknown stage '" + name + "' (local, account or global)");
}

// Sorts the arguments into options and documents, in one pass and in any order. A repeated option
// overwrites the earlier value. A lone "-" counts as a document because the unknown-option test
// asks for more than one character.
ToolOptions parseOptions(const std::vector<std::string>& args) {
  ToolOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after the current option and moves i onto it, so the loop does not see it
    // again as a document. The value is not inspected: "--data-dir --plain" makes "--plain" the
    // folder name.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    // Only --stage also has the "=" form: "--stage=global" drops its first 8 characters and leaves
    // "global". Something like "--data-dir=x" falls through to the unknown-option error. The error
    // for --passphrase leaves the argument out of its text, so a value typed there is not repeated
    // on the terminal.
    if (a == "--stage") o.stage = stageFromName(value());
    else if (a.rfind("--stage=", 0) == 0) o.stage = stageFromName(a.substr(8));
    else if (a == "--plain") o.plain = true;
    else if (a == "--passphrase-file") o.passphraseFile = value();
    else if (a == "--data-dir") o.dataDir = value();
    else if (a == "--passphrase" || a.rfind("--passphrase=", 0) == 0)
      // Arguments show up in process lists and shell histories.
      throw UsageError(
          "the pass phrase is never given on the command line; use --passphrase-file FILE, "
          "the setting cipher_passphrase or QUILLON_CIPHER_PASSPHRASE");
    else if (a.size() > 1 && a[0] == '-') throw UsageError("unknown option '" + a + "'");
    else o.files.push_back(a);
  }
  if (o.files.empty()) throw UsageError("no document given");
  return o;
}

// The game's data folder, where quillon.toml holds the settings (pass phrase, platform profile,
// installed packages) that change how a document is read.
// Where the game reads quillon.toml: --data-dir, else the settings folder
// ($XDG_CONFIG_HOME/quillon, default ~/.config/quillon).
std::string dataFolder(const ToolOptions& o) {
  if (o.dataDir) return *o.dataDir;
  // A relative XDG_CONFIG_HOME is passed over, as is an unset or empty one, and HOME is tried
  // next. "/home/u/cfg" gives "/home/u/cfg/quillon"; with neither variable usable, the folder is
  // relative to the working directory.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') return std::string(x) + "/quillon";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/quillon";
  return "./quillon-data";
}

std::string readText(const std::string& path) {
  std::string text;
  ql::FileReadError why;
  // Both branches share the size limit for web documents, and pass phrase files come through here
  // too. Standard input can be consumed once, so "-" is useful for a single input per run.
  if (path == "-") {
    if (!ql::readSmallStandardInput(ql::kWebDocumentLimit, text, &why))
      throw InputError("cannot read standard input: " + why.reason);
    return text;
  }
  if (!ql::readSmallFile(path, ql::kWebDocumentLimit, text, &why))
    throw InputError("cannot read " + path + ": " + why.reason);
  return text;
}

// Prepares the run: settings from the data folder, the process in its first state, and the
// pass phrase (only when a document is to be decrypted).
std::string prepare(const ToolOptions& o) {
  // State is reset and old settings are cleared before loading, so nothing left from earlier in
  // the process mixes with this run. The settings must be in place before Cipher_Passwords() is
  // called below, since the pass phrase may come from them.
  quillon::sdk::resetAll();
  ql::settings().clear();
  try {
    ql::settings().loadFile(dataFolder(o) + "/quillon.toml");
  } catch (const ql::SettingsError& e) {
    // Rewrapped so that the message says it is the settings, not the document, that could not be
    // loaded.
    throw InputError(std::string("settings: ") + e.what());
  }
  if (o.plain) return {};
  if (o.passphraseFile) {
    // Editors and echo end a file with a line break that is not part of the phrase: "abc\r\n"
    // becomes "abc". Only trailing CR and LF go; spaces are kept because they may belong to it.
    std::string text = readText(*o.passphraseFile);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Tested after the trimming, so a file holding nothing but line breaks is refused here instead
    // of failing later as a decryption error.
    if (text.empty()) throw InputError("the pass phrase file " + *o.passphraseFile + " is empty");
    return text;
  }
  return AGameUtils::Cipher_Passwords();
}

// Reads one document and returns its XML text. A cipher error is turned into an InputError that
// names the input and suggests --plain, since a document that was never encrypted is a likely
// cause.
std::string plainText(const std::string& path, const ToolOptions& o, const std::string& passPhrase) {
  const std::string text = readText(path);
  if (o.plain) return text;
  try {
    return StringCipher::Decrypt(text, passPhrase);
  } catch (const CipherError& e) {
    throw InputError((path == "-" ? std::string("standard input") : path) + ": " + e.what() +
                     " (give --plain for a plain document)");
  }
}

// Runs a command body and turns its exceptions into exit statuses. The order of the handlers
// matters: UsageError and InputError both derive from std::exception, so the general handler must
// stay last or it would take them all and the usage line would be lost.
template <class F>
int guarded(const char* command, const char* usage, F&& f) {
  try {
    return f();
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s %s: %s\nusage: %s %s %s\n", kProgram, command, e.what(), kProgram, command, usage);
    return 2;
  } catch (const InputError& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
    return 1;
  }
}

// ---- check ----------------------------------------------------------------------------------

const char* severity(const ConfigProblem& p) {
  // Whatever would end the game's parse is an error. Of the advice, NotReadInStage is a note,
  // while the unknown attributes and the product name problems are warnings. check() compares
  // these words to count them, so a changed word must be changed there too.
  if (p.stopsParse()) return "error";
  return p.kind == ConfigProblemKind::NotReadInStage ? "note" : "warning";
}

// Builds one report line. A problem in row 7, attribute X, of the second element reads "IDs #2
// (... stage), row 7 X: error: ..."; with a single element the part up to the comma is dropped.
// Row 0 with no attribute gives "document: ...".
std::string describe(const ConfigProblem& p, bool severalElements) {
  std::string where;
  if (severalElements && p.element > 0)
    where = "IDs #" + std::to_string(p.element) + " (" + xmlStageName(p.stage) + " stage), ";
  if (p.row > 0) where += "row " + std::to_string(p.row) + " ";
  where += p.attribute.empty() ? std::string("document") : p.attribute;
  return where + ": " + severity(p) + ": " + p.message;
}

// Values the game reads without complaint but surely not as the maker meant: a flag that is
// neither true nor false (the game takes any text holding a t as true, anything else as false),
// an empty account document address, and an ad delay that is not a number of seconds.
std::vector<std::string> valueWarnings(const ql::XmlElement& root, XML stage, bool severalElements) {
  std::vector<std::string> out;
  // Counts from 1, as ConfigProblem::element does, so these lines and those of describe() name the
  // same element alike.
  int element = 0;
  for (const ql::XmlElement& ids : root.childrenWithoutNamespace("IDs")) {
    ++element;
    const std::string prefix =
        severalElements ? "IDs #" + std::to_string(element) + " (" + xmlStageName(stage) + " stage), " : "";
    for (const config::AttributeRow& row : config::attributeTable()) {
      // Skips rows that read a family of attributes, which have no single name to look up, and
      // rows not read in this stage. A row with the default stages holds 1 | 4 = 5, so the account
      // bit, 2, gives 0 and the row is passed over.
      if (row.attribute.empty() || !(row.stages & config::stageBit(stage))) continue;
      const auto value = ids.attribute(row.attribute);
      // Absence is judged by the table's own rule for the row; here only values that are present
      // matter.
      if (!value) continue;
      const std::string name = prefix + "row " + std::to_string(row.row) + " " + std::string(row.attribute);
      // The whole word is compared without regard to case, so "TRUE" passes. "yes" is reported as
      // read false, and "not" as read true because it holds a t.
      std::string lower(*value);
      // The cast to unsigned char is needed because std::tolower is undefined for negative values,
      // which bytes above 0x7F have where char is signed.
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (row.kind == config::Kind::Flag && lower != "true" && lower != "false") {
        out.push_back(name + ": warning: \"" + std::string(*value) +
                      "\" is not a boolean (true or false); the game reads it as " +
                      (config::flagValue(*value) ? "true" : "false"));
      } else if (row.attribute == "AUR" && value->empty()) {
        out.push_back(name +
                      ": warning: empty: no account document is fetched, and the main menu then comes only after the "
                      "start-up scene's 25 s timer");
      } else if (row.attribute == "adDelay") {
        // strtod needs text that ends in a null character, which a string_view does not promise,
        // hence the copy.
        const std::string text(*value);
        char* end = nullptr;
        const double d = std::strtod(text.c_str(), &end);
        // The number must fill the text: "5s" stops at the s and is reported. "inf" does parse, so
        // isfinite() turns it away, and "-1" fails the sign test. Empty text needs its own test
        // because end then points at the terminator, as after a good number.
        if (text.empty() || *end != '\0' || !std::isfinite(d) || d < 0)
          out.push_back(name + ": warning: \"" + text + "\" is not a number of seconds");
      }
    }
  }
  return out;
}

// Gives the verdict on one document by running the game's own reader with diagnostics attached, so
// the check and the game follow the same table. The status is 0 when nothing would stop the parse;
// warnings and notes do not change it.
int check(const ToolOptions& o) {
  if (o.files.size() != 1) throw UsageError("check takes one document");
  if (!o.stage) throw UsageError("--stage is required (local, account or global)");
  const std::string passPhrase = prepare(o);
  const std::string& path = o.files.front();
  const std::string plain = plainText(path, o, passPhrase);
  std::printf("%s (%s stage)\n", path.c_str(), xmlStageName(*o.stage));

  std::shared_ptr<const ql::XmlDocument> doc;
  try {
    // Text that is not XML is a verdict on the document rather than a failure of the tool, so it
    // is caught here and reported on standard output with the other results.
    doc = std::make_shared<const ql::XmlDocument>(ql::XmlDocument::parse(plain));
  } catch (const ql::XmlError& e) {
    std::printf("  document: error: %s\nresult: not usable: the game cannot read the document\n", e.what());
    return 1;
  }
  const std::size_t elements = doc->root().childrenWithoutNamespace("IDs").size();
  // getIDs() is handed neither the stage nor the document; both reach it through shared state, so
  // they must be set before the call.
  quillon::sdk::state().startup.xmltype = *o.stage;
  QuillonAds::xmlObj = doc;
  ConfigDiagnostics diagnostics;
  QuillonAds::getIDs(&diagnostics);
  int counts[3] = {0, 0, 0};  // errors, warnings, notes
  // Finding no element counts as a warning, so on its own it leaves the result usable.
  if (elements == 0) {
    std::printf(
        "  document: warning: no \"IDs\" element under <%s>: nothing is read and the stage does not "
        "advance\n",
        std::string(doc->root().name()).c_str());
    ++counts[1];
  }
  for (const ConfigProblem& p : diagnostics.problems()) {
    std::printf("  %s\n", describe(p, elements > 1).c_str());
    // Maps the word from severity() to its place in counts: error 0, warning 1, and what remains,
    // note, 2.
    const std::string s = severity(p);
    ++counts[s == "error" ? 0 : s == "warning" ? 1 : 2];
  }
  // These values do not stop the parse, so they are added to the warnings.
  for (const std::string& w : valueWarnings(doc->root(), *o.stage, elements > 1)) {
    std::printf("  %s\n", w.c_str());
    ++counts[1];
  }
  auto plural = [](int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); };
  const std::string tally =
      plural(counts[0], "error") + ", " + plural(counts[1], "warning") + ", " + plural(counts[2], "note");
  // The walk went on past the first stopping problem to list the rest, but the game would end
  // there, so that row is the one named in the result.
  if (const ConfigProblem* stop = diagnostics.firstStop()) {
    std::printf("result: not usable: the game's parse stops at row %d (%s); %s\n", stop->row, stop->attribute.c_str(),
                tally.c_str());
    return 1;
  }
  std::printf("result: usable; %s\n", tally.c_str());
  return 0;
}

// ---- dump -----------------------------------------------------------------------------------

// A small JSON writer: the tool prints flat records, and subsystem code keeps to the platform's
// own headers.
class Json {
 public:
  std::string str() const { return out_.str(); }
  // Writes text unescaped, for JSON that is already complete: null, or the str() of another Json.
  // Plain text must go through string() instead.
  Json& raw(const std::string& s) {
    out_ << s;
    return *this;
  }
  void string(std::string_view s) {
    out_ << '"';
    // Read as unsigned so that the bytes of a UTF-8 character, 0x80 and up, are copied unchanged.
    // As signed char, 0xC3 would be -61, pass the test for control characters and be escaped
    // wrongly.
    for (unsigned char c : s) {
      switch (c) {
        case '"': out_ << "\\\""; break;
        case '\\': out_ << "\\\\"; break;
        case '\n': out_ << "\\n"; break;
        case '\r': out_ << "\\r"; break;
        case '\t': out_ << "\\t"; break;
        default:
          if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out_ << buf;
          } else {
            out_ << static_cast<char>(c);
          }
      }
    }
    out_ << '"';
  }
  void value(const NullableString& s) {
    if (s) string(*s);
    else out_ << "null";
  }
  void value(const std::string& s) { string(s); }
  // Needed beside the std::string overload: without it a const char* would convert to bool, which
  // the language prefers to a class conversion, and names would print as true.
  void value(const char* s) { string(s); }
  void value(bool b) { out_ << (b ? "true" : "false"); }
  void value(int i) { out_ << i; }
  void value(const std::vector<std::string>& v) {
    out_ << '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out_ << ", ";
      string(v[i]);
    }
    out_ << ']';
  }
  // Keeps a list that was never made (null) apart from one that is empty ([]). Elements go back
  // through value(), so a null string inside a list prints as null.
  template <class T>
  void value(const std::optional<std::vector<T>>& v) {
    if (!v) {
      out_ << "null";
      return;
    }
    out_ << '[';
    for (std::size_t i = 0; i < v->size(); ++i) {
      if (i) out_ << ", ";
      value((*v)[i]);
    }
    out_ << ']';
  }
  template <class T, std::size_t N>
  void value(const std::array<T, N>& v) {
    out_ << '[';
    for (std::size_t i = 0; i < N; ++i) {
      if (i) out_ << ", ";
      value(v[i]);
    }
    out_ << ']';
  }

  // Object members: open, then field() for each, then close.
  void open(int indent) {
    // A Json tracks the indentation and commas of one object only, so a nested object is built in
    // a second Json and inserted with key() and raw(). The indent is that of the closing brace:
    // open(2) puts members at column 4, and a nested open(4) puts its own at 6 and closes at 4.
    out_ << '{';
    indent_ = indent;
    first_ = true;
  }
  template <class T>
  void field(const char* name, const T& v) {
    // The comma is written before a member, not after it, so the last one needs no special
    // handling.
    out_ << (first_ ? "\n" : ",\n") << std::string(static_cast<std::size_t>(indent_ + 2), ' ');
    first_ = false;
    string(name);
    out_ << ": ";
    value(v);
  }
  // Writes the separator and the name but no value; the caller must follow with exactly one,
  // through raw() or string(), or the output is not valid JSON.
  void key(const char* name) {
    out_ << (first_ ? "\n" : ",\n") << std::string(static_cast<std::size_t>(indent_ + 2), ' ');
    first_ = false;
    string(name);
    out_ << ": ";
  }
  void close() { out_ << '\n' << std::string(static_cast<std::size_t>(indent_), ' ') << '}'; }

 private:
  std::ostringstream out_;
  int indent_ = 0;
  bool first_ = true;
};

// Indexed by placement number, so the order must match that of AdPlacement. Too many names would
// not compile, but too few would leave null pointers at the end.
const char* const kPlacementNames[AdPlacement::kCount] = {"selection",     "gameplay",       "exit",
                                                          "banner",        "rewarded video", "native loading",
                                                          "native splash", "native panel",   "splash"};

std::string adIdsJson(int indent) {
  Json j;
  j.open(indent);
  // The text fields come from the list AdIDs keeps, so one added there shows up here by itself;
  // the two counts are not text and are written by hand.
  for (const auto& [name, field] : AdIDs::textFields()) j.field(name, *field);
  j.field("NativePopupCount", AdIDs::NativePopupCount);
  j.field("LocalNativePopupCount", AdIDs::LocalNativePopupCount);
  j.close();
  return j.str();
}

std::string quillonAdsJson(int indent) {
  using Q = QuillonAds;
  Json j;
  j.open(indent);
  j.field("ZEB_SDK_Version", Q::ZEB_SDK_Version);
  j.field("dataObj", Q::dataObj);
  j.field("isDataRead", Q::isDataRead);
  j.field("packageName", Q::packageName);
  j.key("xmlObj");
  // Gives only the name of the root element, as a sign of which document is held; null when there
  // is none or its root is not valid.
  if (Q::xmlObj && Q::xmlObj->root().valid()) j.string(Q::xmlObj->root().name());
  else j.raw("null");
  // The tables hold addresses, not copies, and are read by the loop after them. A new static of
  // QuillonAds appears in the dump only once it is added in this function.
  const std::pair<const char*, const std::string*> texts[] = {{"PackageA", &Q::PackageA},
                                                              {"PackageB", &Q::PackageB},
                                                              {"PackageC", &Q::PackageC},
                                                              {"PackageD", &Q::PackageD},
                                                              {"PackageE", &Q::PackageE},
                                                              {"PackageF", &Q::PackageF},
                                                              {"PackageG", &Q::PackageG},
                                                              {"PackageH", &Q::PackageH},
                                                              {"PackageI", &Q::PackageI},
                                                              {"PackageJ", &Q::PackageJ},
                                                              {"DN", &Q::DN},
                                                              {"UR", &Q::UR},
                                                              {"AUR", &Q::AUR},
                                                              {"GUR", &Q::GUR}};
  for (const auto& [name, p] : texts) j.field(name, *p);
  // The pointers are to bool, so *p selects the overload that writes true or false.
  const std::pair<const char*, const bool*> flags[] = {{"AdmobBigBanner", &Q::AdmobBigBanner},
                                                       {"AdmobBigBannerSplash", &Q::AdmobBigBannerSplash},
                                                       {"AdmobBigBannerLoading", &Q::AdmobBigBannerLoading},
                                                       {"AdmobBigBannerPanel", &Q::AdmobBigBannerPanel},
                                                       {"Ad_RoundRobin", &Q::Ad_RoundRobin},
                                                       {"BannerAd_RoundRobin", &Q::BannerAd_RoundRobin},
                                                       {"VideoAd_RoundRobin", &Q::VideoAd_RoundRobin},
                                                       {"AdmobFill", &Q::AdmobFill},
                                                       {"FBloadingFill", &Q::FBloadingFill},
                                                       {"FBpanelFill", &Q::FBpanelFill},
                                                       {"FBSplashFill", &Q::FBSplashFill},
                                                       {"FBLevelFill", &Q::FBLevelFill},
                                                       {"FBPauseFill", &Q::FBPauseFill},
                                                       {"FBSucessFill", &Q::FBSucessFill},
                                                       {"FBFailFill", &Q::FBFailFill},
                                                       {"FBExitFill", &Q::FBExitFill},
                                                       {"FBClickFill", &Q::FBClickFill},
                                                       {"FBClickLoadingFill", &Q::FBClickLoadingFill},
                                                       {"FBClickPanelFill", &Q::FBClickPanelFill},
                                                       {"FBDelayFill", &Q::FBDelayFill},
                                                       {"FBDelayLoadingFill", &Q::FBDelayLoadingFill},
                                                       {"FBDelayPanelFill", &Q::FBDelayPanelFill},
                                                       {"FBBtnInteractableFill", &Q::FBBtnInteractableFill},
                                                       {"AD_DailyRewardFlag", &Q::AD_DailyRewardFlag},
                                                       {"RatePanelMainD", &Q::RatePanelMainD},
                                                       {"AD_FullScreenHomeFlag", &Q::AD_FullScreenHomeFlag},
                                                       {"AD_NativePopupFlag", &Q::AD_NativePopupFlag},
                                                       {"AD_WellcomeRewardFlag", &Q::AD_WellcomeRewardFlag},
                                                       {"AD_DisableStartApp", &Q::AD_DisableStartApp},
                                                       {"AD_DisableMopub", &Q::AD_DisableMopub},
                                                       {"NativeLocalFlag", &Q::NativeLocalFlag},
                                                       {"OverrideFlag", &Q::OverrideFlag},
                                                       {"isBackFilledEnabled", &Q::isBackFilledEnabled},
                                                       {"bannerInitialized", &Q::bannerInitialized},
                                                       {"HaltEverything", &Q::HaltEverything},
                                                       {"quillonAdsSdk_initialized", &Q::quillonAdsSdk_initialized},
                                                       {"mLoadBannersbyDefault", &Q::mLoadBannersbyDefault},
                                                       {"callInterAfterDataRead", &Q::callInterAfterDataRead},
                                                       {"areAnalyticsInitialized", &Q::areAnalyticsInitialized}};
  for (const auto& [name, p] : flags) j.field(name, *p);
  j.field("FBClickFillAdjustLoading", Q::FBClickFillAdjustLoading);
  j.field("FBClickFillAdjustSplash", Q::FBClickFillAdjustSplash);
  j.field("FBClickFillAdjustPanal", Q::FBClickFillAdjustPanal);
  j.field("FBBannerClickFillAdjust", Q::FBBannerClickFillAdjust);
  j.field("arrpackages", Q::arrpackages);
  j.field("arlist", Q::arlist);
  j.field("arlistgif", Q::arlistgif);
  j.field("arlistfullinster", Q::arlistfullinster);
  j.field("NativeGameNamePopupList", Q::NativeGameNamePopupList);
  j.field("NativeGameLinkPopupList", Q::NativeGameLinkPopupList);
  j.field("LocalNativeGameNamePopupList", Q::LocalNativeGameNamePopupList);
  j.field("LocalNativeGameLinkPopupList", Q::LocalNativeGameLinkPopupList);
  j.field("CrossPromoPackages", Q::CrossPromoPackages);
  j.field("BannerTopLeftPosition", Q::BannerTopLeftPosition);
  j.field("BannerTopRightPosition", Q::BannerTopRightPosition);
  j.field("BannerBottomLeftPosition", Q::BannerBottomLeftPosition);
  j.field("BannerBottomRightPosition", Q::BannerBottomRightPosition);
  j.field("ScreenOrientation_Landscape", Q::ScreenOrientation_Landscape);
  j.field("ScreenOrientation_Portrait", Q::ScreenOrientation_Portrait);
  j.field("Current_ScreenOrientation", Q::Current_ScreenOrientation);
  j.field("isadIDS_loadcounter", Q::isadIDS_loadcounter);
  j.field("mAdData", Q::mAdData);
  j.field("mFirstAdPlace", Q::mFirstAdPlace);
  j.field("mFirstInterAdPlace", Q::mFirstInterAdPlace);
  j.key("callbackObj");
  // A callback has no text form, so only its presence is shown.
  j.raw(Q::callbackObj ? "\"set\"" : "null");
  // These names have no value to read in this tool; they are written as a constant null so the
  // record still carries them.
  for (const char* handle : {"exitClass", "exitClassObject", "zebPluginUtils", "activityContext", "androidJC",
                             "crossPromo_activity", "crossPromoClass"}) {
    j.key(handle);
    j.raw("null");
  }
  j.close();
  return j.str();
}

// Lists, for each placement, the network names in the order they are set to be tried. The member
// name joins number and label, as in "0 selection".
std::string ordersJson(int indent) {
  Json j;
  j.open(indent);
  for (int placement = 0; placement < AdPlacement::kCount; ++placement) {
    std::vector<std::pair<int, std::string>> found;
    for (const ADNetwork& n : QuillonAds::ni.idnetowrk.adnetwork)
      if (n.mp_id == placement) found.emplace_back(n.netowrk_adorder, n.network_adname);
    // Pairs compare by position first and then by name, so equal positions still give a stable
    // output: (2,"x"), (1,"z"), (1,"y") becomes y, z, x. A placement without networks gives an
    // empty list.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& [position, name] : found) names.push_back(name);
    // The temporary string lives until the end of this statement, so its c_str() stays valid
    // throughout field().
    j.field((std::to_string(placement) + " " + kPlacementNames[placement]).c_str(), names);
  }
  j.close();
  return j.str();
}

// Parses the documents in order on top of one another and writes a record after each. State is
// reset once, in prepare(), so record 3 shows what documents 1 to 3 left together. A failure in
// prepare() ends the run before there is any record.
int dump(const ToolOptions& o) {
  const std::string passPhrase = prepare(o);
  // --stage sets where the first document starts; for later ones the loop takes the stage that the
  // state has reached.
  quillon::sdk::state().startup.xmltype = o.stage.value_or(XML::Local);
  bool allParsed = true;
  std::string out = "[";
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    const std::string& path = o.files[i];
    // Copied before the parse, which can move the stage on; the record shows it as "stage" and the
    // value afterwards as "stageAfter".
    const XML stage = quillon::sdk::state().startup.xmltype;
    std::optional<std::string> error;
    std::optional<ConfigProblem> stop;
    try {
      // Inside the try, so a document that cannot be read or decrypted becomes an error in its own
      // record and the next one is still processed.
      const std::string plain = plainText(path, o, passPhrase);
      if (stage == XML::Local) {
        QuillonAds::temp_parsingxml(plain);
      } else {
        // As a fetched document arrives: received, then parsed.
        QuillonAds::isadIDS_loadcounter = 2;
        QuillonAds::setDataObj(plain);
      }
    } catch (const ConfigParseError& e) {
      // The problem is copied because the exception ends with its handler, while the row and
      // attribute are written further down. This handler must precede the general one, as
      // ConfigParseError derives from std::exception.
      stop = e.problem();
      error = e.what();
    } catch (const std::exception& e) {
      error = e.what();
    }
    // One failure is enough for exit status 1, whatever the documents after it do.
    allParsed = allParsed && !error;
    Json j;
    j.open(2);
    j.field("document", path);
    j.field("stage", xmlStageName(stage));
    j.key("error");
    if (!error) {
      j.raw("null");
    } else {
      Json e;
      e.open(4);
      e.field("message", *error);
      if (stop) {
        e.field("row", stop->row);
        e.field("attribute", stop->attribute);
      }
      e.close();
      j.raw(e.str());
    }
    // From here on the record is the same for good and failed documents, since what a parse stored
    // before it stopped remains in the state and is shown.
    j.field("stageAfter", xmlStageName(quillon::sdk::state().startup.xmltype));
    j.field("isadIDS_loadcounter", QuillonAds::isadIDS_loadcounter);
    j.key("AdIDs");
    j.raw(adIdsJson(4));
    j.key("QuillonAds");
    j.raw(quillonAdsJson(4));
    j.key("AGameUtils");
    {
      Json a;
      a.open(4);
      a.field("MORE_APPS_DN", AGameUtils::MORE_APPS_DN);
      a.field("FLURRY_ID", AGameUtils::FLURRY_ID);
      a.close();
      j.raw(a.str());
    }
    j.key("orders");
    j.raw(ordersJson(4));
    j.close();
    // The two spaces match the indent 2 given to open(), so the opening and closing braces line
    // up; the comma goes before all records but the first.
    out += (i ? ",\n  " : "\n  ") + j.str();
  }
  out += "\n]\n";
  // Written in one piece after the loop, so an exception that escapes earlier leaves standard
  // output empty rather than holding half an array.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return allParsed ? 0 : 1;
}

}  // namespace

// The options are parsed inside the lambda so that their UsageError is caught by guarded() as
// well.
int runConfigCheck(const std::vector<std::string>& args) {
  return guarded("check", kConfigCheckUsage, [&] { return check(parseOptions(args)); });
}

int runConfigDump(const std::vector<std::string>& args) {
  return guarded("dump", kConfigDumpUsage, [&] { return dump(parseOptions(args)); });
}

}  // namespace quillon
