// The gameplay scene: the level from its data file, the mission controllers, the HUD, the
// controls and the panels.
#include "content/gameplay_scene.h"

#include <algorithm>
#include <any>
#include <optional>
#include <string>
#include <vector>

#include "common/game_keys.h"
#include "content/hud_feedback.h"
#include "content/hud_pictures.h"
#include "content/level/level_loader.h"
#include "content/mission_input.h"
#include "content/mission_results.h"
#include "content/options_screen.h"
#include "content/missions.h"
#include "content/native_panel.h"
#include "content/player_settings.h"
#include "content/radar_hud.h"
#include "content/ui_kit.h"
#include "gameplay/input/controller.h"
#include "gameplay/missions/game_manager.h"
#include "gameplay/missions/objectives_handler.h"
#include "gameplay/player/ik_control.h"
#include "gameplay/player/player_behaviour.h"
#include "gameplay/weapons/hud_behaviour.h"
#include "gameplay/weapons/projectile_base.h"
#include "houseads/ad_placement_objects.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace quillon {

namespace {

using glm::vec2;
using ql::Color;
using ql::GameObject;
using ql::Ref;

constexpr vec2 kCenter{0.5f, 0.5f};
using namespace ui_kit;

// A dimmed panel with a card, a title and a row of buttons wired to the game manager, and below
// the card a one-row native ad panel of the given kind and slot (clear of the banner's band).
GameObject& resultPanel(GameObject& canvas, const char* name, const char* title, GameObject& manager,
                        const std::vector<std::pair<const char*, const char*>>& buttons, const char* nativeName,
                        NativeAdTest::NativeAdtype nativeType, NativeAdTest::Adplacementtype nativePlace) {
  GameObject& panel = ql::ui::createPanel(canvas, name, Color(0, 0, 0, 0.6f));
  GameObject& card = ql::ui::createImage(panel, std::string(name) + "Card", kCenter, {0, 70}, {760, 400}, kCard);
  buildNativePanel(panel, {nativeName, "Panal", nativeType, nativePlace, kCenter, {0, -215}, {700, 110}, true});
  ql::ui::createText(card, std::string(name) + "Title", title, 52, {0.5f, 1.0f}, {0, -70}, {700, 70},
                     ql::TextAnchor::MiddleCenter, kTitle);
  // The mission's figures (MissionResults fills them on the result panels).
  ql::ui::createText(card, std::string(name) + "Stats", "", 26, kCenter, {0, 20}, {720, 48},
                     ql::TextAnchor::MiddleCenter, Color::white());
  const float step = 240.0f;
  const float first = -step * static_cast<float>(buttons.size() - 1) / 2.0f;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const auto& [handler, label] = buttons[i];
    const Color color = i == 0 ? kGreen : (std::string(handler) == "OnMainMenu" ? kGrey : kBlue);
    GameObject& b = ql::ui::createButton(card, handler, label, {0.5f, 0.0f}, {first + step * static_cast<float>(i), 90},
                                         {220, 72}, color);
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

std::string levelFile(const std::string& level) { return "levels/" + level + ".toml"; }
std::string levelWeaponsFile(const std::string& level) { return "levels/" + level + "_weapons.toml"; }

void checkGameplayData() {
  const ql::log::ScopedSilence quiet;
  std::vector<std::string> places;
  for (int i = 0; i < missionCount(); ++i) {
    std::string place = missionLevel(i);
    if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(std::move(place));
  }
  std::optional<ql::DataError> problem;
  {
    ql::Engine trial;
    trial.registerScene({0, "DataCheck", [&](ql::Scene& scene) {
                           try {
                             for (const std::string& place : places) {
                               LevelContext level{scene, {}, {}};
                               loadLevelFile(scene, levelFile(place), level);
                               loadLevelFile(scene, levelWeaponsFile(place), level);
                             }
                           } catch (const ql::DataError& e) {
                             problem = e;
                           }
                         }});
    trial.loadSceneNow(0);
  }
  if (problem) throw *problem;
}

void buildGameplayScene(ql::Scene& scene) {
  // ---- the level of the mission about to be played: light, the place and its spawn points,
  // the player with its camera rig, the weapons lying there
  const std::string place = missionLevel(Progress::currentLevel());
  LevelContext level{scene, {}, {}};
  loadLevelFile(scene, levelFile(place), level);
  loadLevelFile(scene, levelWeaponsFile(place), level);
  std::vector<Ref<GameObject>> spawnPoints;
  for (const auto& [index, point] : level.spawnPoints) {
    spawnPoints.resize(static_cast<std::size_t>(index) + 1);
    spawnPoints[static_cast<std::size_t>(index)] = Ref<GameObject>(point);
  }

  // ---- sounds
  ql::AudioSource& music = soundObject(scene, "Music", "music_game");
  music.loop = true;
  music.playOnAwake = true;
  // The place's own sound under the music (wind and birds, the hall's hum, the street), heard
  // at the effects volume.
  ql::AudioSource& ambience = soundObject(scene, "Ambience", ("ambient_" + place).c_str());
  ambience.loop = true;
  ambience.playOnAwake = true;
  ambience.volume = 0.6f;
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
  scene.createObject("GameplayPrefab").addComponent<GameplayPrefab>();

  // ---- on-screen controls (below the HUD and the panels), above the small banner's band at
  // the bottom: play requests the banner there, and a control under it could not be touched.
  GameObject& controls = ql::ui::createCanvas(scene, "Controls", 5);
  const float b = kBannerBand;
  ql::ui::createLookPad(controls, "LookPad", {0.45f, 0.0f}, {1.0f, 1.0f});
  ql::ui::createJoystick(controls, "Joystick", {0.0f, 0.0f}, {190, 190 + b});
  ql::ui::createTouchButton(controls, "FireButton", "Fire", "Fire", {1.0f, 0.0f}, {-120, 130 + b});
  ql::ui::createTouchButton(controls, "JumpButton", "Jump", "Jump", {1.0f, 0.0f}, {-260, 90 + b}, 90.0f);
  ql::ui::createTouchButton(controls, "CrouchButton", "Crouch", "Crouch", {1.0f, 0.0f}, {-120, 280 + b}, 90.0f);
  GameObject& aimButton =
      ql::ui::createTouchButton(controls, "AimButton", "Aim", "Aim", {1.0f, 0.0f}, {-270, 220 + b}, 90.0f);
  ql::ui::createTouchButton(controls, "ReloadButton", "Reload", "Reload", {1.0f, 0.0f}, {-400, 90 + b}, 80.0f);
  // One switch button per slot, only the current one shown; each press asks for the next slot.
  GameObject& switchHolder =
      ql::ui::createImage(controls, "WeaponSwitch", {1.0f, 0.0f}, {-400, 230 + b}, {90, 90}, Color::clear());
  switchHolder.getComponent<ql::UiImage>()->raycastTarget = false;
  SwitchWeapon& switcher = switchHolder.addComponent<SwitchWeapon>();
  for (int slot = 0; slot < 3; ++slot) {
    GameObject& button = ql::ui::createButton(switchHolder, "SwitchWeapon" + std::to_string(slot + 1),
                                              "Gun " + std::to_string(slot + 1), kCenter, {0, 0}, {90, 90}, kGrey);
    wire(button, switchHolder, "Swapit");
    switcher.Buttons.emplace_back(&button);
  }

  // ---- HUD and panels
  GameObject& canvas = ql::ui::createCanvas(scene, "GameplayCanvas", 10);
  GameObject& hud = ql::ui::createPanel(canvas, "InGameUI", Color::clear());
  hud.getComponent<ql::UiImage>()->raycastTarget = false;
  // The counter stands below the frame-rate display's line at the top left (its text is a tenth
  // of the screen's height and wide enough to reach the middle).
  GameObject& counterBack =
      ql::ui::createImage(hud, "EnemyCounter", {0.5f, 1.0f}, {0, -(kFpsBand + 40)}, {260, 64}, Color(0, 0, 0, 0.45f));
  counterBack.getComponent<ql::UiImage>()->raycastTarget = false;
  ql::ui::createText(counterBack, "EnemyCounterLabel", "ENEMIES / KILLED", 16, {0.5f, 1.0f}, {0, -12}, {240, 20},
                     ql::TextAnchor::MiddleCenter, Color::gray());
  GameObject& enemyText = ql::ui::createText(counterBack, "EnimyLeftText", "0/0", 30, {0.5f, 0.0f}, {0, 20}, {240, 36});
  // The player's life at the top left, below the frame-rate line: a dark frame and a red fill
  // that PlayerBehaviour shortens as the player is hurt.
  GameObject& lifeBack =
      ql::ui::createImage(hud, "LifeBarBack", {0.0f, 1.0f}, {180, -(kFpsBand + 40)}, {300, 28}, Color(0, 0, 0, 0.45f));
  lifeBack.getComponent<ql::UiImage>()->raycastTarget = false;
  GameObject& lifeFill = ql::ui::createImage(lifeBack, "LifeBar", kCenter, {0, 0}, {290, 18}, kRed);
  ql::UiImage& lifeBar = *lifeFill.getComponent<ql::UiImage>();
  lifeBar.raycastTarget = false;
  lifeBar.type = ql::ImageType::Filled;
  lifeBar.fillMethod = ql::FillMethod::Horizontal;
  if (GameObject* player = level.find(kPlayerObject))
    if (PlayerBehaviour* p = player->getComponent<PlayerBehaviour>()) p->life().LifeBar = Ref<ql::UiImage>(&lifeBar);
  buildRadar(hud, scene, level.find(kPlayerObject), level.find("PlayerModel"));
  // ---- the weapon HUD: crosshair at the centre, the drawn weapon's ammunition at the bottom right
  // 12 px at rest (the HUD scales it by recoil × 4 + 0.3).
  GameObject& cross = ql::ui::createImage(hud, "CenterCross", kCenter, {0, 0}, {40, 40}, Color(1, 1, 1, 0.9f));
  cross.getComponent<ql::UiImage>()->raycastTarget = false;
  cross.getComponent<ql::UiImage>()->sprite = crosshairSprite();
  // Hit feedback over the crosshair, and the hurt flash with the arrow toward the attacker.
  GameObject& hitMarker = ql::ui::createImage(hud, "HitMarker", kCenter, {0, 0}, {44, 44}, Color::white());
  hitMarker.getComponent<ql::UiImage>()->raycastTarget = false;
  hitMarker.getComponent<ql::UiImage>()->sprite = hitMarkerSprite();
  hitMarker.getComponent<ql::UiImage>()->setEnabled(false);
  GameObject& damageEdge = ql::ui::createImage(hud, "DamageEdge", kCenter, {0, 0}, {0, 0}, Color::white());
  damageEdge.getComponent<ql::RectTransform>()->stretch();
  damageEdge.getComponent<ql::UiImage>()->raycastTarget = false;
  damageEdge.getComponent<ql::UiImage>()->sprite = damageEdgeSprite();
  GameObject& damageArrow = ql::ui::createImage(hud, "DamageArrow", kCenter, {0, 140}, {46, 46}, Color::white());
  damageArrow.getComponent<ql::UiImage>()->raycastTarget = false;
  damageArrow.getComponent<ql::UiImage>()->sprite = damageArrowSprite();
  GameObject& weaponInfo = ql::ui::createImage(hud, "WeaponInfo", {1.0f, 0.0f}, {-150, 100 + kBannerBand + 330},
                                               {240, 70}, Color(0, 0, 0, 0.45f));
  weaponInfo.getComponent<ql::UiImage>()->raycastTarget = false;
  GameObject& weaponIcon =
      ql::ui::createImage(weaponInfo, "WeaponIcon", {0.0f, 0.5f}, {55, 0}, {90, 36}, Color::white());
  GameObject& ammo = ql::ui::createText(weaponInfo, "WeaponAmmo", "", 30, {0.5f, 0.5f}, {30, 0}, {160, 44},
                                        ql::TextAnchor::MiddleRight, Color::white());
  GameObject& pickUp = ql::ui::createText(hud, "PickUpPrompt", "", 26, {0.5f, 0.0f}, {0, kBannerBand + 150}, {520, 40},
                                          ql::TextAnchor::MiddleCenter, Color::white());
  pickUp.setActive(false);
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

  GameObject& pausedPanel =
      resultPanel(canvas, "Pausedpanel", "PAUSED", managerObject,
                  {{"OnResume", "Resume"}, {"OnRestart", "Restart"}, {"OnMainMenu", "Menu"}}, "PauseNative",
                  NativeAdTest::NativeAdtype::Pause, NativeAdTest::Adplacementtype::Pause);
  // The pause panel's Options: the options screen takes its place until Back.
  OptionsScreen* optionsScreen = nullptr;
  if (ql::Transform* card = pausedPanel.transform().find("PausedpanelCard")) {
    GameObject& options =
        ql::ui::createButton(card->gameObject(), "Options", "Options", kCenter, {0, 10}, {260, 64}, kGrey);
    optionsScreen = &addOptionsScreen(scene, canvas, options, &pausedPanel);
  }
  GameObject& failedPanel = resultPanel(canvas, "Failedpanel", "MISSION FAILED", managerObject,
                                        {{"OnRestart", "Retry"}, {"OnMainMenu", "Menu"}}, "FailNative",
                                        NativeAdTest::NativeAdtype::Fail, NativeAdTest::Adplacementtype::Fail);
  GameObject& successPanel =
      resultPanel(canvas, "Sucesspanel", "MISSION COMPLETE", managerObject,
                  {{"OnNext", "Next"}, {"OnRestart", "Restart"}, {"OnMainMenu", "Menu"}}, "SuccessNative",
                  NativeAdTest::NativeAdtype::Success, NativeAdTest::Adplacementtype::Success);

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

  // ---- the player's weapon handling meets its HUD and controls (a player without a
  // PlayerBehaviour, the stand-in, has no weapons: its HUD stays hidden)
  GameObject* playerObject = level.find(kPlayerObject);
  PlayerBehaviour* player = playerObject ? playerObject->getComponent<PlayerBehaviour>() : nullptr;
  HUDBehaviour& weaponHud = (player ? *playerObject : scene.createObject("WeaponHud")).addComponent<HUDBehaviour>();
  weaponHud.weaponInfo = Ref<GameObject>(&weaponInfo);
  weaponHud.weaponAmmo = Ref<ql::Text>(ammo.getComponent<ql::Text>());
  weaponHud.weaponIcon = Ref<ql::UiImage>(weaponIcon.getComponent<ql::UiImage>());
  weaponHud.centerCross = Ref<ql::UiImage>(cross.getComponent<ql::UiImage>());
  weaponHud.hitMarker = Ref<ql::UiImage>(hitMarker.getComponent<ql::UiImage>());
  weaponHud.pickUpPrompt = Ref<ql::Text>(pickUp.getComponent<ql::Text>());
  weaponHud.hitSound = ql::AudioClip::load("hit_marker");
  weaponHud.killSound = ql::AudioClip::load("kill_marker");
  MissionResults& results = managerObject.addComponent<MissionResults>();
  results.InGameUI = Ref<GameObject>(&hud);
  results.Sucesspanel = Ref<GameObject>(&successPanel);
  results.Failedpanel = Ref<GameObject>(&failedPanel);
  const auto statsText = [](GameObject& panel) {
    ql::Transform* t = panel.transform().find(panel.name() + "Card/" + panel.name() + "Stats");
    return Ref<ql::Text>(t ? t->gameObject().getComponent<ql::Text>() : nullptr);
  };
  results.successText = statsText(successPanel);
  results.failText = statsText(failedPanel);
  results.hud = Ref<HUDBehaviour>(&weaponHud);
  DamageIndicator& hurt = hud.addComponent<DamageIndicator>();
  hurt.player = Ref<PlayerBehaviour>(player);
  hurt.edge = Ref<ql::UiImage>(damageEdge.getComponent<ql::UiImage>());
  hurt.arrow = Ref<ql::UiImage>(damageArrow.getComponent<ql::UiImage>());
  weaponIcon.getComponent<ql::UiImage>()->setEnabled(false);
  weaponInfo.setActive(false);
  cross.getComponent<ql::UiImage>()->setEnabled(false);
  if (player) {
    player->inventory().AimButton = Ref<GameObject>(&aimButton);
    if (Controller* input = playerObject->getComponent<Controller>()) {
      if (aimToggleSetting()) input->aimMode = Controller::AimMode::Toggle;
      input->keyboardResponse = appliedPlayerSettings().keyboardResponse;
    }
    // The hands on the drawn weapon's grips and the head along the aim, in the model's IK pass.
    if (auto* animator = playerObject->getComponentInChildren<ql::Animator>()) {
      IKControl& ik = animator->gameObject().addComponent<IKControl>();
      ik.pB = Ref<PlayerBehaviour>(player);
      ik.animator = Ref<ql::Animator>(animator);
    }
    switcher.pbset = Ref<PlayerBehaviour>(player);
  }

  // ---- PC play: Escape pauses, the pointer is captured in play, the on-screen controls show
  // while touch drives the game, a full-screen ad holds the running mission
  MissionInput& pc = managerObject.addComponent<MissionInput>();
  pc.InGameUI = Ref<GameObject>(&hud);
  pc.Pausedpanel = Ref<GameObject>(&pausedPanel);
  pc.Controls = manager.Controls;
  pc.weaponInfo = Ref<ql::RectTransform>(weaponInfo.getComponent<ql::RectTransform>());
  pc.weaponInfoWithControls = {-150, 100 + kBannerBand + 330};
  pc.weaponInfoAlone = {-150, kBannerBand + 60};
  pc.mouseCapture = appliedPlayerSettings().mouseCapture;
  const std::string& touchMode = appliedPlayerSettings().touchControls;
  pc.touchControls = touchMode == "always"  ? TouchControlsMode::Always
                     : touchMode == "never" ? TouchControlsMode::Never
                                            : TouchControlsMode::Auto;
  if (playerObject)
    if (Controller* input = playerObject->getComponent<Controller>()) input->controlsCanvas = manager.Controls;
  // The Escape that closes the options screen must not also resume from the pause panel.
  if (optionsScreen) optionsScreen->holds.emplace_back(&pc);

  // ---- first state: the arena alone until the statement shows; the HUD waits for play
  for (GameObject* hidden : {&hud, &missionPanel, &pausedPanel, &failedPanel, &successPanel}) hidden->setActive(false);
  controls.getComponent<ql::Canvas>()->setEnabled(false);
}

}  // namespace quillon
