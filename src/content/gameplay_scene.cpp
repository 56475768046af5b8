// The gameplay scene: the arena, the mission controllers, the HUD, the controls and the panels.
#include "content/gameplay_scene.h"

#include <fmt/format.h>

#include <any>
#include <cmath>
#include <string>
#include <vector>

#include "content/missions.h"
#include "gameplay/input/controller.h"
#include "gameplay/missions/game_manager.h"
#include "gameplay/missions/objectives_handler.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace quillon {

void PlaceholderPlayerMotion::update() {
  const Controller* input = getComponent<Controller>();
  if (!input) return;
  const float step = speed * static_cast<float>(ql::deltaTime());
  glm::vec3 p = transform().position() + glm::vec3(input->xAxis, 0.0f, input->yAxis) * step;
  p.x = glm::clamp(p.x, -limit, limit);
  p.z = glm::clamp(p.z, -limit, limit);
  transform().setPosition(p);
}

namespace {

using ql::Color;
using ql::GameObject;
using ql::Ref;
using glm::vec2;
using glm::vec3;

constexpr vec2 kCenter{0.5f, 0.5f};
constexpr float kArenaHalf = 30.0f;  // the walls stand at +-kArenaHalf on X and Z
constexpr float kWallHeight = 4.0f;

constexpr Color kGround = Color::rgb8(96, 120, 74);
constexpr Color kWall = Color::rgb8(140, 132, 118);
constexpr Color kCrate = Color::rgb8(150, 108, 60);
constexpr Color kRamp = Color::rgb8(120, 120, 128);
constexpr Color kLedge = Color::rgb8(110, 100, 92);
constexpr Color kCard = Color::rgb8(32, 38, 56);
constexpr Color kGreen = Color::rgb8(46, 150, 82);
constexpr Color kBlue = Color::rgb8(52, 92, 160);
constexpr Color kRed = Color::rgb8(170, 58, 58);
constexpr Color kGrey = Color::rgb8(70, 74, 92);
constexpr Color kTitle = Color::rgb8(235, 200, 90);

// A solid box of the level: a child of parent named name, centred at position.
GameObject& block(GameObject& parent, std::string name, vec3 position, vec3 size, Color color,
                  vec3 eulerDegrees = vec3(0.0f)) {
  GameObject& o = parent.createChild(std::move(name));
  o.transform().localPosition = position;
  o.transform().setLocalEulerAngles(eulerDegrees);
  ql::MeshRenderer& r = o.addComponent<ql::MeshRenderer>();
  r.mesh = ql::Mesh::box(size);
  r.material.color = color;
  o.addComponent<ql::BoxCollider>().size = size;
  return o;
}

// Returns the player's spawn point.
GameObject& buildArena(ql::Scene& scene, std::vector<Ref<GameObject>>& spawnPoints) {
  GameObject& arena = scene.createObject("Arena");

  GameObject& ground = arena.createChild("Ground");
  ql::MeshRenderer& groundRenderer = ground.addComponent<ql::MeshRenderer>();
  groundRenderer.mesh = ql::Mesh::plane(2 * kArenaHalf + 4, 2 * kArenaHalf + 4, 8);
  groundRenderer.material.color = kGround;
  groundRenderer.castShadows = false;
  auto& groundCollider = ground.addComponent<ql::BoxCollider>();
  groundCollider.size = {2 * kArenaHalf + 4, 1, 2 * kArenaHalf + 4};
  groundCollider.center = {0, -0.5f, 0};
  arena.addComponent<ql::NavMeshSurface>().settings.agentRadius = 0.4f;

  const float wallLength = 2 * kArenaHalf + 1;
  block(arena, "WallNorth", {0, kWallHeight / 2, kArenaHalf + 0.5f}, {wallLength, kWallHeight, 1}, kWall);
  block(arena, "WallSouth", {0, kWallHeight / 2, -kArenaHalf - 0.5f}, {wallLength, kWallHeight, 1}, kWall);
  block(arena, "WallEast", {kArenaHalf + 0.5f, kWallHeight / 2, 0}, {1, kWallHeight, wallLength}, kWall);
  block(arena, "WallWest", {-kArenaHalf - 0.5f, kWallHeight / 2, 0}, {1, kWallHeight, wallLength}, kWall);

  // Crates as cover: single, paired and stacked, spread so every spawn point has some near it.
  const std::vector<vec3> crates{{-6, 0.8f, 4},   {-4.4f, 0.8f, 4}, {-5.2f, 2.4f, 4}, {7, 0.8f, -3},
                                 {8.6f, 0.8f, -3}, {0, 0.8f, 12},   {-14, 0.8f, -10}, {-12.4f, 0.8f, -10},
                                 {15, 0.8f, 9},    {15, 2.4f, 9},   {-18, 0.8f, 16},  {20, 0.8f, -16},
                                 {3, 0.8f, -14},   {-22, 0.8f, 2},  {24, 0.8f, 3}};
  for (std::size_t i = 0; i < crates.size(); ++i) {
    GameObject& crate =
        block(arena, fmt::format("Crate{}", i), crates[i], {1.6f, 1.6f, 1.6f}, kCrate, {0, 12.0f * static_cast<float>(i % 4), 0});
    auto& body = crate.addComponent<ql::Rigidbody>();  // pushed about by the player
    body.mass = 20;
    body.interpolation = ql::RigidbodyInterpolation::Interpolate;
  }

  // Ledges along the walls, each reached by a ramp or by climbing.
  struct Ledge {
    vec3 position, size;
  };
  const std::vector<Ledge> ledges{{{-20, 1.25f, 26}, {10, 2.5f, 4}},
                                  {{20, 1.25f, 26}, {10, 2.5f, 4}},
                                  {{26, 1.0f, -20}, {4, 2.0f, 10}},
                                  {{-26, 1.5f, -18}, {4, 3.0f, 8}},
                                  {{0, 0.75f, -26}, {12, 1.5f, 4}}};
  for (std::size_t i = 0; i < ledges.size(); ++i)
    block(arena, fmt::format("Ledge{}", i), ledges[i].position, ledges[i].size, kLedge).setTag("Climbable");

  // Ramps up to two of the ledges and one free-standing in the middle.
  block(arena, "Ramp0", {-20, 1.2f, 20.6f}, {4, 0.3f, 7.5f}, kRamp, {-19.0f, 0, 0});
  block(arena, "Ramp1", {20.6f, 1.0f, -20}, {7.5f, 0.3f, 4}, kRamp, {0, 0, 15.0f});
  block(arena, "Ramp2", {0, 0.9f, 0}, {4, 0.3f, 7}, kRamp, {-14.0f, 0, 0});

  // Spawn points on two rings around the centre; the player starts at the south edge.
  for (int i = 0; i < kSpawnPointCount; ++i) {
    const float angle = glm::radians(22.5f * static_cast<float>(i));
    const float radius = i % 2 == 0 ? 14.0f : 22.0f;
    GameObject& point = arena.createChild(fmt::format("{}{}", kSpawnPointPrefix, i));
    point.transform().localPosition = {radius * std::sin(angle), 0, radius * std::cos(angle)};
    point.transform().setLocalEulerAngles({0, 22.5f * static_cast<float>(i) + 180.0f, 0});
    spawnPoints.emplace_back(&point);
  }
  GameObject& playerSpawn = arena.createChild(kPlayerSpawnObject);
  playerSpawn.transform().localPosition = {0, 0, -20};
  return playerSpawn;
}

// The player: a stand-in body at the spawn point with the Controller and its bindings (keys for
// desktop play, button names shared with the on-screen controls).
void buildPlayer(ql::Scene& scene, const GameObject& spawn) {
  GameObject& player = scene.createObject(kPlayerObject);
  player.setTag("Player");
  player.transform().setPosition(spawn.transform().position());
  GameObject& body = player.createChild("Body");
  body.transform().localPosition = {0, 0.9f, 0};
  ql::MeshRenderer& r = body.addComponent<ql::MeshRenderer>();
  r.mesh = ql::Mesh::capsule(0.4f, 1.8f);
  r.material.color = Color::rgb8(60, 110, 190);
  // a kinematic capsule: the stand-in motion moves it, and it shoves crates out of its way
  auto& capsule = player.addComponent<ql::CapsuleCollider>();
  capsule.center = {0, 0.9f, 0};
  capsule.height = 1.8f;
  capsule.radius = 0.4f;
  player.addComponent<ql::Rigidbody>().isKinematic = true;

  Controller& c = player.addComponent<Controller>();
  c.JumpKey = {ql::KeyCode::Space, "Jump"};
  c.RunKey = {ql::KeyCode::LeftShift, "Run"};
  c.CrouchKey = {ql::KeyCode::C, "Crouch"};
  c.ShootKey = {ql::KeyCode::Mouse0, "Fire"};
  c.AimKey = {ql::KeyCode::Mouse1, "Aim"};
  c.SwitchAimSideKey = {ql::KeyCode::Q, "SwitchAimSide"};
  c.ReloadKey = {ql::KeyCode::R, "Reload"};
  c.PickUpWeaponKey = {ql::KeyCode::E, "PickUp"};
  c.EquipWeaponKey = {ql::KeyCode::F, "Equip"};
  c.keyCodes = {{ql::KeyCode::Alpha1, "Weapon1"}, {ql::KeyCode::Alpha2, "Weapon2"}, {ql::KeyCode::Alpha3, "Weapon3"}};
  c.automaticClimb = true;
  player.addComponent<PlaceholderPlayerMotion>();
}

void wire(GameObject& button, GameObject& target, const char* operation) {
  button.getComponent<ql::Button>()->onClick.addCall(Ref<GameObject>(&target), operation);
}

// A dimmed panel with a card, a title and a row of buttons wired to the game manager.
GameObject& resultPanel(GameObject& canvas, const char* name, const char* title, GameObject& manager,
                        const std::vector<std::pair<const char*, const char*>>& buttons) {
  GameObject& panel = ql::ui::createPanel(canvas, name, Color(0, 0, 0, 0.6f));
  GameObject& card = ql::ui::createImage(panel, std::string(name) + "Card", kCenter, {0, 0}, {760, 400}, kCard);
  ql::ui::createText(card, std::string(name) + "Title", title, 52, {0.5f, 1.0f}, {0, -70}, {700, 70},
                     ql::TextAnchor::MiddleCenter, kTitle);
  const float step = 240.0f;
  const float first = -step * static_cast<float>(buttons.size() - 1) / 2.0f;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const auto& [handler, label] = buttons[i];
    const Color color = i == 0 ? kGreen : (std::string(handler) == "OnMainMenu" ? kGrey : kBlue);
    GameObject& b = ql::ui::createButton(card, handler, label, {0.5f, 0.0f},
                                         {first + step * static_cast<float>(i), 90}, {220, 72}, color);
    wire(b, manager, handler);
  }
  return panel;
}

ql::AudioSource& soundObject(ql::Scene& scene, const char* name, const char* clip) {
  ql::AudioSource& s = scene.createObject(name).addComponent<ql::AudioSource>();
  s.clip = ql::AudioClip::load(clip);
  return s;
}

}  // namespace

void buildGameplayScene(ql::Scene& scene) {
  // ---- camera, light and the look of the place
  GameObject& cameraObject = scene.createObject("Main Camera");
  cameraObject.setTag("MainCamera");
  ql::Camera& camera = cameraObject.addComponent<ql::Camera>();
  camera.backgroundColor = Color::rgb8(150, 186, 220);
  camera.farClipPlane = 300.0f;
  cameraObject.transform().setPosition({0, 30, -42});
  cameraObject.transform().lookAt({0, 0, 2});

  GameObject& sun = scene.createObject("Directional Light");
  sun.transform().setEulerAngles({50, -30, 0});
  sun.addComponent<ql::Light>().shadowDistance = 80.0f;

  std::vector<Ref<GameObject>> spawnPoints;
  buildPlayer(scene, buildArena(scene, spawnPoints));

  // ---- sounds
  ql::AudioSource& music = soundObject(scene, "Music", "music_game");
  music.loop = true;
  music.playOnAwake = true;
  ql::AudioSource& successSound = soundObject(scene, "SuccessSound", "coin");
  ql::AudioSource& failSound = soundObject(scene, "FailSound", "death");
  ql::AudioSource& buttonSound = soundObject(scene, "ButtonSound", "click");

  // ---- controllers
  GameObject& handlerObject = scene.createObject(kObjectivesHandlerObject);
  ObjectivesHandler& objectives = handlerObject.addComponent<ObjectivesHandler>();
  objectives.AllMissions = buildMissionTable(spawnPoints);

  GameObject& managerObject = scene.createObject(kGameManagerObject);
  managerObject.addComponent<ql::AudioSource>();
  GameManager& manager = managerObject.addComponent<GameManager>();

  // ---- on-screen controls (below the HUD and the panels), above the small banner's band at
  // the bottom: play requests the banner there, and a control under it could not be touched.
  GameObject& controls = ql::ui::createCanvas(scene, "Controls", 5);
  const float b = kBannerBand;
  ql::ui::createLookPad(controls, "LookPad", {0.45f, 0.0f}, {1.0f, 1.0f});
  ql::ui::createJoystick(controls, "Joystick", {0.0f, 0.0f}, {190, 190 + b});
  ql::ui::createTouchButton(controls, "FireButton", "Fire", "Fire", {1.0f, 0.0f}, {-120, 130 + b});
  ql::ui::createTouchButton(controls, "JumpButton", "Jump", "Jump", {1.0f, 0.0f}, {-260, 90 + b}, 90.0f);
  ql::ui::createTouchButton(controls, "CrouchButton", "Crouch", "Crouch", {1.0f, 0.0f}, {-120, 280 + b}, 90.0f);
  ql::ui::createTouchButton(controls, "AimButton", "Aim", "Aim", {1.0f, 0.0f}, {-270, 220 + b}, 90.0f);
  ql::ui::createTouchButton(controls, "ReloadButton", "Reload", "Reload", {1.0f, 0.0f}, {-400, 90 + b}, 80.0f);

  // ---- HUD and panels
  GameObject& canvas = ql::ui::createCanvas(scene, "GameplayCanvas", 10);
  GameObject& hud = ql::ui::createPanel(canvas, "InGameUI", Color::clear());
  hud.getComponent<ql::UiImage>()->raycastTarget = false;
  // The counter stands below the frame-rate display's line at the top left (its text is a tenth
  // of the screen's height and wide enough to reach the middle).
  GameObject& counterBack =
      ql::ui::createImage(hud, "EnemyCounter", {0.5f, 1.0f}, {0, -(kFpsBand + 40)}, {260, 64}, Color(0, 0, 0, 0.45f));
  counterBack.getComponent<ql::UiImage>()->raycastTarget = false;
  ql::ui::createText(counterBack, "EnemyCounterLabel", "ENEMIES", 16, {0.5f, 1.0f}, {0, -12}, {240, 20},
                     ql::TextAnchor::MiddleCenter, Color::gray());
  GameObject& enemyText = ql::ui::createText(counterBack, "EnimyLeftText", "0/0", 30, {0.5f, 0.0f}, {0, 20}, {240, 36});
  GameObject& pause = ql::ui::createButton(hud, "OnClickPause", "II", {1.0f, 1.0f}, {-60, -50}, {80, 72}, kGrey);
  wire(pause, managerObject, "OnClickPause");

  GameObject& missionPanel = ql::ui::createPanel(canvas, "Missionpanel", Color(0, 0, 0, 0.6f));
  GameObject& missionCard = ql::ui::createImage(missionPanel, "MissionCard", kCenter, {0, 0}, {820, 440}, kCard);
  ql::ui::createText(missionCard, "MissionTitle", "MISSION", 48, {0.5f, 1.0f}, {0, -60}, {760, 64},
                     ql::TextAnchor::MiddleCenter, kTitle);
  GameObject& statement = ql::ui::createText(missionCard, "Statment", "", 28, kCenter, {0, 20}, {740, 180});
  GameObject& startButton =
      ql::ui::createButton(missionCard, "StartGamePlay", "START", {0.5f, 0.0f}, {0, 80}, {320, 80}, kGreen);
  wire(startButton, managerObject, "StartGamePlay");

  GameObject& pausedPanel = resultPanel(canvas, "Pausedpanel", "PAUSED", managerObject,
                                        {{"OnResume", "Resume"}, {"OnRestart", "Restart"}, {"OnMainMenu", "Menu"}});
  GameObject& failedPanel = resultPanel(canvas, "Failedpanel", "MISSION FAILED", managerObject,
                                        {{"OnRestart", "Retry"}, {"OnMainMenu", "Menu"}});
  GameObject& successPanel = resultPanel(canvas, "Sucesspanel", "MISSION COMPLETE", managerObject,
                                         {{"OnNext", "Next"}, {"OnRestart", "Restart"}, {"OnMainMenu", "Menu"}});

  // ---- the game manager's fields
  manager.Sucesspanel = Ref<GameObject>(&successPanel);
  manager.Failedpanel = Ref<GameObject>(&failedPanel);
  manager.Pausedpanel = Ref<GameObject>(&pausedPanel);
  manager.Missionpanel = Ref<GameObject>(&missionPanel);
  manager.InGameUI = Ref<GameObject>(&hud);
  manager.Controls = Ref<ql::Canvas>(controls.getComponent<ql::Canvas>());
  manager.OnSucessClip = ql::AudioClip::load("coin");
  manager.OnFailClip = ql::AudioClip::load("death");
  manager.BtnClip = ql::AudioClip::load("click");
  manager.OnSucessSource = Ref<ql::AudioSource>(&successSound);
  manager.OnFailSource = Ref<ql::AudioSource>(&failSound);
  manager.BtnSource = Ref<ql::AudioSource>(&buttonSound);
  manager.Music = Ref<ql::AudioSource>(&music);
  // One scene holds every mission: "next" reloads it for the level OnSucess stored.
  manager.OneSceneGame = true;
  manager.Statment = Ref<ql::Text>(statement.getComponent<ql::Text>());
  manager.EnimyLeftText = Ref<ql::Text>(enemyText.getComponent<ql::Text>());

  // ---- first state: the arena alone until the statement shows; the HUD waits for play
  for (GameObject* hidden : {&hud, &missionPanel, &pausedPanel, &failedPanel, &successPanel}) hidden->setActive(false);
  controls.getComponent<ql::Canvas>()->setEnabled(false);
}

}  // namespace quillon
