#include "props.h"
namespace gen {
std::vector<PropModel> makeProps() { return {}; }
}
