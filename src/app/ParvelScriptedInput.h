#pragma once

#include <QString>
#include <QStringList>

namespace parvel {

// Input for automated runs of the whole program, in which no one is there to type or click: the steps of
// PARVEL_TEST_INPUT, separated by ";", run in order once start-up has finished:
//   key:SEQUENCE   a key press and release (QKeySequence's portable text, e.g. "Ctrl+B") delivered to the
//                  focused window through the same path as the windowing system's key events, so menu
//                  shortcuts answer it as they answer a keyboard;
//   press:TITLE    a click of the visible, enabled button of that title in any window;
//   wait:MS        a pause while the event loop runs on.
// A step that cannot be carried out is reported on stderr and skipped. Unset, nothing happens.
namespace ParvelScriptedInput {

void runFromEnvironment();
void run(const QStringList& steps);

} // namespace ParvelScriptedInput
} // namespace parvel
