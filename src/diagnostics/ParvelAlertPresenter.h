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

    // The answer of a question that closed without one, because the application is quitting.
    static constexpr std::size_t noAnswer = static_cast<std::size_t>(-1);
};

// Shows alerts for the diagnostics; the application provides one on its windowing toolkit.
class ParvelAlertPresenter {
public:
    virtual ~ParvelAlertPresenter() = default;
    // Blocks until the user has chosen; answers the index of the chosen button, or ParvelAlert::noAnswer.
    virtual std::size_t runModal(const ParvelAlert& alert) = 0;
};

} // namespace parvel
