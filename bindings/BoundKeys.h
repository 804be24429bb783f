#pragma once

// The names of the keys whose press starts a binding of the table: "F3",
// "Shift+F3", "Ctrl+F3" for each of F1 to F12 with a text in that group, and
// "Shift+Ctrl+F3" beside "Shift+F3", as Shift wins when both are down. The
// chord slots are not keys a desktop can run. What the keyboard is told of
// the table (set_bound_keys), so that a desktop that runs the keys itself
// binds exactly these.

#include "BindingTable.h"

#include <string>
#include <vector>

std::vector<std::string> BoundKeyNames(const BindingTable& table);
