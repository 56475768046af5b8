// gen-models OUTDIR: writes the shipped models as .glb: the player and enemy mannequins with
// every clip, the four weapons, the rocket and the bullet-hole decal.
#include <cstdio>
#include <filesystem>

#include "character.h"
#include "weapons.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen-models OUTDIR\n");
    return 2;
  }
  const std::string out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);

  gen::CharacterLook player{{0.18f, 0.36f, 0.72f, 1}, {0.16f, 0.17f, 0.2f, 1}, {0.86f, 0.66f, 0.52f, 1},
                            {0.25f, 0.16f, 0.1f, 1}, {0, 0, 0, 1}, 1.0f, false};
  gen::CharacterLook enemy{{0.55f, 0.16f, 0.12f, 1}, {0.1f, 0.1f, 0.1f, 1}, {0.62f, 0.45f, 0.34f, 1},
                           {0.08f, 0.08f, 0.08f, 1}, {0.28f, 0.3f, 0.22f, 1}, 1.22f, true};
  gen::ModelDesc mannequin = gen::makeCharacter("Mannequin", player);
  gen::addCharacterClips(mannequin);
  gen::ModelDesc soldier = gen::makeCharacter("Enemy", enemy);
  gen::addCharacterClips(soldier);

  const std::pair<const char*, gen::ModelDesc> models[] = {
      {"mannequin", std::move(mannequin)},
      {"enemy", std::move(soldier)},
      {"pistol", gen::makePistol()},
      {"rifle", gen::makeRifle()},
      {"shotgun", gen::makeShotgun()},
      {"rocket_launcher", gen::makeRocketLauncher()},
      {"rocket", gen::makeRocket()},
      {"bullet_hole", gen::makeBulletHole()},
  };
  for (const auto& [name, model] : models)
    if (!gen::writeGlb(model, out + "/" + name + ".glb")) return 1;
  return 0;
}
