// The enemy kinds of a mission file: rows by difficulty, and the mistakes the reader names.
#include <gtest/gtest.h>

#include <string>

#include "content/enemies.h"
#include "content/missions.h"
#include "platform/data.h"

namespace {

// The smallest mission the reader accepts, with one objective that spawns a Brute. Each test
// appends enemy tables to it, and the reader checks the objective's kind against them, so text
// without a Brute is itself a mistake.
const char* kMission = R"(
[[mission]]
name = "M"
statement = "S"
objectives = [{ type = "kill", kind = "Brute", spawn_points = [0] }]
)";

// Reads the text as a mission file, which checks its enemy tables as well. An empty result means
// it was accepted; an exception other than DataError passes through and fails the test.
std::string problem(const std::string& text) {
  try {
    quillon::readMissions(ql::parseData(text, "missions.toml"));
  } catch (const ql::DataError& e) {
    return e.what();
  }
  return "";
}

TEST(EnemyKinds, RowsGoByDifficultyAndHarderMissionsUseTheLast) {
  const std::string text = std::string(kMission) + R"(
[[enemy]]
kind = "Brute"
attack = "melee"
stopping_distance = 1.5
levels = [{ speed = 2, range = 8, attack_delay = 2, damage = 5 }, { speed = 3, range = 12, attack_delay = 1, damage = 9 }]
)";
  const auto kinds = quillon::readEnemyKinds(ql::parseData(text, "missions.toml"));
  ASSERT_EQ(kinds.size(), 1u);
  EXPECT_FALSE(kinds[0].ranged);
  EXPECT_FLOAT_EQ(kinds[0].stoppingDistance, 1.5f);
  // With two rows, difficulty 1 takes the first (damage 5) and 2 the second (damage 9). Outside
  // that range the nearest row serves: 7 gives the last, 0 the first with speed 2.
  EXPECT_EQ(kinds[0].level(1).damage, 5);
  EXPECT_EQ(kinds[0].level(2).damage, 9);
  EXPECT_EQ(kinds[0].level(7).damage, 9);
  EXPECT_FLOAT_EQ(kinds[0].level(0).speed, 2.0f);
  // The text names no model, so this is the reader's default.
  EXPECT_EQ(kinds[0].model, "enemy");
  EXPECT_EQ(problem(text), "");
}

TEST(EnemyKinds, MistakesAreNamedWithTheirField) {
  struct Case {
    const char* enemy;
    const char* message;
  };
  const Case cases[] = {
      {"[[enemy]]\nkind = \"Brute\"\nattack = \"bite\"\nlevels = [{ damage = 1 }]\n",
       "enemy[0].attack: \"bite\" is not melee or ranged"},
      {"[[enemy]]\nkind = \"Brute\"\nattack = \"melee\"\n", "enemy[0].levels: an enemy needs at least one level"},
      {"[[enemy]]\nkind = \"Brute\"\nattack = \"melee\"\nlevels = [{ speed = -1 }]\n", "enemy[0].levels[0].speed"},
      {"[[enemy]]\nkind = \"Brute\"\nattack = \"melee\"\nlevels = [{ damag = 3 }]\n", "enemy[0].levels[0].damag"},
      {"[[enemy]]\nkind = \"Brute\"\nattack = \"melee\"\nlevels = [{}]\n[[enemy]]\nkind = \"Brute\"\nattack = "
       "\"ranged\"\nlevels = [{}]\n",
       "enemy[1].kind: \"Brute\" is described twice"},
      {"[[enemy]]\nkind = \"Brute\"\nmodel = \"../secret\"\nattack = \"melee\"\nlevels = [{}]\n",
       "enemy[0].model: \"../secret\" is not a model name"},
      {"[[enemy]]\nkind = \"Ogre\"\nattack = \"melee\"\nlevels = [{}]\n",
       "objectives[0].kind: nothing to spawn is called \"Brute\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enemy);
    const std::string p = problem(std::string(kMission) + c.enemy);
    // A search rather than a comparison, because the message opens with the file's name and some
    // cases give only the path of the field.
    EXPECT_NE(p.find(c.message), std::string::npos) << p;
  }
}

TEST(EnemyKinds, TheShippedTableHasAMeleeAndARangedKindAndMissionsRiseInDifficulty) {
  const quillon::EnemyKind* brute = quillon::enemyKindNamed("Brute");
  const quillon::EnemyKind* thrower = quillon::enemyKindNamed("Thrower");
  ASSERT_TRUE(brute && thrower);
  EXPECT_FALSE(brute->ranged);
  EXPECT_TRUE(thrower->ranged);
  EXPECT_GT(thrower->stoppingDistance, brute->stoppingDistance);
  // Each kind wears a model of its own, so the two read apart at a glance.
  EXPECT_EQ(brute->model, "brute");
  EXPECT_EQ(thrower->model, "thrower");
  for (const quillon::EnemyKind* k : {brute, thrower})
    for (std::size_t i = 1; i < k->levels.size(); ++i) {
      // Compares neighbouring rows and allows equal ones, so a table may level off but never get
      // easier.
      EXPECT_GE(k->levels[i].damage, k->levels[i - 1].damage) << k->kind;
      EXPECT_GE(k->levels[i].speed, k->levels[i - 1].speed) << k->kind;
    }
  int previous = 0;
  for (const quillon::MissionData& m : quillon::missionTable()) {
    EXPECT_GE(m.difficulty, previous) << m.name;
    previous = m.difficulty;
  }
  // The loop has shown that difficulty never falls, so the last value is the highest; above 1
  // means the missions do not all stay at the easiest.
  EXPECT_GT(previous, 1);
}

}  // namespace
