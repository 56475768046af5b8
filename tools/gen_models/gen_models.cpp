// gen-models OUTDIR: writes the shipped models as .glb: the player, the enemy soldier, the two
// enemy kinds (the heavy brute and the hooded thrower) and the downed pilot, each on the one rig
// with every clip; the four weapons, the rocket, the bullet-hole decal and the level props.
#include <cstdio>
#include <filesystem>

#include "character.h"
#include "props.h"
#include "weapons.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen-models OUTDIR\n");
    return 2;
  }
  const std::string out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);

  // The player: blue shirt, dark trousers, short hair.
  gen::CharacterLook player{{0.18f, 0.36f, 0.72f, 1},
                            {0.2f, 0.22f, 0.27f, 1},
                            {0.86f, 0.66f, 0.52f, 1},
                            {0.25f, 0.16f, 0.1f, 1},
                            {0.2f, 0.2f, 0.2f, 1}};
  // The soldier: rust shirt, helmet, pads and vest in olive.
  gen::CharacterLook soldier = {{0.62f, 0.2f, 0.12f, 1},
                                {0.14f, 0.14f, 0.15f, 1},
                                {0.62f, 0.45f, 0.34f, 1},
                                {0.08f, 0.08f, 0.08f, 1},
                                {0.3f, 0.34f, 0.22f, 1}};
  soldier.bulk = 1.22f;
  soldier.helmet = soldier.pads = soldier.vest = true;
  // The brute: wide and heavy, a red jumpsuit under black armour and a black helmet.
  gen::CharacterLook brute = {{0.8f, 0.16f, 0.1f, 1},
                              {0.55f, 0.12f, 0.08f, 1},
                              {0.55f, 0.4f, 0.3f, 1},
                              {0.06f, 0.06f, 0.06f, 1},
                              {0.1f, 0.1f, 0.11f, 1}};
  brute.bulk = 1.42f;
  brute.limbs = 1.3f;
  brute.helmet = brute.pads = brute.vest = true;
  brute.gearSet = "painted_metal";
  // The thrower: lean, a purple hood and a yellow scarf over the mouth.
  gen::CharacterLook thrower = {{0.46f, 0.16f, 0.58f, 1},
                                {0.2f, 0.16f, 0.24f, 1},
                                {0.7f, 0.52f, 0.4f, 1},
                                {0.15f, 0.12f, 0.1f, 1},
                                {0.95f, 0.78f, 0.12f, 1}};
  thrower.bulk = 0.88f;
  thrower.limbs = 0.85f;
  thrower.hood = true;
  thrower.gearSet = "fabric";
  // The pilot: a sand-coloured flight suit, a white helmet and an orange vest.
  gen::CharacterLook pilot = {{0.7f, 0.62f, 0.44f, 1},
                              {0.62f, 0.56f, 0.4f, 1},
                              {0.8f, 0.6f, 0.47f, 1},
                              {0.22f, 0.18f, 0.14f, 1},
                              {0.95f, 0.95f, 0.92f, 1}};
  pilot.helmet = true;
  pilot.gearSet = "polymer";

  auto character = [](const char* root, const gen::CharacterLook& look) {
    gen::ModelDesc m = gen::makeCharacter(root, look);
    gen::addCharacterClips(m);
    return m;
  };
  std::vector<std::pair<std::string, gen::ModelDesc>> models;
  models.emplace_back("mannequin", character("Mannequin", player));
  models.emplace_back("enemy", character("Enemy", soldier));
  models.emplace_back("brute", character("Brute", brute));
  models.emplace_back("thrower", character("Thrower", thrower));
  models.emplace_back("pilot", character("Pilot", pilot));
  models.emplace_back("pistol", gen::makePistol());
  models.emplace_back("rifle", gen::makeRifle());
  models.emplace_back("shotgun", gen::makeShotgun());
  models.emplace_back("rocket_launcher", gen::makeRocketLauncher());
  models.emplace_back("rocket", gen::makeRocket());
  models.emplace_back("bullet_hole", gen::makeBulletHole());
  for (gen::PropModel& p : gen::makeProps()) models.emplace_back(p.file, std::move(p.model));
  for (const auto& [name, model] : models)
    if (!gen::writeGlb(model, out + "/" + name + ".glb")) return 1;
  return 0;
}
