// Placeholder of FuLLInster_ImageSaver: the published instance.
#include "houseads/full_inster_image_saver.h"

ql::Instance<FuLLInster_ImageSaver> FuLLInster_ImageSaver::instance;
