// Placeholder of PopupView: the published instance.
#include "houseads/popup_view.h"

ql::Instance<PopupView> PopupView::PopupView_ins;
