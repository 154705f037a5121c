#include "diagnostics/ParvelDebugWindowController.h"

#include "diagnostics/ParvelBugReporter.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace parvel {

namespace {

ParvelDebugWindowController* processWindow = nullptr;

// The monospaced family of the main window's face, installed with the program; the system's fixed font
// only where it is missing (that font is not always one whose characters are all equally wide).
QFont windowFont() {
    const QString family = QStringLiteral("JetBrains Mono");
    QFont font = QFontDatabase::families().contains(family)
                     ? QFont(family)
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

void ParvelDebugWindowController::showDebugWindow() {
    if (!ParvelBetaLog::diagnosticsEnabled()) {
        return;
    }
    ParvelBetaLog& log = ParvelBetaLog::shared();
    if (!processWindow) {
        // Kept for the rest of the process, and never destroyed: the log refers to it until the end.
        processWindow = new ParvelDebugWindowController(log);
        processWindow->append("Parvel Debugging Window opened.\n");
        log.setDebugWindowSink(processWindow);
    }
    processWindow->showWindow();
    log.log("User Opened Debugging Window", "ParvelBetaLog.showDebugWindow");
}

ParvelDebugWindowController* ParvelDebugWindowController::existing() {
    return processWindow;
}

ParvelDebugWindowController::ParvelDebugWindowController(ParvelBetaLog& betaLog)
    : betaLog_(betaLog), window_(std::make_unique<QWidget>(nullptr, Qt::Window)),
      textView_(new QPlainTextEdit) {
    window_->setWindowTitle(QStringLiteral("Parvel betaLOG Debugging Window"));
    window_->resize(680, 420);
    window_->move(0, 0);
    buildInterface();
}

ParvelDebugWindowController::~ParvelDebugWindowController() {
    if (betaLog_.debugWindowSink() == this) {
        betaLog_.setDebugWindowSink(nullptr);
    }
    window_.reset();
}

QWidget* ParvelDebugWindowController::window() const {
    return window_.get();
}

QPlainTextEdit* ParvelDebugWindowController::textView() const {
    return textView_;
}

QPushButton* ParvelDebugWindowController::colorButton() const {
    return colorButton_;
}

QPushButton* ParvelDebugWindowController::emailButton() const {
    return emailButton_;
}

QPushButton* ParvelDebugWindowController::revealButton() const {
    return revealButton_;
}

QPushButton* ParvelDebugWindowController::copyButton() const {
    return copyButton_;
}

QPushButton* ParvelDebugWindowController::clearButton() const {
    return clearButton_;
}

void ParvelDebugWindowController::buildInterface() {
    textView_->setReadOnly(true);
    textView_->setFrameShape(QFrame::Box);
    textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    const QFont font = windowFont();
    textView_->setFont(font);
    textView_->document()->setDefaultFont(font);

    QScrollBar* bar = textView_->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, textView_,
                     [this, bar](int value) { followsEnd_ = value >= bar->maximum(); });
    // Once per turn of the event loop, however many lines arrived meanwhile.
    QObject::connect(bar, &QScrollBar::rangeChanged, textView_, [this, bar] {
        if (!followsEnd_ || scrollPending_) {
            return;
        }
        scrollPending_ = true;
        QMetaObject::invokeMethod(
            textView_,
            [this, bar] {
                scrollPending_ = false;
                if (followsEnd_) {
                    bar->setValue(bar->maximum());
                }
            },
            Qt::QueuedConnection);
    });

    const auto button = [this](const QString& title, void (ParvelDebugWindowController::*action)()) {
        auto* pushButton = new QPushButton(title);
        pushButton->setAutoDefault(false);
        QObject::connect(pushButton, &QPushButton::clicked, window_.get(),
                         [this, action] { (this->*action)(); });
        return pushButton;
    };
    colorButton_ = button(QStringLiteral("White Background"), &ParvelDebugWindowController::toggleColors);
    emailButton_ = button(QStringLiteral("Email Window Text"), &ParvelDebugWindowController::emailWindowText);
    revealButton_ = button(QStringLiteral("Reveal Log"), &ParvelDebugWindowController::revealLog);
    copyButton_ = button(QStringLiteral("Copy Text"), &ParvelDebugWindowController::copyText);
    clearButton_ = button(QStringLiteral("Clear Window"), &ParvelDebugWindowController::clearText);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (QPushButton* pushButton : {colorButton_, emailButton_, revealButton_, copyButton_, clearButton_}) {
        buttons->addWidget(pushButton);
    }
    buttons->addStretch(1);

    auto* content = new QVBoxLayout(window_.get());
    content->setContentsMargins(12, 12, 12, 12);
    content->setSpacing(10);
    content->addWidget(textView_, 1);
    content->addLayout(buttons);

    applyColors();
}

void ParvelDebugWindowController::append(const std::string& text) {
    // Inserted at the end, so a line costs the same however much text is already there.
    QTextCursor cursor(textView_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromStdString(text));
}

std::string ParvelDebugWindowController::currentText() const {
    return textView_->toPlainText().toStdString();
}

void ParvelDebugWindowController::showWindow() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ParvelDebugWindowController::applyColors() {
    const QColor background = isLightMode_ ? Qt::white : Qt::black;
    const QColor text = isLightMode_ ? Qt::black : Qt::white;
    QPalette palette = textView_->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, background);
        palette.setColor(group, QPalette::Text, text);
        // The insertion point is drawn in the text colour.
        palette.setColor(group, QPalette::WindowText, text);
    }
    textView_->setPalette(palette);
}

void ParvelDebugWindowController::toggleColors() {
    isLightMode_ = !isLightMode_;
    colorButton_->setText(isLightMode_ ? QStringLiteral("Black Background")
                                       : QStringLiteral("White Background"));
    applyColors();
}

void ParvelDebugWindowController::emailWindowText() {
    ParvelBugReporter::emailDebugWindowText(currentText());
}

void ParvelDebugWindowController::revealLog() {
    ParvelBugReporter::revealBetaLogFile();
}

void ParvelDebugWindowController::copyText() {
    ParvelBugReporter::putOnClipboard(currentText());
}

void ParvelDebugWindowController::clearText() {
    textView_->clear();
    followsEnd_ = true;
}

} // namespace parvel
