#pragma once

// Files compiled into the practice forum as they stand: the stylesheet, the page scripts and the
// default banned-word list (the list is in CMakeLists.txt).

#include <string_view>

namespace practice_forum {

// The file's contents by its name (without folder); an unknown name is a mistake of ours: it aborts.
std::string_view Asset(std::string_view name);

} // namespace practice_forum
