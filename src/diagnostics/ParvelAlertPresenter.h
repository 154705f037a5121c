#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace parvel {

// A modal question: the message, the smaller text below it, and the buttons, the first being the default.
struct ParvelAlert {
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;
};

// Shows alerts for the diagnostics; the application provides one on its windowing toolkit.
class ParvelAlertPresenter {
public:
    virtual ~ParvelAlertPresenter() = default;
    // Blocks until the user has chosen; answers the index of the chosen button.
    virtual std::size_t runModal(const ParvelAlert& alert) = 0;
};

} // namespace parvel
