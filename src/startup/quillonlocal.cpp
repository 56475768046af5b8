// Quillonlocal: the static state of the start-up controller and its reset.
#include "startup/quillonlocal.h"

XML Quillonlocal::xmltype = XML::Local;
ql::Instance<Quillonlocal> Quillonlocal::Quillonlocal_ins;

namespace {
const ql::StaticReset kReset([] { Quillonlocal::xmltype = XML::Local; });
}  // namespace

// The switch has no default branch, so a compiler can warn when a new stage is added without a
// name here.
const char* xmlStageName(XML stage) {
  switch (stage) {
    case XML::Local: return "local";
    case XML::Global: return "global";
    case XML::AGlobal: return "account";
  }
  // Reached only by a value cast from a number outside 0 to 2.
  return "unknown";
}
