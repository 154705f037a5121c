#pragma once

#include <QObject>

class QEvent;
class QWidget;

namespace parvel {

// PARVEL_FIRST_FRAME_REPORT set: one stderr line with the time from the start of the program to the
// end of the window's first paint; "quit" also ends the program then (the start-up benchmark).
//
// Sends: nothing; writes its line once, after the first paint of the view it watches.
// Owns: nothing; it is a child of that view.
// Thread: main thread only.
class FirstFrameReporter final : public QObject {
    Q_OBJECT

public:
    explicit FirstFrameReporter(QWidget& view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool seen_ = false;
};

} // namespace parvel
