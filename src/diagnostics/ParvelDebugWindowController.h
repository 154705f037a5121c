#pragma once

#include "diagnostics/ParvelBetaLog.h"

#include <QString>

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace parvel {

// The debugging window: the log's lines as they arrive, and buttons to change the background, e-mail,
// copy or clear the text and reveal the log file. Closing it only hides it; lines keep arriving.
// Main thread only.
class ParvelDebugWindowController final : public ParvelDebugWindowSink {
public:
    // The menu's "Debugging Window" (Ctrl+B): with diagnostics on, creates the process's window on first
    // use, shows it in front and logs "User Opened Debugging Window".
    static void showDebugWindow();
    // The process's window once showDebugWindow() has made it, else nullptr. Never destroyed.
    static ParvelDebugWindowController* existing();

    // A window that is not the log's sink; the process's one is made by showDebugWindow().
    explicit ParvelDebugWindowController(ParvelBetaLog& betaLog);
    ~ParvelDebugWindowController() override;
    ParvelDebugWindowController(const ParvelDebugWindowController&) = delete;
    ParvelDebugWindowController& operator=(const ParvelDebugWindowController&) = delete;

    // Appends at the end of the text; the view follows the end unless the user has scrolled up.
    void append(const std::string& text) override;
    std::string currentText() const;
    // Shows the window, in front and active.
    void showWindow();

    bool isLightMode() const { return isLightMode_; }
    void applyColors();

    // The buttons' actions.
    void toggleColors();
    void emailWindowText();
    void revealLog();
    void copyText();
    void clearText();

    QWidget* window() const { return window_; }
    QPlainTextEdit* textView() const { return textView_; }
    QPushButton* colorButton() const { return colorButton_; }
    QPushButton* emailButton() const { return emailButton_; }
    QPushButton* revealButton() const { return revealButton_; }
    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* clearButton() const { return clearButton_; }

private:
    void buildInterface();

    ParvelBetaLog& betaLog_;
    QWidget* window_;
    QPlainTextEdit* textView_;
    QPushButton* colorButton_ = nullptr;
    QPushButton* emailButton_ = nullptr;
    QPushButton* revealButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    bool isLightMode_ = false;
    bool followsEnd_ = true;
    bool scrollPending_ = false;
};

} // namespace parvel
