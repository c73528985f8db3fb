// The text of the one-line refusal a reader throws, or "(accepted)" when it
// reads the input: the tables of refused inputs compare against it.
#pragma once
#include <functional>
#include <string>

#include "fthost/Model.h"

inline std::string refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const fth::UsageError& e) {
        return e.what();
    }
    return "(accepted)";
}
