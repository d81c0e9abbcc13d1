// The module's callables, in registration order.
#pragma once

#include <span>

#include "python.hpp"

namespace vk::binding::py {

// The twenty module functions. The records live for the life of the process:
// function objects made from them keep pointing at them.
std::span<PyMethodDef> module_functions();

}  // namespace vk::binding::py
