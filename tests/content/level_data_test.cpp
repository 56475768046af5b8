// Levels, missions and key bindings as data: field reads and their "FILE: field: problem"
// messages, the level reader with a loader registered from outside, and every shipped file.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "content/level/level_loader.h"
#include "content/missions.h"
#include "gameplay/input/controller.h"
#include "gameplay/player/player_behaviour.h"
#include "platform/data.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/web.h"
#include "support/app_fixture.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

using namespace quillon;

namespace ql::test {
namespace {

// Points the content folder at d; the build's folder again when the test ends, however it ends.
struct ContentFolder {
  // The override is global and the destructor clears it rather than putting back an earlier one,
  // so two of these must not overlap. Declare it after the TempDir it points at: locals are
  // destroyed in reverse order, so the override is gone before the folder is.
  explicit ContentFolder(const std::string& d) { paths().content = d; }
  ~ContentFolder() { paths().content.clear(); }
};

// A file's text and the error it must give.
struct ErrorCase {
  const char* text;
  const char* message;
};

// Runs f and turns its DataError into text that can be compared. Success gives "no error" and not
// an empty string, so a case that wrongly passes shows up plainly in the failure output; other
// exceptions go on to googletest.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const DataError& e) {
    return e.what();
  }
  return "no error";
}

// ---------------------------------------------------------------------------------------------
// Field reads

struct FieldCase {
  const char* text;
  // Does the one read that must fail. Parsing happens before it, so a syntax error surfaces even
  // when this does nothing.
  std::function<void(const DataTable&)> read;
  const char* message;
};

TEST(DataFields, ProblemsNameTheFileTheFieldAndTheProblem) {
  // Entries of arrays and tables count from 0: the text 'x' in [1, 'x', 3] is entry 1, and the
  // second [[o]] is o[1]. In the [k] case a is read and b is not, so rejectUnread names k.b; the
  // field's path carries the names of the tables it lies in.
  const FieldCase cases[] = {
      {"x = 1", [](const DataTable& t) { t.requiredText("name"); }, "t.toml: name: missing"},
      {"name = 3", [](const DataTable& t) { t.text("name", ""); }, "t.toml: name: expected a text, got a number"},
      {"n = 'a'", [](const DataTable& t) { t.number("n", 0); }, "t.toml: n: expected a number, got a text"},
      {"n = 7", [](const DataTable& t) { t.number("n", 0, 0, 5); }, "t.toml: n: 7 is outside 0 ... 5"},
      {"n = nan", [](const DataTable& t) { t.number("n", 0); }, "t.toml: n: not a finite number"},
      {"i = 1.5", [](const DataTable& t) { t.integer("i", 0); }, "t.toml: i: expected a whole number, got a number"},
      {"b = 1", [](const DataTable& t) { t.flag("b", false); }, "t.toml: b: expected true or false, got a number"},
      {"p = [1, 2]", [](const DataTable& t) { t.vec3("p", {}); }, "t.toml: p: expected 3 numbers, got 2"},
      {"p = [1, 'x', 3]", [](const DataTable& t) { t.vec3("p", {}); }, "t.toml: p: entry 1 is not a number"},
      {"s = [0, -1]", [](const DataTable& t) { t.integers("s", 0); },
       "t.toml: s: entry 1 (-1) is outside 0 ... 2147483647"},
      {"[[o]]\n[[o]]\nsize = 'big'", [](const DataTable& t) { t.tables("o")[1].vec3("size", {}); },
       "t.toml: o[1].size: expected an array of numbers, got a text"},
      {"o = [{ a = 1 }, 2]", [](const DataTable& t) { t.tables("o"); }, "t.toml: o: entry 1 is not a table"},
      {"[k]\na = 1\nb = 2", [](const DataTable& t) { t.table("k")->integer("a", 0), t.table("k")->rejectUnread(); },
       "t.toml: k.b: unknown field"},
      {"name = [", [](const DataTable&) {}, "t.toml: line 1, column 9: "},
  };
  for (const FieldCase& c : cases) {
    const std::string got = errorOf([&] { c.read(parseData(c.text, "t.toml")); });
    // Only the beginning has to match, because after the line and column of a syntax error come
    // the parser's own words.
    EXPECT_EQ(got.rfind(c.message, 0), 0u) << c.text << "\n  got: " << got;
  }
}

TEST(DataFields, AbsentFieldsTakeTheirDefaults) {
  const DataTable t = parseData("present = 2", "t.toml");
  EXPECT_EQ(t.text("name", "fallback"), "fallback");
  EXPECT_EQ(t.number("n", 1.5), 1.5);
  // The file's 2 wins over the default 0. This read also marks the field as used, which is why
  // rejectUnread further down has nothing to complain about; moved above this line it would throw.
  EXPECT_EQ(t.integer("present", 0), 2);
  EXPECT_TRUE(t.flag("b", true));
  EXPECT_EQ(t.vec3("p", {1, 2, 3}), glm::vec3(1, 2, 3));
  EXPECT_TRUE(t.tables("o").empty());
  EXPECT_FALSE(t.table("k"));
  EXPECT_NO_THROW(t.rejectUnread());
  // A file that cannot be opened is reported in the same form as a bad field, with the path first
  // and the system's reason after it.
  EXPECT_EQ(errorOf([] { loadDataFile("/nonexistent/q.toml"); }),
            "/nonexistent/q.toml: cannot open: No such file or directory");
}

// ---------------------------------------------------------------------------------------------
// The level reader

// Stands for a component another part of the game brings along with its own loader.
class Marker : public Behaviour {
 public:
  // Also the default the loader falls back on when a level gives no mass.
  float mass = 1.0f;
  std::string group;
};

class LevelLoaderTest : public EngineTest {
 protected:
  // The fixture fills a registry of its own: the game's loaders first, then one for Marker, which
  // the game does not know. That is the route by which code outside the level reader adds a
  // component type.
  LevelLoaderTest() {
    emptyScene();
    addGameComponentLoaders(loaders_);
    // The component is made first so that its own initial values can serve as defaults. The loader
    // has to read each field it accepts, since the reader reports those left unread as unknown; a
    // level with mas instead of mass fails that way. The last argument of number is the lower
    // limit, 0.
    loaders_.add("Marker", [](GameObject& o, const DataTable& f, quillon::LevelContext&) {
      Marker& m = o.addComponent<Marker>();
      m.mass = static_cast<float>(f.number("mass", m.mass, 0.0));
      m.group = f.text("group", "");
    });
  }
  // Builds the objects into the active scene and returns the context the loaders filled, such as
  // the spawn points by index. The context points at objects the scene owns, so it is of use only
  // while that scene lives.
  quillon::LevelContext load(const char* text) {
    quillon::LevelContext context{*engine().activeScene(), {}, {}};
    quillon::loadLevel(*engine().activeScene(), parseData(text, "level.toml"), context, loaders_);
    return context;
  }
  quillon::ComponentLoaders loaders_;
};

TEST_F(LevelLoaderTest, ObjectsTakeTheirParentPoseTagAndComponentsFromRegisteredLoaders) {
  // Root stands before Ledge because a parent must already have been read; naming a later object
  // is an error.
  const auto context = load(R"(
name = "Test"
[[object]]
name = "Root"
position = [1, 0, 0]

[[object]]
name = "Ledge"
parent = "Root"
tag = "Climbable"
position = [0, 2, 0]
rotation = [0, 90, 0]
scale = [2, 1, 1]
components = [
  { type = "MeshRenderer", mesh = "box", size = [4, 1, 2], color = [255, 0, 0, 128], cast_shadows = false },
  { type = "Marker", mass = 3.5, group = "crates" },
]

[[object]]
name = "Point"
active = false
components = [{ type = "SpawnPoint", index = 2 }]
)");
  GameObject* ledge = engine().findWithTag("Climbable");
  ASSERT_NE(ledge, nullptr);
  EXPECT_EQ(ledge->transform().parent(), &engine().find("Root")->transform());
  // Root lies at x = 1 and is neither turned nor scaled, so Ledge's local (0, 2, 0) comes out at
  // (1, 2, 0) in the world.
  EXPECT_NEAR(glm::distance(ledge->transform().position(), glm::vec3(1, 2, 0)), 0.0f, 1e-5f);
  EXPECT_NEAR(ledge->transform().eulerAngles().y, 90.0f, 1e-3f);
  EXPECT_EQ(ledge->transform().localScale, glm::vec3(2, 1, 1));
  const MeshRenderer* r = ledge->getComponent<MeshRenderer>();
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->castShadows);
  // Colours are written as 0 to 255 and held as 0 to 1, alpha too: 128 becomes 128/255, about
  // 0.502.
  EXPECT_EQ(r->material.color, (Color{1, 0, 0, 128 / 255.0f}));
  const Marker* m = ledge->getComponent<Marker>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mass, 3.5f);
  EXPECT_EQ(m->group, "crates");
  // The plain find is for active objects, and Point is loaded inactive. Its spawn point has to be
  // in the context all the same.
  GameObject* point = engine().findIncludingInactive("Point");
  ASSERT_NE(point, nullptr);
  EXPECT_FALSE(point->activeSelf());
  EXPECT_EQ(context.spawnPoints.at(2), point);
  EXPECT_EQ(point->getComponent<quillon::SpawnPoint>()->index, 2);
}

TEST_F(LevelLoaderTest, MistakesInALevelAreErrorsNamingTheField) {
  // Each text is sound except for one mistake, so the message can only come from that. The paths
  // count from 0 in file order: the repeated spawn point is blamed on object[1], the second to
  // claim index 1, and not on the first.
  const ErrorCase cases[] = {
      {"[[object]]\nposition = [0, 0, 0]", "level.toml: object[0].name: missing"},
      {"[[object]]\nname = 'a'\nparent = 'b'", "level.toml: object[0].parent: no earlier object is named \"b\""},
      {"[[object]]\nname = 'a'\nposition = [0, 0]", "level.toml: object[0].position: expected 3 numbers, got 2"},
      {"[[object]]\nname = 'a'\npositon = [0, 0, 0]", "level.toml: object[0].positon: unknown field"},
      {"[[object]]\nname = 'a'\ncomponents = [{ type = 'Hovercraft' }]",
       "level.toml: object[0].components[0].type: no component type \"Hovercraft\""},
      {"[[object]]\nname = 'a'\ncomponents = [{ type = 'BoxCollider', size = [1, 0, 1] }]",
       "level.toml: object[0].components[0].size: every side must be above 0"},
      {"[[object]]\nname = 'a'\ncomponents = [{ type = 'CapsuleCollider', direction = 'w' }]",
       "level.toml: object[0].components[0].direction: expected \"x\", \"y\" or \"z\""},
      {"[[object]]\nname = 'a'\ncomponents = [{ type = 'Rigidbody', mass = 0 }]",
       "level.toml: object[0].components[0].mass: must be above 0"},
      {"[[object]]\nname = 'a'\ncomponents = [{ type = 'Marker', mas = 2 }]",
       "level.toml: object[0].components[0].mas: unknown field"},
      {"[[object]]\nname = 'a'\ncomponents = [{ type = 'MeshRenderer', mesh = 'cone' }]",
       "level.toml: object[0].components[0].mesh: no mesh \"cone\" (box, plane, sphere, capsule, cylinder)"},
      {"[[object]]\nname = 'a'\ncomponents = [{ type = 'MeshRenderer', mesh = 'box', color = [0, 300, 0] }]",
       "level.toml: object[0].components[0].color: components are 0 to 255"},
      {"[[object]]\nname = 'a'\ncomponents = [{ type = 'SpawnPoint', index = 1 }]\n"
       "[[object]]\nname = 'b'\ncomponents = [{ type = 'SpawnPoint', index = 1 }]",
       "level.toml: object[1].components[0].index: spawn point 1 is given twice"},
      {"nmae = 'x'", "level.toml: nmae: unknown field"},
  };
  // The whole message must match here, unlike the field reads above, so a change of wording in the
  // reader has to be made in this table as well.
  for (const auto& c : cases) EXPECT_EQ(errorOf([&] { load(c.text); }), c.message) << c.text;
}

TEST_F(LevelLoaderTest, TheControllerReadsItsBindingsFileAndReportsABadKey) {
  TempDir dir("level");
  const ContentFolder content(dir.string());
  std::filesystem::create_directories(dir / "data");
  // The level names its bindings by file name alone, and the reader looks for that in the data
  // folder under the content path, hence the folder made here.
  writeFile((dir / "data/keys.toml").string(),
            "JumpKey = { key = 'Space', button = 'Jump' }\nkeyCodes = [{ key = 'Alpha1', button = 'Weapon1' }]\n");
  writeFile((dir / "data/bad.toml").string(), "RunKey = { key = 'Hyper', button = 'Run' }\n");
  load("[[object]]\nname = 'p'\ncomponents = [{ type = 'Controller', bindings = 'keys.toml', aim_mode = 'toggle' }]");
  const Controller* c = engine().find("p")->getComponent<Controller>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->JumpKey.key, KeyCode::Space);
  // The file's button text ends up in keyString, next to the key code.
  EXPECT_EQ(c->JumpKey.keyString, "Jump");
  EXPECT_EQ(c->RunKey.key, KeyCode::None) << "an action the file leaves out stays unbound";
  ASSERT_EQ(c->keyCodes.size(), 1u);
  EXPECT_EQ(c->keyCodes[0].key, KeyCode::Alpha1);
  EXPECT_EQ(c->aimMode, Controller::AimMode::Toggle);
  // The mistake is reported against the bindings file with its full path, not against level.toml,
  // which only refers to it.
  EXPECT_EQ(
      errorOf([&] { load("[[object]]\nname = 'q'\ncomponents = [{ type = 'Controller', bindings = 'bad.toml' }]"); }),
      (dir / "data/bad.toml").string() + ": RunKey.key: no key \"Hyper\"");
}

TEST_F(LevelLoaderTest, ThePlayersKeysReachItsPartsAndEachPartIsMadeOnce) {
  // A single component entry carries the settings of several parts: max_life goes to the life part
  // and the speeds and heights to the movement settings. The values all differ from one another,
  // so two keys swapped in the loader would show.
  load(R"(
[[object]]
name = "p"
components = [
  { type = "PlayerBehaviour", max_life = 250, walk_speed = 3, run_speed = 6, crouch_speed = 0.5, aim_walk_speed = 1.2, jump_force = 8, character_height = 1.1, crouch_height = 0.6, ragdoll_when_fall = false },
]
)");
  GameObject& o = *engine().find("p");
  const PlayerBehaviour& p = *o.getComponent<PlayerBehaviour>();
  EXPECT_EQ(p.life().MaxLife, 250.0f);
  const PlayerBehaviour::Movement& m = p.movement;
  EXPECT_EQ(m.walkSpeed, 3.0f);
  EXPECT_EQ(m.runSpeed, 6.0f);
  EXPECT_EQ(m.crouchSpeed, 0.5f);
  EXPECT_EQ(m.aimWalkSpeed, 1.2f);
  EXPECT_EQ(m.jumpForce, 8.0f);
  EXPECT_EQ(m.characterHeight, 1.1f);
  EXPECT_EQ(m.crouchHeight, 0.6f);
  EXPECT_FALSE(m.ragdollWhenFall);
  // The limit is set by the loader, but the current life is checked only after these frames have
  // given the parts their start.
  engine().runFrames(2);
  EXPECT_EQ(p.life().life, 250.0f) << "the character starts at full life";
  // One of each part, on the character's object, pointing back at it.
  EXPECT_EQ(o.getComponents<PlayerLife>().size(), 1u);
  EXPECT_EQ(o.getComponents<PlayerClimb>().size(), 1u);
  EXPECT_EQ(o.getComponents<PlayerFootsteps>().size(), 1u);
  EXPECT_EQ(o.getComponents<PlayerInventory>().size(), 1u);
  EXPECT_EQ(o.getComponents<PlayerAim>().size(), 1u);
  EXPECT_EQ(p.life().pB.get(), &p);
  EXPECT_EQ(p.climber().pB.get(), &p);
  EXPECT_EQ(p.inventory().pB.get(), &p);
  EXPECT_EQ(p.aimer().pB.get(), &p);
  EXPECT_NE(p.climber().pathMaker, nullptr) << "the climb's path maker is made at start";
  // The Part's operation names reach the inventory by message.
  EXPECT_EQ(o.sendMessage("EquipWeaponToggle"), 1);
  EXPECT_TRUE(p.inventory().equippedWeapon);
}

// Writes a w x h picture of one colour as PNG.
void writePicture(const std::filesystem::path& path, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image img;
  img.width = w;
  img.height = h;
  // Four bytes a pixel, red, green, blue and an alpha of 255, which is the layout encodePng is
  // given. The ASSERTs below are why this helper returns nothing: they leave a failed function
  // with a bare return.
  for (int i = 0; i < w * h; ++i) img.rgba.insert(img.rgba.end(), {r, g, b, 255});
  std::string png;
  ASSERT_TRUE(encodePng(img, png));
  ASSERT_TRUE(writeFile(path.string(), png));
}

TEST_F(LevelLoaderTest, CollidersAreMadeOfWhatTheirObjectWearsUnlessTheyNameASurface) {
  load(R"(
[[object]]
name = "Wall"
components = [
  { type = "MeshRenderer", mesh = "box", material = "brick" },
  { type = "BoxCollider", size = [4, 3, 1] },
]
[[object]]
name = "Bags"
components = [
  { type = "BoxCollider", size = [2, 0.6, 0.4] },
  { type = "CharacterModel", model = "sandbags" },
]
[[object]]
name = "Plate"
components = [
  { type = "MeshRenderer", mesh = "box", material = "concrete" },
  { type = "BoxCollider", surface = "bare_metal" },
  { type = "SphereCollider" },
]
[[object]]
name = "Plain"
components = [{ type = "MeshRenderer", mesh = "box" }, { type = "SphereCollider" }]
)");
  // Lists the surface of each collider on the object, of whatever shape, in the order they were
  // added, which the two-collider case relies on.
  auto surfaces = [&](const char* name) {
    std::vector<std::string> out;
    for (const Collider* c : engine().find(name)->getComponents<Collider>()) out.push_back(c->surface);
    return out;
  };
  EXPECT_EQ(surfaces("Wall"), std::vector<std::string>{"brick"});
  // The collider comes before the model in this object, so its surface cannot be settled while the
  // collider is being read; it has to wait until the object's other components are known.
  EXPECT_EQ(surfaces("Bags"), std::vector<std::string>{"fabric"}) << "a prop's, whichever comes first";
  // A named surface counts for its own collider only: the box keeps bare_metal while the sphere
  // beside it takes the mesh's concrete.
  EXPECT_EQ(surfaces("Plate"), (std::vector<std::string>{"bare_metal", "concrete"}));
  EXPECT_EQ(surfaces("Plain"), std::vector<std::string>{""}) << "nothing worn: the default";
}

TEST_F(LevelLoaderTest, AMaterialSetGivesItsThreePicturesAndUvScaleWorldMetres) {
  TempDir dir("level");
  const ContentFolder content(dir.string());
  std::filesystem::create_directories(dir / "textures");
  // The three pictures differ in colour or size so that each slot can be recognised: red 200 marks
  // the base colour, blue 255 the normals and a width of 2 the third. The set called half gets
  // only a base colour, to provoke the error for a missing picture.
  writePicture(dir / "textures/tiles_basecolor.png", 4, 4, 200, 100, 50);
  writePicture(dir / "textures/tiles_normal.png", 4, 4, 128, 128, 255);
  writePicture(dir / "textures/tiles_orm.png", 2, 2, 255, 180, 0);
  writePicture(dir / "textures/half_basecolor.png", 2, 2, 1, 2, 3);
  load(R"(
[[object]]
name = "Wall"
scale = [2, 1, 1]
components = [{ type = "MeshRenderer", mesh = "box", size = [4, 3, 1], material = "tiles", uv_scale = 2, color = [255, 128, 0], roughness = 0.5 }]
[[object]]
name = "Crate"
components = [{ type = "MeshRenderer", mesh = "box", material = "tiles" }]
)");
  const MeshRenderer* wall = engine().find("Wall")->getComponent<MeshRenderer>();
  const MeshRenderer* crate = engine().find("Crate")->getComponent<MeshRenderer>();
  ASSERT_NE(wall, nullptr);
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(wall->material.texture, nullptr);
  ASSERT_NE(wall->material.normalTexture, nullptr);
  ASSERT_NE(wall->material.metallicRoughnessTexture, nullptr);
  EXPECT_EQ(wall->material.texture->pixels()[0], 200);
  EXPECT_EQ(wall->material.normalTexture->pixels()[2], 255);
  EXPECT_EQ(wall->material.metallicRoughnessTexture->width(), 2);
  // Occlusion and metallic-roughness share one texture object, so the pointers are equal and not
  // just the contents.
  EXPECT_EQ(wall->material.occlusionTexture, wall->material.metallicRoughnessTexture) << "one ORM picture";
  EXPECT_EQ(wall->material.texture, crate->material.texture) << "a set is loaded once";
  EXPECT_EQ(wall->material.color, Color::rgb8(255, 128, 0)) << "colour tints the set";
  EXPECT_FLOAT_EQ(wall->material.roughness, 0.5f);
  // The wall is 8 m wide in the world (4 m times its scale 2) and 3 m high: at 2 m a repeat its
  // front face spans 4 repeats across and 1.5 up; the crate keeps the box's own 0-1 coordinates.
  glm::vec2 lo(1e9f), hi(-1e9f);
  // Takes the smallest and largest coordinates over the face looking along +z. The other faces
  // have different proportions and would widen the span if they were let in.
  for (const Vertex& v : wall->mesh->vertices)
    if (v.normal.z > 0.5f) {
      lo = glm::min(lo, v.uv);
      hi = glm::max(hi, v.uv);
    }
  EXPECT_NEAR(hi.x - lo.x, 4.0f, 1e-4f);
  EXPECT_NEAR(hi.y - lo.y, 1.5f, 1e-4f);
  // The same box mesh and material without uv_scale: scaling the wall must not have altered the
  // coordinates of another object's mesh.
  for (const Vertex& v : crate->mesh->vertices) EXPECT_LE(std::max(v.uv.x, v.uv.y), 1.0f);

  const ErrorCase cases[] = {
      {"[[object]]\nname = 'a'\ncomponents = [{ type = 'MeshRenderer', mesh = 'box', material = 'half' }]",
       "level.toml: object[0].components[0].material: "},
      {"[[object]]\nname = 'a'\ncomponents = [{ type = 'MeshRenderer', mesh = 'box', material = 'gone' }]",
       "level.toml: object[0].components[0].material: "},
      {"[[object]]\nname = 'a'\ncomponents = [{ type = 'MeshRenderer', mesh = 'box', material = '../x' }]",
       "level.toml: object[0].components[0].material: material \"../x\": names are letters, digits, '_' and '-'"},
      {"[[object]]\nname = 'a'\ncomponents = [{ type = 'MeshRenderer', mesh = 'box', uv_scale = 0 }]",
       "level.toml: object[0].components[0].uv_scale: 0 is outside 0.001 ... "},
  };
  // Compares beginnings, as some messages go on with a path or an upper limit that the table
  // leaves out.
  for (const auto& c : cases)
    EXPECT_EQ(errorOf([&] { load(c.text); }).rfind(c.message, 0), 0u) << errorOf([&] { load(c.text); });
  // A missing picture is named with its path.
  EXPECT_NE(errorOf([&] { load(cases[0].text); }).find((dir / "textures/half_normal.png").string()), std::string::npos);
  // The base colour is the first picture looked for, so a set with no files at all is reported by
  // that one, while half gets past it and fails on its normals. Both checks pick their case by
  // position, so the first two rows must keep their places.
  EXPECT_NE(errorOf([&] { load(cases[1].text); }).find((dir / "textures/gone_basecolor.png").string()),
            std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Missions

TEST(MissionFile, MistakesAreErrorsNamingTheField) {
  // Each mission is complete up to its one mistake. The kill objective with an empty spawn list
  // names no kind and is still faulted only for the list, so kind may be left out.
  const ErrorCase cases[] = {
      {"", "m.toml: mission: the file has no mission"},
      {"[[mission]]\nname = 'a'\nstatement = 's'",
       "m.toml: mission[0].objectives: a mission needs at least one objective"},
      {"[[mission]]\nname = 'a'\nstatement = 's'\nobjectives = [{ type = 'escort', spawn_points = [0] }]",
       "m.toml: mission[0].objectives[0].type: no objective type \"escort\" (kill, rescue, secure)"},
      {"[[mission]]\nname = 'a'\nstatement = 's'\nobjectives = [{ type = 'kill', kind = 'Tank', spawn_points = [0] }]",
       "m.toml: mission[0].objectives[0].kind: nothing to spawn is called \"Tank\""},
      {"[[mission]]\nname = 'a'\nstatement = 's'\nobjectives = [{ type = 'kill', spawn_points = [] }]",
       "m.toml: mission[0].objectives[0].spawn_points: an objective needs at least one spawn point"},
      {"[[mission]]\nname = 'a'\nstatement = 's'\ndifficulty = 0\nobjectives = [{ type = 'kill', spawn_points = [0] }]",
       "m.toml: mission[0].difficulty: 0 is outside 1 ... 100"},
      {"[[mission]]\nname = 'a'\nstatement = 's'\nlevel = '../secret'\nobjectives = [{ type = 'kill', spawn_points = "
       "[0] }]",
       "m.toml: mission[0].level: \"../secret\" is not a level name (lower-case letters, digits, _)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorOf([&] { quillon::readMissions(parseData(c.text, "m.toml")); }), c.message) << c.text;
  // This mission leaves out difficulty, level and kind to show their defaults; the kind depends on
  // the objective's type, and a rescue gets a Hostage.
  const auto read = quillon::readMissions(parseData(
      "[[mission]]\nname = 'a'\nstatement = 's'\nobjectives = [{ type = 'rescue', spawn_points = [3] }]", "m.toml"));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].difficulty, 1);
  EXPECT_EQ(read[0].level, "arena");
  EXPECT_EQ(read[0].objectives[0].kind, "Hostage");
}

// ---------------------------------------------------------------------------------------------
// The shipped files

class ShippedData : public EngineTest {};

TEST_F(ShippedData, EveryLevelLoadsAndTheMissionsStandOnItsSpawnPoints) {
  const auto levels = std::filesystem::path(quillon::dataFile("levels"));
  int count = 0;
  // Filled as the files load and used for two checks on the missions: that a file of the name
  // exists, and that its spawn points reach far enough.
  std::map<std::string, int> spawnPoints;  // level name (file stem): spawn points
  for (const auto& entry : std::filesystem::directory_iterator(levels)) {
    if (entry.path().extension() != ".toml") continue;
    ++count;
    // Scenes are numbered from 1 as files turn up. The builder holds entry by reference, so the
    // scene is loaded at once, before the loop moves on to another file.
    engine().registerScene({count, entry.path().filename().string(), [&](Scene& s) {
                              quillon::LevelContext context{s, {}, {}};
                              EXPECT_NO_THROW(quillon::loadLevel(s, loadDataFile(entry.path().string()), context))
                                  << entry.path();
                              spawnPoints[entry.path().stem().string()] = static_cast<int>(context.spawnPoints.size());
                            }});
    engine().loadSceneNow(count);
  }
  EXPECT_GE(count, 1);
  ASSERT_NO_THROW(quillon::missionTable());
  EXPECT_GE(quillon::missionCount(), 10);
  std::set<std::string> used;
  for (const quillon::MissionData& m : quillon::missionTable()) {
    SCOPED_TRACE(m.name + " in " + m.level);
    // An ASSERT, because the lookup further down uses [], which would quietly add a missing level
    // with 0 spawn points.
    ASSERT_GT(spawnPoints.count(m.level), 0u) << "a level file of that name";
    EXPECT_GT(spawnPoints.count(m.level + "_weapons"), 0u) << "its weapons file";
    used.insert(m.level);
    // Indices start at 0, so with 4 spawn points in a level 3 is the last one a mission may name.
    // The comparison is with the number of points, which takes them to be numbered without gaps.
    for (const quillon::ObjectiveData& o : m.objectives)
      for (int point : o.spawnPoints) EXPECT_LT(point, spawnPoints[m.level]);
  }
  // The missions are spread over the three places.
  EXPECT_EQ(used, (std::set<std::string>{"arena", "street", "warehouse"}));
}

TEST_F(ShippedData, TheArenasCollidersAreMadeOfWhatTheyShow) {
  emptyScene();
  quillon::LevelContext context{*engine().activeScene(), {}, {}};
  // The path is relative to the data folder. The objects are then looked up by name, so renaming
  // one in the level file means changing the table below.
  quillon::loadLevelFile(*engine().activeScene(), "levels/arena.toml", context);
  const std::pair<const char*, const char*> cases[] = {{"Ground", "grass"},     {"WallNorth", "brick"},
                                                       {"Crate0", "wood"},      {"ContainerEast", "painted_metal"},
                                                       {"Sandbags0", "fabric"}, {"Barrel0", "painted_metal"}};
  for (const auto& [name, surface] : cases) {
    const GameObject* o = engine().find(name);
    ASSERT_NE(o, nullptr) << name;
    ASSERT_NE(o->getComponent<Collider>(), nullptr) << name;
    EXPECT_EQ(o->getComponent<Collider>()->surface, surface) << name;
  }
}

class BrokenData : public AppTest {
 protected:
  BrokenData() : AppTest("broken-data") {}
};

TEST_F(BrokenData, ABrokenMissionFileStopsTheStart) {
  TempDir content("broken-content");
  std::filesystem::create_directories(content / "data");
  // The mission has a name but no statement, and the folder holds nothing else. The start must
  // stop at this file with its own message, before anything else missing from the folder is
  // noticed.
  writeFile((content / "data/missions.toml").string(), "[[mission]]\nname = 'a'\n");
  const ContentFolder folder(content.string());
  EXPECT_EQ(errorOf([&] { launch(); }), (content / "data/missions.toml").string() + ": mission[0].statement: missing");
}

// A mistake in any shipped file the gameplay scene reads (its levels, the weapon kinds, the key
// bindings) stops the start naming the file, the field and the problem, where it used to show
// only as a scene that failed to build and an empty mission.
TEST_F(BrokenData, ABrokenLevelWeaponOrBindingFileStopsTheStart) {
  namespace fs = std::filesystem;
  // Taken before any override is in force; later contentPath would answer with the temporary
  // folder.
  const fs::path shipped = contentPath();
  TempDir content("broken-content");
  struct Case {
    const char* file;
    std::string from, to;  // to replaces from; from empty: to is appended
    const char* problem;
  };
  // A replacement changes only the first match in the file, which is why the broken magazine is
  // expected at weapon[0]. The two appended objects land at an index that depends on the shipped
  // level, so their messages start after it.
  const Case cases[] = {
      {"levels/arena.toml", "",
       "\n[[object]]\nname = 'Broken'\ncomponents = [{ type = 'BoxCollider', size = [1, 2] }]\n",
       ".components[0].size: expected 3 numbers, got 2"},
      {"levels/arena_weapons.toml", "",
       "\n[[object]]\nname = 'Odd'\ncomponents = [{ type = 'Weapon', kind = 'laser' }]\n",
       ".components[0].kind: no weapon kind \"laser\" in weapons.toml"},
      {"weapons.toml", "magazine = 12", "magazine = 0", "weapon[0].magazine: 0 is outside 1 ... 1000"},
      {"bindings.toml", "key = \"Space\"", "key = \"Hyper\"", "JumpKey.key: no key \"Hyper\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The build's content, with its data folder a copy holding the one mistake.
    content.clear();
    // Links are enough for what the start only reads. The data folder is left out because one of
    // its files is about to be rewritten.
    for (const auto& entry : fs::directory_iterator(shipped))
      if (entry.path().filename() != "data") fs::create_symlink(entry.path(), content / entry.path().filename());
    // A true copy: through a link the edit below would change the shipped file itself.
    fs::copy(shipped / "data", content / "data", fs::copy_options::recursive);
    const fs::path file = content / "data" / c.file;
    std::string text;
    ASSERT_TRUE(readFile(file.string(), text));
    if (c.from.empty()) {
      text += c.to;
    } else {
      const std::size_t at = text.find(c.from);
      // If the shipped file no longer holds this text there is nothing to break, and the case
      // stops here instead of launching with sound data.
      ASSERT_NE(at, std::string::npos);
      text.replace(at, c.from.size(), c.to);
    }
    ASSERT_TRUE(writeFile(file.string(), text));
    // Lives for one round of the loop, so the content path is back to the build's before the next
    // case sets its own.
    const ContentFolder folder(content.string());
    const std::string error = errorOf([&] { launch(); });
    // Checked in two halves, the file's full path at the start and the problem anywhere after it,
    // because the object's index in between is left open.
    EXPECT_EQ(error.rfind(file.string() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    // Ends what the failed launch left behind, so that the next case starts afresh.
    stop();
  }
}

}  // namespace
}  // namespace ql::test
