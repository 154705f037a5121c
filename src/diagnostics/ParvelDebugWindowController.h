#pragma once

#include "diagnostics/ParvelBetaLog.h"

#include <QPointer>
#include <QString>

#include <memory>

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace parvel {

// The debugging window: the log's lines as they arrive, and buttons to change the background, e-mail,
// copy or clear the text and reveal the log file. Closing it only hides it; lines keep arriving.
//
// Owns: its window; the text view and the buttons are the window's tree's.
// Thread: main thread only.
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

    [[nodiscard]] QWidget* window() const;
    [[nodiscard]] QPlainTextEdit* textView() const;
    [[nodiscard]] QPushButton* colorButton() const;
    [[nodiscard]] QPushButton* emailButton() const;
    [[nodiscard]] QPushButton* revealButton() const;
    [[nodiscard]] QPushButton* copyButton() const;
    [[nodiscard]] QPushButton* clearButton() const;

private:
    void buildInterface();

    ParvelBetaLog& betaLog_;
    // The window is this controller's; the text view and the buttons belong to the window's tree.
    std::unique_ptr<QWidget> window_;
    QPointer<QPlainTextEdit> textView_;
    QPointer<QPushButton> colorButton_;
    QPointer<QPushButton> emailButton_;
    QPointer<QPushButton> revealButton_;
    QPointer<QPushButton> copyButton_;
    QPointer<QPushButton> clearButton_;
    bool isLightMode_ = false;
    bool followsEnd_ = true;
    bool scrollPending_ = false;
};

} // namespace parvel
