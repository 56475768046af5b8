// WatchVideoCaller: rewarded-video button.
#include "ads/watch_video_caller.h"

void WatchVideoCaller::awake() {}
void WatchVideoCaller::onDestroy() {}
void WatchVideoCaller::showvideo() {}
void WatchVideoCaller::increasetext(ql::Object*, const AdEventArgs&) {}
