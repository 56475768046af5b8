// Internals of the static file server: mapping a requested path to a file under the root.
#pragma once

#include <string>

#include "platform/web_server.h"

namespace ql::static_server {

struct Resolved {
  int status = 200;  // 200, or 403 (leaves the root), 404 (no such file), 400 (malformed)
  std::string file;  // the file to send when status is 200
};

// requestPath is the decoded path of the request ("/docs/a.xml"); root must be canonical.
Resolved resolve(const std::string& root, const std::string& requestPath);

}  // namespace ql::static_server
