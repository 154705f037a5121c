#include "ui/MainViewController.h"

#include "diagnostics/ParvelBetaLog.h"
#include "playback/PlaybackTimeText.h"
#include "ui/BlackLEDActivityView.h"
#include "ui/DropTargetPanel.h"
#include "ui/LoadedBlueRectangleView.h"
#include "ui/MIDILogoView.h"
#include "ui/MIDITrackBarsView.h"
#include "ui/MainViewEmptyFace.h"
#include "ui/ParvelRootView.h"
#include "ui/RetroButton.h"
#include "ui/RetroLabel.h"
#include "ui/RetroPanelView.h"
#include "ui/RetroTheme.h"
#include "ui/RetroTimelineView.h"
#include "ui/SevenSegmentCounterView.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace parvel {

namespace {

ParvelBetaLog& betaLog() {
    return ParvelBetaLog::shared();
}

QString faceText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A rectangle with fractional edges on whole pixels: each edge rounds on its own, so neighbours that
// share an edge keep sharing it.
QRect pixelRect(double x, double y, double width, double height) {
    const int left = static_cast<int>(std::lround(x));
    const int top = static_cast<int>(std::lround(y));
    const int right = static_cast<int>(std::lround(x + width));
    const int bottom = static_cast<int>(std::lround(y + height));
    return {left, top, right - left, bottom - top};
}

int naturalHeight(const QWidget& label) {
    return QFontMetrics(label.font()).height();
}

} // namespace

MainViewController::MainViewController(std::shared_ptr<MIDIFilePlayerFactory> factory)
    : MainViewController(std::move(factory), Options{}) {}

MainViewController::MainViewController(std::shared_ptr<MIDIFilePlayerFactory> factory, Options options)
    : options_(std::move(options)), player_(std::move(factory)) {}

MainViewController::~MainViewController() {
    transportCoordinator_.reset();
    if (rootView_ && !rootView_->parent()) {
        delete rootView_.data();
    }
}

QWidget* MainViewController::view() {
    if (!rootView_) {
        loadView();
        viewDidLoad();
    }
    return rootView_.data();
}

// The views, for the window's tests.
RetroPanelView* MainViewController::mainPanel() const {
    return mainPanel_;
}

RetroLabel* MainViewController::titleLabel() const {
    return titleLabel_;
}

DropTargetPanel* MainViewController::dropPanel() const {
    return dropPanel_;
}

RetroLabel* MainViewController::fileLabel() const {
    return fileLabel_;
}

RetroLabel* MainViewController::statusLabel() const {
    return statusLabel_;
}

RetroLabel* MainViewController::tempoLabel() const {
    return tempoLabel_;
}

RetroLabel* MainViewController::keyLabel() const {
    return keyLabel_;
}

RetroLabel* MainViewController::tracksLabel() const {
    return tracksLabel_;
}

RetroLabel* MainViewController::lengthLabel() const {
    return lengthLabel_;
}

RetroLabel* MainViewController::progressLabel() const {
    return progressLabel_;
}

RetroLabel* MainViewController::gmModuleLabel() const {
    return gmModuleLabel_;
}

SevenSegmentCounterView* MainViewController::counterView() const {
    return counterView_;
}

MIDILogoView* MainViewController::logoView() const {
    return logoView_;
}

LoadedBlueRectangleView* MainViewController::moduleZone() const {
    return moduleZone_;
}

QWidget* MainViewController::ledZone() const {
    return ledZone_;
}

BlackLEDActivityView* MainViewController::activityView() const {
    return activityView_;
}

RetroTimelineView* MainViewController::timeline() const {
    return timeline_;
}

MIDITrackBarsView* MainViewController::trackBarsView() const {
    return trackBarsView_;
}

QWidget* MainViewController::transportRow() const {
    return transportRow_;
}

RetroButton* MainViewController::clearButton() const {
    return clearButton_;
}

RetroButton* MainViewController::rtzButton() const {
    return rtzButton_;
}

RetroButton* MainViewController::playPauseButton() const {
    return playPauseButton_;
}

RetroButton* MainViewController::stopButton() const {
    return stopButton_;
}

RetroButton* MainViewController::loudnessButton() const {
    return loudnessButton_;
}

std::string MainViewController::format(double seconds) {
    return playbackTimeText(seconds);
}

void MainViewController::loadView() {
    betaLog().function("MainViewController.loadView", "Creating Parvel root view");
    rootView_ = new ParvelRootView;
    rootView_->setGeometry(0, 0, ParvelRootView::side, ParvelRootView::side);
}

void MainViewController::viewDidLoad() {
    betaLog().function("MainViewController.viewDidLoad", "Main controller view loaded");
    buildInterface();
    transportCoordinator_ = std::make_unique<ParvelTransportCoordinator>(player_, playbackState_, *this);
    transportCoordinator_->wirePlayer();
    transportCoordinator_->setLoudVariantMaker(
        [this](SharedBytes original, ParvelTransportCoordinator::LoudVariantReady ready) {
            makeLoudVariant(std::move(original), std::move(ready));
        },
        options_.synchronousLoudnessLimit);
    wireObservers();
}

void MainViewController::buildInterface() {
    betaLog().procedure("MainViewController.buildInterface",
                        "Building controls, labels, drop target, and transport");

    mainPanel_ = new RetroPanelView(rootView_.data());

    titleLabel_ = new RetroLabel(QStringLiteral("PARVEL"), RetroTheme::title(), Qt::AlignCenter, mainPanel_);
    counterView_ = new SevenSegmentCounterView(mainPanel_);
    dropPanel_ = new DropTargetPanel(mainPanel_);

    fileLabel_ = new RetroLabel(faceText(MainViewEmptyFace::fileText), RetroTheme::songName(),
                                Qt::AlignCenter, dropPanel_);
    fileLabel_->setElideMode(Qt::ElideMiddle);
    RetroTheme::applyBlueShadow(*fileLabel_, QPointF(1, 1));

    moduleZone_ = new LoadedBlueRectangleView(mainPanel_);
    gmModuleLabel_ =
        new RetroLabel(QStringLiteral("GM Module"), RetroTheme::module(), Qt::AlignCenter, moduleZone_);
    RetroTheme::applyBlueShadow(*gmModuleLabel_, QPointF(1, 1));
    logoView_ = new MIDILogoView(moduleZone_);
    RetroTheme::applyBlueShadow(*logoView_, QPointF(1, 1));
    logoView_->hide();
    gmModuleLabel_->hide();

    const auto displayLabel = [this](std::string_view text) {
        return new RetroLabel(faceText(text), RetroTheme::display(), Qt::AlignCenter, mainPanel_);
    };
    tempoLabel_ = displayLabel(MainViewEmptyFace::tempo);
    keyLabel_ = displayLabel(MainViewEmptyFace::key);
    tracksLabel_ = displayLabel(MainViewEmptyFace::tracks);
    lengthLabel_ = displayLabel(MainViewEmptyFace::length);
    progressLabel_ = displayLabel(MainViewEmptyFace::progress);

    timeline_ = new RetroTimelineView(mainPanel_);
    ledZone_ = new QWidget(mainPanel_);
    activityView_ = new BlackLEDActivityView(ledZone_);
    statusLabel_ = new RetroLabel(faceText(MainViewEmptyFace::statusText), RetroTheme::small(),
                                  Qt::AlignCenter, ledZone_);
    trackBarsView_ = new MIDITrackBarsView(mainPanel_);

    transportRow_ = new QWidget(mainPanel_);
    const auto button = [this](const char* title, void (MainViewController::*action)()) {
        auto* made = new RetroButton(QString::fromUtf8(title), transportRow_);
        // Tab reaches the buttons after the timeline; the space bar stays the window's Play/Pause (its
        // menu shortcut comes before a focused button), Return clicks the focused one.
        connect(made, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
        return made;
    };
    clearButton_ = button("Clear", &MainViewController::clearLoadedMIDI);
    rtzButton_ = button("RTZ", &MainViewController::rtz);
    playPauseButton_ = button("Play", &MainViewController::playPause);
    stopButton_ = button("Stop", &MainViewController::stop);
    loudnessButton_ = button("Loudness", &MainViewController::toggleLoudness);

    describeForAssistiveTechnology();

    connect(dropPanel_, &DropTargetPanel::fileDropped, this, [this](const QUrl& file) {
        betaLog().userAction("Drop panel requested load for " + file.fileName().toStdString(),
                             "MainViewController.dropPanel.onFile");
        load(std::filesystem::path(file.toLocalFile().toStdString()));
    });
    connect(timeline_, &RetroTimelineView::seekRequested, this, [this](double seconds) {
        betaLog().userAction("Timeline requested seek to " + format(seconds),
                             "MainViewController.timeline.onSeek");
        seek(seconds);
    });

    layoutInterface();
}

// The face's fixed layout, in the coordinates of each view's parent. Labels take their natural height
// from the font; a label centred between limits spans those limits and centres its text, which draws
// the same as a label of its text's width centred there.
void MainViewController::layoutInterface() {
    constexpr double margin = 12;
    const double side = ParvelRootView::side;
    mainPanel_->setGeometry(pixelRect(margin, margin, side - 2 * margin, side - 2 * margin));
    const double panelWidth = side - 2 * margin;
    const double panelHeight = panelWidth;
    const double inner = panelWidth - 2 * margin; // 432

    const double titleTop = 8;
    const double titleHeight = naturalHeight(*titleLabel_);
    titleLabel_->setGeometry(pixelRect(margin, titleTop, inner, titleHeight));

    const double dropTop = titleTop + titleHeight + 8;
    constexpr double dropHeight = 72;
    dropPanel_->setGeometry(pixelRect(margin, dropTop, inner, dropHeight));
    const double fileHeight = naturalHeight(*fileLabel_);
    fileLabel_->setGeometry(
        pixelRect(margin, dropHeight / 2 - 2 - fileHeight / 2, inner - 2 * margin, fileHeight));

    const double rowTop = dropTop + dropHeight + 8;
    const double rowHeight = naturalHeight(*tempoLabel_);
    const double tempoX = margin;
    const double tempoWidth = panelWidth * 0.2;
    const double keyX = tempoX + tempoWidth + 4;
    const double keyWidth = panelWidth * 0.2;
    const double tracksX = keyX + keyWidth + 4;
    const double tracksWidth = panelWidth * 0.17;
    const double lengthX = tracksX + tracksWidth + 4;
    tempoLabel_->setGeometry(pixelRect(tempoX, rowTop, tempoWidth, rowHeight));
    keyLabel_->setGeometry(pixelRect(keyX, rowTop, keyWidth, rowHeight));
    tracksLabel_->setGeometry(pixelRect(tracksX, rowTop, tracksWidth, rowHeight));
    lengthLabel_->setGeometry(pixelRect(lengthX, rowTop, panelWidth - margin - lengthX, rowHeight));

    constexpr double moduleWidth = 100;
    constexpr double moduleHeight = 68;
    constexpr double counterWidth = 230;
    constexpr double counterHeight = 56;
    const double counterTop = rowTop + rowHeight + 10;
    const double counterX = margin + moduleWidth + 8;
    const double counterCentreY = counterTop + counterHeight / 2;
    counterView_->setGeometry(pixelRect(counterX, counterTop, counterWidth, counterHeight));

    moduleZone_->setGeometry(pixelRect(margin, counterCentreY - moduleHeight / 2, moduleWidth, moduleHeight));
    const double gmTop = 6;
    const double gmHeight = naturalHeight(*gmModuleLabel_);
    gmModuleLabel_->setGeometry(pixelRect(0, gmTop, moduleWidth, gmHeight));
    constexpr double logoHeight = 36;
    const double logoWidth = std::min<double>(logoView_->sizeHint().width(), moduleWidth * 0.94);
    logoView_->setGeometry(pixelRect((moduleWidth - logoWidth) / 2, gmTop + gmHeight, logoWidth, logoHeight));

    constexpr double ledHeight = 36;
    const double ledX = counterX + counterWidth + 8;
    const double ledWidth = panelWidth - margin - ledX;
    ledZone_->setGeometry(pixelRect(ledX, counterCentreY - ledHeight / 2, ledWidth, ledHeight));
    const double activityWidth = ledWidth * 0.94;
    constexpr double activityTop = 1;
    constexpr double activityHeight = 18;
    activityView_->setGeometry(
        pixelRect((ledWidth - activityWidth) / 2, activityTop, activityWidth, activityHeight));
    statusLabel_->setGeometry(
        pixelRect(0, activityTop + activityHeight + 2, ledWidth, naturalHeight(*statusLabel_)));

    const double progressTop = counterTop + counterHeight + 6;
    const double progressHeight = naturalHeight(*progressLabel_);
    progressLabel_->setGeometry(pixelRect(margin, progressTop, inner, progressHeight));

    constexpr double timelineInset = 16;
    const double timelineTop = progressTop + progressHeight + 6;
    constexpr double timelineHeight = 40;
    timeline_->setGeometry(
        pixelRect(timelineInset, timelineTop, panelWidth - 2 * timelineInset, timelineHeight));

    constexpr double buttonHeight = 40;
    constexpr double spacing = 4;
    const std::pair<RetroButton*, double> buttons[] = {{clearButton_, 68},
                                                       {rtzButton_, 60},
                                                       {playPauseButton_, 92},
                                                       {stopButton_, 68},
                                                       {loudnessButton_, 100}};
    double rowWidth = -spacing;
    for (const auto& [unused, width] : buttons) {
        rowWidth += width + spacing;
    }
    const double transportTop = timelineTop + timelineHeight + 10;
    transportRow_->setGeometry(pixelRect((panelWidth - rowWidth) / 2, transportTop, rowWidth, buttonHeight));
    double x = 0;
    for (const auto& [made, width] : buttons) {
        made->setGeometry(pixelRect(x, 0, width, buttonHeight));
        x += width + spacing;
    }

    const double barsTop = transportTop + buttonHeight + 12;
    trackBarsView_->setGeometry(
        pixelRect(timelineInset, barsTop, panelWidth - 2 * timelineInset, panelHeight - margin - barsTop));
}

// Names for a screen reader of the views that draw what they show; the labels, the counter and the
// timeline say what they show themselves, and the fields say what they are.
void MainViewController::describeForAssistiveTechnology() {
    dropPanel_->setAccessibleName(QStringLiteral("MIDI Drop Panel"));
    moduleZone_->setAccessibleName(QStringLiteral("Loaded Indicator"));
    logoView_->setAccessibleName(QStringLiteral("MIDI Logo"));
    activityView_->setAccessibleName(QStringLiteral("Activity Lights"));
    trackBarsView_->setAccessibleName(QStringLiteral("Track Bars"));
    const std::pair<RetroLabel*, const char*> fields[] = {
        {fileLabel_, "File"},     {statusLabel_, "Status"}, {tempoLabel_, "Tempo"},      {keyLabel_, "Key"},
        {tracksLabel_, "Tracks"}, {lengthLabel_, "Length"}, {progressLabel_, "Progress"}};
    for (const auto& [label, what] : fields) {
        label->setAccessibleDescription(QString::fromUtf8(what));
    }
}

void MainViewController::wireObservers() {
    // Connected after the coordinator, so the media controls hear of each change after the face shows
    // it. A song that plays to its end returns to zero on its own, which is a jump too.
    connect(&player_, &MIDIPlayerController::stateChange, this, [this](PlaybackMode mode) {
        emit modeChanged();
        if (mode == PlaybackMode::idle) {
            emit seeked(player_.position());
        }
    });
}

} // namespace parvel
