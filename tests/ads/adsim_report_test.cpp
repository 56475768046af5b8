// quillon-adsim's report files: the self-contained page (--html), the spreadsheet (--csv) and
// the side-by-side run with other orders (--against), checked against the --json figures, and
// the page drawn by a real browser where one is installed.
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "build_config.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using nlohmann::json;
using ql::test::ProgramRun;
using ql::test::slurp;

namespace {

// Absolute paths, because the program is run with the temporary directory as its working
// directory.
const std::string kLocal = std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/config/local_full.xml";
const std::string kGlobal = std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/config/global_full.xml";

// One CSV line split at commas, quoted fields joined again.
std::vector<std::string> csvFields(const std::string& line) {
  // Begins with one empty field, so there is always a last field to append to. The line x,"a,b",
  // gives three fields: x, then a,b and then an empty one.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one: "a""b" gives a"b. The extra step skips the
      // second quote, which would otherwise end the field.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') out.back() += '"', ++i;
      else if (c == '"') quoted = false;
      else out.back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Rows by "run placement network" -> column -> value.
using Table = std::map<std::string, std::map<std::string, std::string>>;
// The first line names the columns and every later line becomes a row. Two rows with the same key
// would overwrite each other, which shows up as a wrong table size.
Table readCsv(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = csvFields(line);
  Table t;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = csvFields(line);
    EXPECT_EQ(f.size(), header.size()) << line;
    std::map<std::string, std::string> row;
    // The size check above does not stop the test, so the loop also ends at the shorter of the two
    // and a short row cannot be read past its end.
    for (std::size_t i = 0; i < header.size() && i < f.size(); ++i) row[header[i]] = f[i];
    t[row["run"] + " " + row["placement"] + " " + row["network"]] = row;
  }
  return t;
}

class AdsimReport : public ::testing::Test {
 protected:
  ProgramRun run(std::vector<std::string> args) {
    // Put in front of each test's own arguments. The fixed seed and number of calls make the
    // figures repeatable, so separate runs and both halves of an --against run can be compared.
    args.insert(args.begin(), {"--plain", kLocal, kGlobal, "--calls", "400", "--seed", "7"});
    // The program gets a small environment of its own with HOME in the temporary directory, so the
    // settings of the user running the tests stay out of it.
    return ql::test::runProgram(ql::test::programPath("quillon-adsim"), args,
                                {"HOME=" + dir_.string(), "PATH=/usr/bin:/bin"}, dir_.string());
  }
  ql::test::TempDir dir_{"adsim-report"};
};

TEST_F(AdsimReport, PageAndSpreadsheetCarryTheRunsFiguresAndLoadNothingFromOutside) {
  const std::string page = (dir_ / "report.html").string(), sheet = (dir_ / "report.csv").string();
  const ProgramRun r = run({"--json", "--html", page, "--csv", sheet, "--against", "gameplay=admob,fb,unityad"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // The whole standard output must be one JSON document, even though the two report files are
  // written in the same run.
  const json base = json::parse(r.out);

  const std::string html = slurp(page);
  // A search from the end that may only match at position 0, which tests whether the text starts
  // with the doctype.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  // Fragments with which a page would fetch something or run a script. With none of them present,
  // it shows the same when opened without a network.
  for (const char* outside : {"src=", "href=", "url(", "<script", "<link", "@import"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  std::size_t charts = 0;
  for (std::size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1)) ++charts;
  // Two charts for each of the two runs.
  EXPECT_EQ(charts, 4u) << "shows by network and waterfall depth, for each run";
  for (const char* text : {"Base against the other orders", "gameplay = <code>admob,fb,unityad</code>", "Run: against",
                           "fill rate", "house fallbacks", "earnings"})
    EXPECT_NE(html.find(text), std::string::npos) << text;

  const Table t = readCsv(slurp(sheet));
  // 2 runs x 5 placements x 4 rows each is 40 keys.
  EXPECT_EQ(t.size(), 2u * 5 * 4) << "two runs, five placements, three networks and their sum";
  for (const auto& [name, p] : base["placements"].items()) {
    SCOPED_TRACE(name);
    long long calls = p["calls"];
    EXPECT_EQ(std::stoll(t.at("base " + name + " all").at("calls")), calls);
    EXPECT_EQ(std::stoll(t.at("base " + name + " all").at("nothing")), p["nothing"].get<long long>());
    for (const char* net : {"admob", "fb", "unityad"}) {
      const auto& row = t.at(std::string("base ") + name + " " + net);
      EXPECT_EQ(std::stoll(row.at("requests")), p["loads"][net].get<long long>()) << net;
      EXPECT_EQ(std::stoll(row.at("fills")), p["fills"][net].get<long long>()) << net;
      EXPECT_EQ(std::stoll(row.at("shows")), p["shows"][net].get<long long>()) << net;
      // A network cannot fill more requests than it was sent.
      EXPECT_LE(p["fills"][net].get<long long>(), p["loads"][net].get<long long>()) << net;
    }
    EXPECT_EQ(t.at("base " + name + " all").at("order"), p["order"].get<std::string>());
  }
  EXPECT_EQ(t.at("against gameplay all").at("order"), "admob,fb,unityad");
  // The gameplay placement's first network changed from fb to admob: admob now shows most.
  EXPECT_GT(std::stoll(t.at("against gameplay admob").at("shows")),
            std::stoll(t.at("base gameplay admob").at("shows")));
  // Only the gameplay order was changed, so the rewarded placement of the second run still earns
  // the whole total of the base run.
  EXPECT_EQ(std::stoll(t.at("against rewarded all").at("earnings")), base["total_earning"].get<long long>());
}

// Against the very same orders, the second run replays the first exactly: every figure agrees.
TEST_F(AdsimReport, AgainstTheSameOrdersChangesNothing) {
  const std::string sheet = (dir_ / "same.csv").string();
  // The order given for exit is the one it already has, so the option starts a second run without
  // changing anything.
  const ProgramRun r = run({"--csv", sheet, "--against", "exit=fb,admob,unityad"});
  ASSERT_EQ(r.exit, 0) << r.err;
  const Table t = readCsv(slurp(sheet));
  for (const auto& [key, row] : t) {
    if (key.rfind("base ", 0) != 0) continue;
    // The key without its first five characters, "base ", names the same row of the other run.
    // at() throws if that row is absent, so a missing row fails the test.
    const auto& other = t.at("against " + key.substr(5));
    for (const char* column :
         {"calls", "requests", "fills", "shows", "house_gif", "house_image", "nothing", "earnings"})
      EXPECT_EQ(row.at(column), other.at(column)) << key << " " << column;
  }
}

TEST_F(AdsimReport, NamesFromOutsideAreEscapedAndAnUnwritableFileIsAnError) {
  // A file name with characters that have a meaning in HTML. The page shows the name, so each of
  // them has to be escaped there.
  const fs::path odd = dir_ / "a<b>&'.xml";
  fs::copy_file(kLocal, odd);
  const std::string page = (dir_ / "odd.html").string();
  const ProgramRun r = ql::test::runProgram(ql::test::programPath("quillon-adsim"),
                                            {"--plain", odd.string(), "--calls", "20", "--html", page},
                                            {"HOME=" + dir_.string(), "PATH=/usr/bin:/bin"}, dir_.string());
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::string html = slurp(page);
  EXPECT_NE(html.find("a&lt;b&gt;&amp;&#39;.xml"), std::string::npos);
  // The escaped form may be present once while another place prints the raw name, so the raw form
  // is searched for as well.
  EXPECT_EQ(html.find("a<b>"), std::string::npos);

  // No file can be created below an ordinary file, whatever rights the user has, so the write
  // fails for root too.
  std::ofstream(dir_ / "plain-file") << "x";  // a folder that is a file
  const ProgramRun bad = run({"--html", (dir_ / "plain-file/r.html").string()});
  EXPECT_EQ(bad.exit, 1);
  EXPECT_NE(bad.err.find("cannot write"), std::string::npos) << bad.err;
}

// The page as a browser draws it: headless Chromium renders it to a picture, where the bars of
// the charts are seen in the networks' colours.
TEST_F(AdsimReport, ABrowserDrawsTheCharts) {
  std::string browser;
  // If both paths exist, the later one is used.
  for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (fs::exists(candidate)) browser = candidate;
  if (browser.empty()) GTEST_SKIP() << "no Chromium installed (apt-get install chromium)";
  const std::string page = (dir_ / "report.html").string(), picture = (dir_ / "report.png").string();
  ASSERT_EQ(run({"--html", page}).exit, 0);
  const ProgramRun shot = ql::test::runCommand(
      browser + " --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir=" +
      (dir_ / "profile").string() + " --window-size=1000,2400 --screenshot=" + picture + " file://" + page + " 2>&1");
  // Judged by the picture itself, and the browser's output is printed if there is none.
  ASSERT_TRUE(fs::exists(picture)) << shot.out;
  int w = 0, h = 0, channels = 0;
  // The last argument asks for three channels whatever the file holds, so each pixel takes exactly
  // three bytes in the loop below.
  stbi_uc* pixels = stbi_load(picture.c_str(), &w, &h, &channels, 3);
  ASSERT_NE(pixels, nullptr);
  // admob's blue (#3b78c4) and fb's orange (#e08a2e), allowing for the renderer's rounding.
  auto count = [&](int r, int g, int b) {
    long n = 0;
    for (int i = 0; i < w * h; ++i) {
      const stbi_uc* p = pixels + 3 * i;
      // Each channel may differ by up to 7: a red value of 0x3b, which is 59, matches from 52 to
      // 66.
      if (std::abs(p[0] - r) < 8 && std::abs(p[1] - g) < 8 && std::abs(p[2] - b) < 8) ++n;
    }
    return n;
  };
  const long blue = count(0x3b, 0x78, 0xc4), orange = count(0xe0, 0x8a, 0x2e);
  // Freed only after both counts, which read the pixels, and before the checks.
  stbi_image_free(pixels);
  // A few hundred pixels are more than stray edge pixels of text would give, so the colour must
  // come from filled areas.
  EXPECT_GT(blue, 500) << "admob's bars";
  EXPECT_GT(orange, 500) << "fb's bars";
}

}  // namespace
