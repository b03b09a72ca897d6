// The composition root's choice of adapter: the one place that knows every
// binding of the HID interface (USB through hidapi, the socket peer, the
// simulated installation).  Shared by kelvane-cli and kelvane-tool.
#pragma once

#include <memory>
#include <string>

#include "platform/adapter.h"

namespace kelvane {

// The factory of every program: builds the binding the choice names.
std::unique_ptr<platform::Adapter> MakeAdapter(const platform::AdapterChoice& choice, platform::EventLoop& loop,
                                               std::string* error);

}  // namespace kelvane
