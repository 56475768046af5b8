// The main menu scene: objects, layout and the button wiring of the menu's controllers.
#include "content/main_menu_scene.h"

#include <fmt/format.h>

#include <algorithm>
#include <any>
#include <string>

#include "content/cross_promo_icons.h"
#include "content/missions.h"
#include "content/native_panel.h"
#include "content/options_screen.h"
#include "content/privacy_screen.h"
#include "content/ui_kit.h"
#include "houseads/ad_placement_objects.h"
#include "menus/global_scripts.h"
#include "menus/level_selection.h"
#include "menus/main_menu.h"
#include "menus/main_scene.h"
#include "menus/rate_me.h"
#include "menus/welcome_reward.h"
#include "platform/audio.h"
#include "platform/daily_calendar.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace quillon {

// ---------------------------------------------------------------------------------------------
// Small scene components

void PanelSwitch::awake() {
  // The wiring below reaches these by name, as in "Hide" for the Welcome and Rate panels, so the
  // strings must match. The argument sent with the call is ignored.
  bindFn("Show", [this](const std::any&) { gameObject().setActive(true); });
  bindFn("Hide", [this](const std::any&) { gameObject().setActive(false); });
}

void CloseWhenOthersOpen::lateUpdate() {
  for (const ql::Ref<ql::GameObject>& other : others)
    if (other && other->activeInHierarchy()) {
      // One open panel is enough, so the search stops at the first. Nothing here opens the object
      // again once the others have closed.
      gameObject().setActive(false);
      return;
    }
}

void PlayPanelCaption::onEnable() {
  // currentLevel counts from 0 and the caption from 1, so level 0 reads "Level 1", like the
  // numbers on the level buttons. Setting it on enable refreshes the text each time the panel
  // opens.
  if (ql::Text* t = caption.get()) t->text = fmt::format("Level {}", Progress::currentLevel() + 1);
}

void LoadingOverlayBar::onEnable() {
  // Empties the bar on each enable, so that a second showing does not start from the amount the
  // last one reached.
  if (ql::UiImage* image = fill.get()) image->fillAmount = 0.0f;
}

void LoadingOverlayBar::update() {
  ql::UiImage* image = fill.get();
  // The test of seconds keeps the division below from dividing by zero, in which case the bar
  // simply stays where it is.
  if (!image || seconds <= 0) return;
  // Adds the frame's share of the whole duration: with seconds = 2, a frame of 0.1 s adds 0.05.
  // The min holds the bar at full when the last frame overshoots.
  image->fillAmount = std::min(1.0f, image->fillAmount + static_cast<float>(ql::deltaTime() / seconds));
}

// ---------------------------------------------------------------------------------------------
// Layout helpers

namespace {

using ql::Color;
using namespace ui_kit;
using glm::vec2;
using ql::GameObject;
using ql::Ref;

// Anchors are fractions of the parent, and the offset that follows is measured from there. Corner
// anchors use offsets that point inward, such as {1, 1} with {-150, -60}.
constexpr vec2 kCenter{0.5f, 0.5f};

// Adds a persistent call: clicking button sends operation (with arg) to target.
// A dimmed full-screen panel with a centred card; returns the card.
GameObject& dialog(GameObject& parent, const char* name, vec2 size, GameObject** panelOut) {
  // This full-screen panel is the part to show and hide, as the card is its child. The caller gets
  // it through panelOut, and its PanelSwitch answers "Show" and "Hide".
  GameObject& panel = ql::ui::createPanel(parent, name, Color(0, 0, 0, 0.65f));
  panel.addComponent<PanelSwitch>();
  GameObject& card = ql::ui::createImage(panel, std::string(name) + "Card", kCenter, {0, 0}, size, kCard);
  *panelOut = &panel;
  return card;
}

// Dereferences the result unchecked, so it may only be called on an object that has a Text.
ql::Text& textOf(GameObject& o) { return *o.getComponent<ql::Text>(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The scene

void buildMainMenuScene(ql::Scene& scene) {
  // ---- camera, sound and controllers
  GameObject& cameraObject = scene.createObject("Main Camera");
  cameraObject.setTag("MainCamera");
  cameraObject.addComponent<ql::Camera>().backgroundColor = kBackdrop;

  GameObject& clickSound = scene.createObject("ButtonClickSound");
  clickSound.addComponent<ql::AudioSource>().clip = ql::AudioClip::load("click");

  GameObject& mainSceneObject = scene.createObject(kMainSceneObject);
  // The controllers are created before the interface. Their references to panels and buttons are
  // filled in near the end, once those objects exist.
  MainScene& mainScene = mainSceneObject.addComponent<MainScene>();

  GameObject& mainMenuObject = scene.createObject(kMainMenuObject);
  mainMenuObject.addComponent<ql::AudioSource>();
  MainMenu& mainMenu = mainMenuObject.addComponent<MainMenu>();
  mainMenu.buttonSound = ql::AudioClip::load("click");

  GameObject& welcomeObject = scene.createObject(kWelcomeRewardObject);
  WelcomeReward& welcome = welcomeObject.addComponent<WelcomeReward>();
  GameObject& dailyScriptObject = scene.createObject("DailyRewardScript");
  DailyRewardScript& dailyScript = dailyScriptObject.addComponent<DailyRewardScript>();

  // The menu's ad placement object attaches here when the placement objects arrive.
  scene.createObject(kMenuAdPlacementObject);

  GameObject& canvas = ql::ui::createCanvas(scene, "Canvas", 0);
  // The background covers the whole canvas, so it is taken out of hit testing and does not catch
  // clicks.
  ql::ui::createPanel(canvas, "Background", kBackdrop).getComponent<ql::UiImage>()->raycastTarget = false;

  // ---- main panel
  GameObject& mainPanel = ql::ui::createPanel(canvas, "MainMenuPanel", Color::clear());
  // The panel is invisible but spans the screen. With hit testing left on, its empty areas could
  // catch clicks meant for something behind it. The level and play panels are treated the same
  // way.
  mainPanel.getComponent<ql::UiImage>()->raycastTarget = false;
  ql::ui::createText(mainPanel, "Title", "QUILLON", 96, kCenter, {0, 220}, {900, 120}, ql::TextAnchor::MiddleCenter,
                     kTitle);
  ql::ui::createText(mainPanel, "Subtitle", "third-person action", 28, kCenter, {0, 150}, {900, 40},
                     ql::TextAnchor::MiddleCenter, Color::gray());
  GameObject& playbtn = ql::ui::createButton(mainPanel, "Playbtn", "PLAY", kCenter, {0, 50}, {380, 90}, kGreen);
  GameObject& continueBtn =
      ql::ui::createButton(mainPanel, "ContinueBtn", "Continue", kCenter, {0, -50}, {380, 64}, kBlue);
  GameObject& rateBtn = ql::ui::createButton(mainPanel, "RateBtn", "Rate us", kCenter, {-250, -140}, {220, 60});
  GameObject& moreBtn = ql::ui::createButton(mainPanel, "Morebtn", "More games", kCenter, {0, -140}, {220, 60});
  GameObject& privacyBtn = ql::ui::createButton(mainPanel, "PrivacyBtn", "Privacy", kCenter, {250, -140}, {220, 60});
  GameObject& exitBtn = ql::ui::createButton(mainPanel, "ExitBtn", "Exit", kCenter, {0, -230}, {220, 60}, kRed);
  GameObject& dailyButton =
      ql::ui::createButton(mainPanel, "DailyRewardButton", "Daily reward", {1, 1}, {-150, -60}, {240, 70}, kGold);
  // Hidden on its own because it sits on the main panel, which stays visible at the end.
  // WelcomeReward receives a reference to it further down.
  dailyButton.setActive(false);
  GameObject& optionsButton =
      ql::ui::createButton(mainPanel, "Options", "Options", {0, 1}, {150, -60}, {240, 70}, kBlue);
  buildCrossPromoIcons(mainPanel, kBackdrop);

  // ---- level selection
  GameObject& levelPanel = ql::ui::createPanel(canvas, "LevelSelection", Color::clear());
  levelPanel.getComponent<ql::UiImage>()->raycastTarget = false;
  ql::ui::createText(levelPanel, "LevelTitle", "Select a level", 56, kCenter, {0, 270}, {900, 80},
                     ql::TextAnchor::MiddleCenter, kTitle);
  // Placed on the panel itself, so the level buttons can send their operations straight to
  // levelPanel.
  LevelSelection& levels = levelPanel.addComponent<LevelSelection>();
  // The ad placement objects: the menu's on a scene object, the level selection's on its panel
  // (it starts when the panel first opens).
  scene.createObject("MainMenuPrefab").addComponent<MainMenuPrefab>();
  levelPanel.addComponent<LevelPlayerPrefab>();
  // One button per mission of the table.
  const int count = missionCount();
  constexpr int kColumns = 5;
  // Rounds up, so a part-filled row still counts: 10 missions give 2 rows and 12 give 3.
  const int rows = (count + kColumns - 1) / kColumns;
  // Two rows fit at full size; more rows share the same height.
  const float cell = std::min(170.0f, 440.0f / static_cast<float>(std::max(rows, 1)));
  // Centres the rows around a height of 20. Two rows have a cell of 170, so top is 105 and the
  // rows lie at 105 and -65. Three rows have a cell of about 146.7 and lie at about 166.7, 20 and
  // -126.7.
  const float top = cell * static_cast<float>(rows - 1) * 0.5f + 20.0f;
  for (int i = 0; i < count; ++i) {
    // The middle one of five columns has index 2 and lands on 0, so x runs from -420 to 420 in
    // steps of 210. The 2.0 depends on kColumns being 5 and must change with it.
    const float x = (static_cast<float>(i % kColumns) - 2.0f) * 210.0f;
    // The integer division gives the row number: missions 0 to 4 are in row 0, and mission 5
    // starts row 1, one cell lower.
    const float y = top - static_cast<float>(i / kColumns) * cell;
    // The height is 30 less than the cell, which leaves that much space between rows: 140 high in
    // a cell of 170.
    GameObject& button = ql::ui::createButton(levelPanel, fmt::format("Level{}", i), std::to_string(i + 1), kCenter,
                                              {x, y}, {180, cell - 30.0f}, kBlue);
    // Sends the index counted from 0, while the button's label shows i + 1.
    wire(button, levelPanel, "SelectLevel", i);
    GameObject& lock =
        ql::ui::createImage(button, fmt::format("Lock{}", i), {0.5f, 0.0f}, {0, 18}, {150, 30}, Color(0, 0, 0, 0.6f));
    // The strip lies over the button's lower edge. Without hit testing of its own, it does not
    // take clicks away from the button.
    lock.getComponent<ql::UiImage>()->raycastTarget = false;
    ql::ui::createText(lock, "LockText", "LOCKED", 18, kCenter, {0, 0}, {150, 30});
    // The button and its lock are appended together, so the same index in Levels and LevelLocks
    // belongs to the same mission.
    levels.Levels.emplace_back(&button);
    levels.LevelLocks.emplace_back(&lock);
  }
  GameObject& backMain = ql::ui::createButton(levelPanel, "BackMain", "Back", {0, 0}, {130, 60}, {200, 64});
  // Has the same anchor, offset and size as BackMain, so the two must not be shown together. This
  // one starts hidden below, and LevelSelection holds references to both.
  GameObject& backMissions = ql::ui::createButton(levelPanel, "BackMissions", "Missions", {0, 0}, {130, 60}, {200, 64});
  levels.BackMain = Ref<GameObject>(&backMain);
  levels.BackMissions = Ref<GameObject>(&backMissions);
  // One click makes two calls on different objects: MainScene's object gets the move back to the
  // main panel, and the level panel gets BackBtnStat.
  wire(backMain, mainSceneObject, "OnBackToMain");
  wire(backMain, levelPanel, "BackBtnStat");
  wire(backMissions, levelPanel, "OnBackToMissions");
  backMissions.setActive(false);

  // ---- play panel
  GameObject& playPanel = ql::ui::createPanel(canvas, "PlayPanel", Color::clear());
  playPanel.getComponent<ql::UiImage>()->raycastTarget = false;
  GameObject& playCaption = ql::ui::createText(playPanel, "PlayLevelText", "Level 1", 64, kCenter, {0, 150}, {900, 90},
                                               ql::TextAnchor::MiddleCenter, kTitle);
  // Sits on the panel rather than on the text, so that opening the panel triggers its onEnable.
  // The "Level 1" given above is therefore only a first value.
  playPanel.addComponent<PlayPanelCaption>().caption = Ref<ql::Text>(&textOf(playCaption));
  ql::ui::createText(playPanel, "PlayHint", "Clear every objective to unlock the next level.", 26, kCenter, {0, 70},
                     {900, 40}, ql::TextAnchor::MiddleCenter, Color::gray());
  GameObject& okButton = ql::ui::createButton(playPanel, kPlayOkButton, "START", kCenter, {0, -40}, {380, 90}, kGreen);
  GameObject& playBack = ql::ui::createButton(playPanel, kPlayBackButton, "Back", kCenter, {0, -150}, {220, 60});

  // ---- privacy sub-panel (its content comes with the consent panels)
  GameObject* privacyPanel = nullptr;
  GameObject& privacyCard = dialog(canvas, "PrivacySubPanel", {760, 440}, &privacyPanel);
  ql::ui::createText(privacyCard, "PrivacyTitle", "Privacy", 44, {0.5f, 1.0f}, {0, -50}, {700, 60});
  GameObject& privacyContent =
      ql::ui::createText(privacyCard, "PrivacyContent", "How this game uses data for ads.", 24, kCenter, {0, 0},
                         {680, 200}, ql::TextAnchor::MiddleCenter, Color::gray());
  // Anchored to the card's top right corner, so it stays there if the card's size is changed.
  GameObject& cross = ql::ui::createButton(privacyCard, kPrivacyCrossButton, "X", {1, 1}, {-40, -40}, {60, 60}, kRed);

  // ---- welcome, rate and daily reward
  GameObject* welcomePanel = nullptr;
  GameObject& welcomeCard = dialog(canvas, "Welcome", {700, 360}, &welcomePanel);
  ql::ui::createText(welcomeCard, "WelcomeTitle", "Welcome!", 52, {0.5f, 1.0f}, {0, -60}, {640, 70},
                     ql::TextAnchor::MiddleCenter, kTitle);
  ql::ui::createText(welcomeCard, "WelcomeText", "Thanks for playing Quillon.", 28, kCenter, {0, 10}, {640, 60});
  GameObject& welcomeOk =
      ql::ui::createButton(welcomeCard, kWelcomeOkButton, "OK", {0.5f, 0.0f}, {0, 70}, {220, 64}, kGreen);

  GameObject* ratePanel = nullptr;
  GameObject& rateCard = dialog(canvas, "Rate", {700, 360}, &ratePanel);
  ql::ui::createText(rateCard, "RateTitle", "Enjoying Quillon?", 48, {0.5f, 1.0f}, {0, -60}, {640, 70},
                     ql::TextAnchor::MiddleCenter, kTitle);
  ql::ui::createText(rateCard, "RateText", "Rate us on the store.", 28, kCenter, {0, 10}, {640, 60});
  GameObject& rateNow =
      ql::ui::createButton(rateCard, kRateNowButton, "Rate now", {0.5f, 0.0f}, {-130, 70}, {220, 64}, kGreen);
  GameObject& rateLater =
      ql::ui::createButton(rateCard, kRateLaterButton, "Later", {0.5f, 0.0f}, {130, 70}, {220, 64}, kGrey);
  // Shares the overlay object with the PanelSwitch that dialog added. The rate buttons can
  // therefore send both their own operation and "Hide" to the same target.
  RateMe& rateMe = ratePanel->addComponent<RateMe>();
  rateMe.RatePanel = Ref<GameObject>(ratePanel);

  ql::DailyRewardConfig daily;
  // Has the calendar use the same key for coins that Progress uses for its total earnings, so both
  // work on one stored value.
  daily.coinsKey = Progress::kTotalEarning;
  GameObject& dailyPanel = ql::ui::createDailyCalendarPanel(canvas, "DailyRewardPanel", daily);

  // ---- exit dialog
  GameObject* exitPanel = nullptr;
  GameObject& exitCard = dialog(canvas, "ExitPanel", {640, 320}, &exitPanel);
  // Moves the card up from the centre to make room for the native panel below. Taking positions as
  // centres, the card's lower edge is at 80 - 160 = -80 and the native panel's upper edge at -190
  // + 55 = -135.
  exitCard.getComponent<ql::UiImage>()->rectTransform().setAnchor(kCenter, {0, 80}, {640, 320});
  // Built on the overlay, not on the card, so it appears and disappears with the whole exit dialog
  // without taking space from the card.
  buildNativePanel(*exitPanel, {"ExitNative",
                                "Panal",
                                NativeAdTest::NativeAdtype::Exit,
                                NativeAdTest::Adplacementtype::Exit,
                                kCenter,
                                {0, -190},
                                {700, 110},
                                true});
  ql::ui::createText(exitCard, "ExitText", "Do you really want to quit?", 34, kCenter, {0, 60}, {600, 60});
  GameObject& yes = ql::ui::createButton(exitCard, kExitYesButton, "Yes", {0.5f, 0.0f}, {-130, 70}, {220, 64}, kRed);
  GameObject& no = ql::ui::createButton(exitCard, kExitNoButton, "No", {0.5f, 0.0f}, {130, 70}, {220, 64}, kGreen);

  // ---- loading overlay, above everything
  GameObject& loading = ql::ui::createPanel(canvas, "loading", kBackdrop);
  ql::ui::createText(loading, "LoadingText", "Loading...", 48, kCenter, {0, 40}, {800, 70},
                     ql::TextAnchor::MiddleCenter, kTitle);
  ql::ui::createImage(loading, "LoadingBarBack", kCenter, {0, -40}, {640, 20}, Color(1, 1, 1, 0.2f));
  // Has the same place and size as the faint bar behind it, so the unfilled part shows the track.
  GameObject& bar = ql::ui::createImage(loading, "LoadingBar", kCenter, {0, -40}, {640, 20}, kGold);
  ql::UiImage& barImage = *bar.getComponent<ql::UiImage>();
  // Drawn as a horizontal fill, so that fillAmount sets how much of the bar shows.
  // LoadingOverlayBar changes only that value and relies on this type being set.
  barImage.type = ql::ImageType::Filled;
  barImage.fillMethod = ql::FillMethod::Horizontal;
  barImage.fillAmount = 0.0f;
  buildNativePanel(loading, {"LoadingNative",
                             "Loading",
                             NativeAdTest::NativeAdtype::Levelloading,
                             NativeAdTest::Adplacementtype::LoadingLeft,
                             kCenter,
                             {0, -190},
                             {700, 110},
                             true});
  LoadingOverlayBar& loadingBar = loading.addComponent<LoadingOverlayBar>();
  loadingBar.fill = Ref<ql::UiImage>(&barImage);
  // Ties the bar to the delay that MainScene defines, so changing kPlayDelay also changes how fast
  // the bar fills.
  loadingBar.seconds = MainScene::kPlayDelay;

  // ---- the options screen, over the whole menu; the menu's Escape waits while it is open
  addOptionsScreen(scene, canvas, optionsButton, nullptr, {&mainMenu});

  // ---- controller fields
  mainScene.loading = Ref<GameObject>(&loading);
  mainScene.PlayPanel = Ref<GameObject>(&playPanel);
  mainScene.ExitPanel = Ref<GameObject>(exitPanel);
  mainScene.MainMenuPanel = Ref<GameObject>(&mainPanel);
  mainScene.LevelSelection = Ref<GameObject>(&levelPanel);
  mainScene.PrivacySubPanel = Ref<GameObject>(privacyPanel);
  mainScene.ContinueBtn = Ref<GameObject>(&continueBtn);
  mainScene.Playbtn = Ref<GameObject>(&playbtn);
  mainScene.RateBtn = Ref<GameObject>(&rateBtn);
  mainScene.Morebtn = Ref<GameObject>(&moreBtn);
  mainScene.ExitBtn = Ref<GameObject>(&exitBtn);
  mainScene.PrivacyBtn = Ref<GameObject>(&privacyBtn);

  // The back key's dialog is the same exit dialog; the main panel's buttons are the ones it hides.
  mainMenu.dialogexit = Ref<GameObject>(exitPanel);
  mainMenu.play = Ref<GameObject>(&playbtn);
  mainMenu.ContinueBtn = Ref<GameObject>(&continueBtn);
  mainMenu.feedback = Ref<GameObject>(&rateBtn);
  mainMenu.exitbt = Ref<GameObject>(&exitBtn);
  mainMenu.playerobj1 = Ref<GameObject>(&moreBtn);

  // These are the overlays returned through panelOut, so WelcomeReward switches the dimmed
  // background together with the card.
  welcome.Welcome = Ref<GameObject>(welcomePanel);
  welcome.Rate = Ref<GameObject>(ratePanel);
  welcome.DailyRewardButton = Ref<GameObject>(&dailyButton);
  welcome.DailyRewardPanel = Ref<GameObject>(&dailyPanel);
  dailyScript.DailyReward = Ref<GameObject>(&dailyPanel);
  // The calendar closes as soon as the level selection, the exit dialog or the loading overlay is
  // active. The other panels are not in the list and leave it open.
  dailyPanel.addComponent<CloseWhenOthersOpen>().others = {Ref<GameObject>(&levelPanel), Ref<GameObject>(exitPanel),
                                                           Ref<GameObject>(&loading)};

  // ---- wiring
  wire(playbtn, mainSceneObject, "OnPlayButtonClicked");
  // A button may carry several calls. Here both go to MainScene's object, one for the action and
  // one for PlayBtnStat, and the exit and back buttons are set up in the same way.
  wire(playbtn, mainSceneObject, "PlayBtnStat");
  wire(continueBtn, mainSceneObject, "OnClickContinue");
  wire(rateBtn, mainSceneObject, "OnRateButtonClicked");
  wire(moreBtn, mainSceneObject, "OnMoreButtonClicked");
  wire(privacyBtn, mainSceneObject, "OnClickPrivacy");
  wire(cross, mainSceneObject, "OnClickCross");
  // Needs the panel, its card, the content text and both buttons, so it can only run after the
  // privacy sub-panel has been built.
  buildPrivacyScreen(scene, *privacyPanel, privacyCard, privacyContent, privacyBtn, cross);
  wire(exitBtn, mainSceneObject, "OnExit");
  wire(exitBtn, mainSceneObject, "Quitadd");
  wire(yes, mainSceneObject, "OnClickYes");
  wire(no, mainSceneObject, "OnClickNo");
  wire(no, mainSceneObject, "Noadd");
  // MainMenu holds the same exit dialog as its dialogexit, so it is told about the refusal too,
  // besides the two calls to MainScene's object.
  wire(no, mainMenuObject, "ButtonNo");
  wire(okButton, mainSceneObject, "OnOK");
  wire(playBack, mainSceneObject, "OnBackToSelection");
  wire(playBack, mainSceneObject, "PlayerBackBtn");
  wire(dailyButton, dailyScriptObject, "OnDailyRewardButtonClicked");
  wire(welcomeOk, welcomeObject, "GetReward", 100);
  // Goes to the panel, whose PanelSwitch does the hiding, while GetReward above goes to the
  // separate object that holds WelcomeReward.
  wire(welcomeOk, *welcomePanel, "Hide");
  wire(rateNow, *ratePanel, "RateNow");
  wire(rateNow, *ratePanel, "Hide");
  wire(rateLater, *ratePanel, "RateLater");
  // Closing is wired apart from the button's own operation. Without this call the dialog would
  // depend on RateLater to hide it.
  wire(rateLater, *ratePanel, "Hide");

  // ---- first state: only the main panel shows
  for (GameObject* hidden :
       {&levelPanel, &playPanel, privacyPanel, welcomePanel, ratePanel, &dailyPanel, exitPanel, &loading})
    hidden->setActive(false);
}

}  // namespace quillon
