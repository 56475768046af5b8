// UnityBanner: the Unity Ads banner adapter.
#include "ads/unity_banner.h"

ql::Instance<UnityBanner> UnityBanner::BannerAds_ins;
void UnityBanner::start() { BannerAds_ins = this; }
void UnityBanner::LoadBanner() {}
void UnityBanner::ShowUnityBanner() {}
void UnityBanner::HideBanner() {}
ql::Routine UnityBanner::ShowBannerWhenReady() { co_return; }
void UnityBanner::OnBannerShow() {}
void UnityBanner::OnBannerHide() {}
void UnityBanner::OnLoad() {}
void UnityBanner::OnLoadError(const std::string& /*message*/) {}
