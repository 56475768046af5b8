// The level loader of weapons: { type = "Weapon", kind = "rifle" } makes the object a weapon of
// that kind of weapons.toml, lying where the object stands.
#include <fmt/format.h>

#include "content/level/level_loader.h"
#include "content/weapons.h"

namespace quillon {

void addWeaponComponentLoaders(ComponentLoaders& loaders) {
  loaders.add("Weapon", [](ql::GameObject& o, const ql::DataTable& f, LevelContext&) {
    const std::string kind = f.requiredText("kind");
    const WeaponKind* k = weaponKind(kind);
    if (!k) f.fail("kind", fmt::format("no weapon kind \"{}\" in weapons.toml", kind));
    buildWeapon(o, *k);
  });
}

}  // namespace quillon
