#pragma once

// The token a desktop hands over with a key press so that the program the
// press starts may take the focus (XDG activation on Wayland, startup
// notification on X11). The keyboard backend sets it when it reports a new
// press; the next launch takes it and passes it to the program as
// XDG_ACTIVATION_TOKEN and DESKTOP_STARTUP_ID. A token is good for one
// launch. Internal to platform/. Any thread.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace desktop {

/// Replaces the token for the next launch; empty for none.
void SetActivationToken(std::string_view token);

/// The token for this launch, and none for the next; empty when there is none.
std::string TakeActivationToken();

/// The variables ("NAME", "value") that hand token to a program; none for an
/// empty token.
std::vector<std::pair<std::string, std::string>> ActivationVariables(const std::string& token);

}
