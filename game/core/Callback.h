#pragma once
#include <functional>

// A parameterless callback; an empty one means "none".
using Callback = std::function<void()>;
