// The main window through the real player controller and coordinators, with a hand-driven fake player:
// what each label shows, what is logged, and where every view sits.
#include "ui/MainViewController.h"

#include "midi/MIDILoudnessProcessor.h"
#include "midi2/MIDI2ClipBuilder.h"
#include "playback/FakeMIDIFilePlayer.h"
#include "playback/PlaybackTestSupport.h"
#include "support/TestSong.h"
#include "ui/BlackLEDActivityView.h"
#include "ui/DropTargetPanel.h"
#include "ui/LoadedBlueRectangleView.h"
#include "ui/MIDILogoView.h"
#include "ui/MIDITrackBarsView.h"
#include "ui/RetroButton.h"
#include "ui/RetroLabel.h"
#include "ui/RetroPanelView.h"
#include "ui/RetroTheme.h"
#include "ui/RetroTimelineView.h"
#include "ui/SevenSegmentCounterView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace parvel {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::FakeMIDIFilePlayerFactory;
using ::testing::IsEmpty;
using ::testing::Not;

// Two tracks, 120 BPM, D minor, a drum note and a piano note.
Bytes songWithTempoAndKey() {
    testing::TestSong song;
    song.track().tempo(0, 500000).event(0, {0xFF, 0x59, 0x02, 0xFF, 0x01}).endAt(480);
    song.track().note(0, 9, 36, 40, 480).note(0, 0, 60, 64, 480).endAt(960);
    return song.bytes();
}

Bytes songWithoutMeta() {
    testing::TestSong song(480, 0);
    song.track().note(0, 0, 60, 64, 480).note(0, 1, 62, 64, 480).note(0, 2, 64, 64, 480).endAt(960);
    return song.bytes();
}

class MainViewControllerTest : public ::testing::Test {
public:
    MainViewControllerTest() {
        MainViewController::Options options;
        options.beep = [this] { journal.push_back("beep"); };
        options.loadPool = &pool;
        options.chooseFile = [this](QWidget*) { return chosenFile; };
        controller = std::make_unique<MainViewController>(factory, std::move(options));
    }

    ~MainViewControllerTest() override {
        controller.reset();
        pool.waitForDone();
    }

    std::filesystem::path write(const std::string& name, const Bytes& data) {
        const QString path = folder.filePath(QString::fromStdString(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()));
        return path.toStdString();
    }

    // Lets every load in flight finish and reach the UI thread.
    void finishLoads() {
        QElapsedTimer timer;
        timer.start();
        do {
            pool.waitForDone();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        } while (controller->statusLabel()->text() == "Loading" && timer.elapsed() < 5000);
        QCoreApplication::processEvents();
    }

    void loadAndFinish(const std::filesystem::path& url) {
        controller->load(url);
        finishLoads();
    }

    std::vector<std::string> take() {
        QCoreApplication::sendPostedEvents();
        return std::exchange(journal, {});
    }
    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        for (const std::string& entry : take()) {
            if (entry.starts_with("log ")) {
                lines.push_back(entry.substr(4));
            }
        }
        return lines;
    }

    struct Face {
        std::string file, status, tempo, key, tracks, length, progress, counter;
        friend bool operator==(const Face&, const Face&) = default;
        friend std::ostream& operator<<(std::ostream& out, const Face& face) {
            return out << "{" << face.file << " / " << face.status << " / " << face.tempo << " / " << face.key
                       << " / " << face.tracks << " / " << face.length << " / " << face.progress << " / "
                       << face.counter << "}";
        }
    };
    Face face() const {
        const auto text = [](const RetroLabel* label) { return label->text().toStdString(); };
        return {text(controller->fileLabel()),     text(controller->statusLabel()),
                text(controller->tempoLabel()),    text(controller->keyLabel()),
                text(controller->tracksLabel()),   text(controller->lengthLabel()),
                text(controller->progressLabel()), controller->counterView()->text().toStdString()};
    }
    std::string playTitle() const { return controller->playPauseButton()->text().toStdString(); }
    std::string loudnessTitle() const { return controller->loudnessButton()->text().toStdString(); }

    static constexpr const char* emptyTempo = "---.--- BPS";

    QTemporaryDir folder;
    QThreadPool pool;
    std::vector<std::string> journal;
    testing::LogCapture log{journal};
    std::shared_ptr<FakeMIDIFilePlayerFactory> factory = std::make_shared<FakeMIDIFilePlayerFactory>(journal);
    std::optional<std::filesystem::path> chosenFile;
    std::unique_ptr<MainViewController> controller;
};

TEST_F(MainViewControllerTest, BuildsTheEmptyFaceOnFirstUseAndIgnoresActionsBeforeThat) {
    controller->playPause();
    controller->stop();
    controller->rtz();
    controller->toggleLoudness();
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_THAT(take(), IsEmpty());

    QWidget* view = controller->view();
    EXPECT_EQ(view->size(), QSize(480, 480));
    EXPECT_EQ(controller->view(), view);
    EXPECT_THAT(logLines(), ElementsAre("Creating Parvel root view | MainViewController.loadView",
                                        "Main controller view loaded | MainViewController.viewDidLoad",
                                        "Building controls, labels, drop target, and transport | "
                                        "MainViewController.buildInterface",
                                        "Connecting MIDI player callbacks to the interface | "
                                        "ParvelTransportCoordinator.wirePlayer"));
    EXPECT_EQ(controller->titleLabel()->text(), "PARVEL");
    EXPECT_EQ(face(), (Face{"DROP MIDI FILE", "READY", emptyTempo, "KEY --", "0 Tracks", "LENGTH 00:00:00.00",
                            "PROGRESS 00:00:00.00", "00:00:00.00"}));
    EXPECT_EQ(controller->gmModuleLabel()->text(), "GM Module");
    EXPECT_FALSE(controller->logoView()->isVisibleTo(view));
    EXPECT_FALSE(controller->gmModuleLabel()->isVisibleTo(view));
    EXPECT_FALSE(controller->dropPanel()->isLoaded());
    EXPECT_FALSE(controller->moduleZone()->isLoaded());
    std::vector<std::string> titles;
    for (RetroButton* button :
         {controller->clearButton(), controller->rtzButton(), controller->playPauseButton(),
          controller->stopButton(), controller->loudnessButton()}) {
        titles.push_back(button->text().toStdString());
        EXPECT_TRUE(button->isEnabled());
    }
    EXPECT_THAT(titles, ElementsAre("Clear", "RTZ", "Play", "Stop", "Loudness"));
}

TEST_F(MainViewControllerTest, ALoadedSongFillsEveryField) {
    factory->nextDuration = 12.5;
    const auto url = write("song.mid", songWithTempoAndKey());
    controller->view();
    take();
    controller->load(url);
    EXPECT_EQ(controller->statusLabel()->text(), "Loading");
    EXPECT_TRUE(controller->activityView()->isAnimating());
    finishLoads();

    EXPECT_EQ(face(), (Face{"song.mid", "Loaded", "120.000 BPS", "KEY D minor", "2 Tracks",
                            "LENGTH 00:00:12.50", "PROGRESS 00:00:00.00", "00:00:00.00"}));
    EXPECT_TRUE(controller->logoView()->isVisibleTo(controller->view()));
    EXPECT_TRUE(controller->gmModuleLabel()->isVisibleTo(controller->view()));
    EXPECT_TRUE(controller->dropPanel()->isLoaded());
    EXPECT_TRUE(controller->moduleZone()->isLoaded());
    EXPECT_FALSE(controller->activityView()->isAnimating());
    EXPECT_EQ(controller->trackBarsView()->trackCount(), 2);
    // The conductor track plays nothing and has no lane.
    EXPECT_EQ(controller->trackBarsView()->lanes().size(), 1u);
    EXPECT_EQ(controller->timeline()->duration(), 12.5);
    const auto lines = logLines();
    EXPECT_EQ(lines.front(), "Loading MIDI file song.mid | MainViewController.load(url:)");
    EXPECT_EQ(lines.back(),
              "Loaded song.mid; tracks 2; duration 00:00:12.50 | MainViewController.load(url:)");
}

TEST_F(MainViewControllerTest, AFileWithoutTempoOrKeyAndAClipShowTheirOwnTexts) {
    loadAndFinish(write("plain.mid", songWithoutMeta()));
    EXPECT_EQ(face(), (Face{"plain.mid", "Loaded", emptyTempo, "KEY --", "3 Tracks", "LENGTH 00:00:10.00",
                            "PROGRESS 00:00:00.00", "00:00:00.00"}));
    EXPECT_EQ(controller->trackBarsView()->lanes().size(), 3u);
    take();

    loadAndFinish(write("clip.midi2", MIDI2ClipBuilder::build(songWithTempoAndKey())));
    EXPECT_EQ(face().file, "clip.midi2");
    EXPECT_EQ(face().status, "Loaded MIDI 2.0");
    EXPECT_EQ(controller->statusLabel()->QLabel::text().toStdString(), "Loaded MIDI 2.0");
    const auto lines = logLines();
    EXPECT_THAT(lines,
                Contains("Routed clip.midi2 through MIDI 2.0 clip importer | MainViewController.load(url:)"));
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& line) { return line.starts_with("MIDI 2.0 import summary: "); }),
        1);
}

TEST_F(MainViewControllerTest, AFailedLoadShowsTheErrorEmptiesThePlayerAndBeeps) {
    struct Case {
        const char* name;
        std::function<std::filesystem::path(MainViewControllerTest&)> file;
        std::string fileText;
        std::string statusText;
        std::optional<MIDIFilePlayerError> playerError; // what the player factory answers with
    };
    const auto fine = [](auto& test) { return test.write("fine.mid", songWithTempoAndKey()); };
    Bytes format2 = songWithTempoAndKey();
    format2[9] = 2;
    const std::vector<Case> cases = {
        {"unreadable",
         [](auto& test) { return std::filesystem::path(test.folder.filePath("missing.mid").toStdString()); },
         "Could not read the selected file.",
         "Unreadable File",
         {}},
        {"malformed",
         [](auto& test) {
             return test.write("bad.mid", Bytes{'n', 'o', 'p', 'e'});
         },
         "The file is not valid MIDI data.",
         "Invalid MIDI File",
         {}},
        {"format 2",
         [format2](auto& test) { return test.write("f2.mid", format2); },
         "MIDI format 2 is not supported.",
         "Unsupported Format",
         {}},
        {"bad clip",
         [](auto& test) {
             return test.write("bad.midi2", Bytes{'S', 'M', 'F', '2', 'C', 'L', 'I', 'P', 1});
         },
         "The MIDI 2.0 clip is not playable.",
         "Invalid MIDI 2.0",
         {}},
        {"player refuses", fine, "Could not prepare MIDI playback.", "Playback Error",
         MIDIFilePlayerError{"no player", MIDIFilePlayerError::Kind::songUnplayable}},
        // Not the file's fault, and the window says so.
        {"no SoundFont", fine, "No General MIDI SoundFont", "No SoundFont",
         MIDIFilePlayerError{"no SoundFont at /x.sf2", MIDIFilePlayerError::Kind::soundFontMissing}},
    };
    const auto good = write("good.mid", songWithTempoAndKey());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadAndFinish(good);
        controller->toggleLoudness();
        ASSERT_TRUE(controller->player().hasLoadedSong());
        if (c.playerError) {
            factory->nextError = *c.playerError;
        }
        const auto url = c.file(*this);
        take();
        loadAndFinish(url);

        EXPECT_EQ(face(), (Face{c.fileText, c.statusText, emptyTempo, "KEY --", "0 Tracks",
                                "LENGTH 00:00:00.00", "PROGRESS 00:00:00.00", "00:00:00.00"}));
        // Shown whole, not shortened, in the face's own fields.
        EXPECT_EQ(controller->fileLabel()->QLabel::text().toStdString(), c.fileText);
        EXPECT_EQ(controller->statusLabel()->QLabel::text().toStdString(), c.statusText);
        EXPECT_FALSE(controller->player().hasLoadedSong());
        EXPECT_FALSE(controller->playbackState().originalMIDIData());
        EXPECT_FALSE(controller->dropPanel()->isLoaded());
        EXPECT_FALSE(controller->logoView()->isVisibleTo(controller->view()));
        EXPECT_EQ(loudnessTitle(), "Loudness");
        EXPECT_EQ(playTitle(), "Play");
        const auto entries = take();
        EXPECT_EQ(std::count(entries.begin(), entries.end(), "beep"), 1);
        EXPECT_THAT(entries, Contains(::testing::StartsWith("log Error: ")));
    }

    // Play after a failure: nothing is loaded.
    controller->playPause();
    EXPECT_THAT(logLines(), Contains(::testing::StartsWith("No MIDI data is loaded for ")));
}

TEST_F(MainViewControllerTest, ClearDuringALoadKeepsTheClearedFaceAndLogsNothingOfTheLoad) {
    const auto url = write("late.mid", songWithTempoAndKey());
    controller->view();
    controller->load(url);
    controller->clearLoadedMIDI();
    pool.waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_EQ(face().file, "DROP MIDI FILE");
    EXPECT_EQ(face().status, "READY");
    EXPECT_FALSE(controller->player().hasLoadedSong());
    const auto lines = logLines();
    EXPECT_THAT(
        lines,
        Contains("User Action: Clicked Clear loaded MIDI button | MainViewController.clearLoadedMIDI"));
    EXPECT_THAT(lines, Not(Contains(::testing::HasSubstr("Loaded late.mid"))));
}

TEST_F(MainViewControllerTest, TwoLoadsInARowApplyOnlyTheSecond) {
    const auto first = write("first.mid", songWithTempoAndKey());
    const auto second = write("second.mid", songWithoutMeta());
    controller->view();
    take();
    controller->load(first);
    controller->load(second);
    finishLoads();

    EXPECT_EQ(face().file, "second.mid");
    EXPECT_EQ(face().tracks, "3 Tracks");
    const auto entries = take();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& entry) { return entry.starts_with("factory.makePlayer"); }),
              1);
    EXPECT_THAT(entries, Not(Contains(::testing::HasSubstr("first.mid;"))));
    EXPECT_THAT(
        entries,
        Contains("log Loaded second.mid; tracks 3; duration 00:00:10.00 | MainViewController.load(url:)"));
}

TEST_F(MainViewControllerTest, PlayPauseAndLoudnessTitlesAndEnabledStates) {
    loadAndFinish(write("song.mid", songWithTempoAndKey()));
    controller->playPause();
    EXPECT_EQ(playTitle(), "Pause");
    EXPECT_FALSE(controller->loudnessButton()->isEnabled());
    EXPECT_TRUE(controller->activityView()->isAnimating());
    controller->playPause();
    EXPECT_EQ(playTitle(), "Resume");
    EXPECT_TRUE(controller->loudnessButton()->isEnabled());
    EXPECT_FALSE(controller->activityView()->isAnimating());
    controller->toggleLoudness();
    EXPECT_EQ(loudnessTitle(), "Loudness On");
    EXPECT_EQ(face().status, "Loudness On");
    controller->toggleLoudness();
    EXPECT_EQ(loudnessTitle(), "Loudness");
    EXPECT_EQ(face().status, "Loaded");
    controller->stop();
    EXPECT_EQ(playTitle(), "Play");
    EXPECT_TRUE(controller->loudnessButton()->isEnabled());
}

TEST_F(MainViewControllerTest, LoudnessTurnedOnWhilePausedReloadsTheLoudVariantOnceAtThePausedPosition) {
    loadAndFinish(write("song.mid", songWithTempoAndKey()));
    controller->playPause();
    factory->current->position = 4;
    controller->playPause();
    controller->toggleLoudness();
    take();

    controller->playPause();
    const auto entries = take();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& entry) { return entry.starts_with("factory.makePlayer"); }),
              1);
    EXPECT_THAT(entries, Contains("player.setCurrentPosition(4)"));
    EXPECT_THAT(entries, Contains("log Reloaded playback data at 00:00:04.00 | "
                                  "ParvelTransportCoordinator.prepareSelectedPlaybackData"));
    EXPECT_EQ(factory->received.back(), *controller->playbackState().loudMIDIData());
    EXPECT_EQ(controller->player().mode(), PlaybackMode::playing);
    EXPECT_EQ(face().status, "Loudness On");

    // Pausing and playing again keeps what is loaded.
    controller->playPause();
    controller->playPause();
    const auto again = take();
    EXPECT_THAT(again, Not(Contains(::testing::StartsWith("factory.makePlayer"))));
    EXPECT_THAT(again, Contains("log Playback data already matches Loudness setting | "
                                "ParvelTransportCoordinator.prepareSelectedPlaybackData"));
}

// A lost sound output shows in the status field; once it is back, a status that still says so shows what
// it said without the loss: what the load, the song and the switch say, whatever the mode.
TEST_F(MainViewControllerTest, OnceTheSoundOutputIsBackTheStatusSaysWhatTheSongAndTheSwitchSay) {
    const auto plain = write("plain.mid", songWithTempoAndKey());
    const auto clip = write("clip.midi2", MIDI2ClipBuilder::build(songWithTempoAndKey()));
    const auto bad = write("bad.mid", Bytes{'n', 'o', 'p', 'e'});
    struct Case {
        const char* name;
        std::function<void(MainViewControllerTest&)> before; // before the loss
        std::function<void(MainViewControllerTest&)> during; // while it is lost
        std::string status;                                  // once it is back
    };
    const auto loaded = [plain](MainViewControllerTest& test) { test.loadAndFinish(plain); };
    const auto play = [](MainViewControllerTest& test) { test.controller->playPause(); };
    const auto nothing = [](MainViewControllerTest&) {};
    const std::vector<Case> cases = {
        {"nothing loaded", [](MainViewControllerTest& test) { test.controller->clearLoadedMIDI(); }, nothing,
         "READY"},
        {"failed load", [bad](MainViewControllerTest& test) { test.loadAndFinish(bad); }, nothing,
         "Invalid MIDI File"},
        {"playing", loaded, play, "Loaded"},
        {"paused",
         [plain](MainViewControllerTest& test) {
             test.loadAndFinish(plain);
             test.controller->playPause();
         },
         play, "Loaded"},
        {"stopped", loaded, [](MainViewControllerTest& test) { test.controller->stop(); }, "Loaded"},
        {"clip", [clip](MainViewControllerTest& test) { test.loadAndFinish(clip); }, play, "Loaded MIDI 2.0"},
        {"loudness on",
         [plain](MainViewControllerTest& test) {
             test.loadAndFinish(plain);
             test.controller->toggleLoudness();
         },
         play, "Loudness On"},
        {"a load running", nothing, [plain](MainViewControllerTest& test) { test.controller->load(plain); },
         "Loading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadAndFinish(plain);
        c.before(*this);
        controller->showSoundOutput(true);
        EXPECT_EQ(face().status, "No Sound Output");
        c.during(*this);
        controller->showSoundOutput(false);
        EXPECT_EQ(face().status, c.status);
        finishLoads();
        controller->stop();
    }

    // What the window has said since the loss stays.
    loadAndFinish(plain);
    controller->showSoundOutput(true);
    controller->toggleLoudness();
    factory->nextError = MIDIFilePlayerError{"no player", MIDIFilePlayerError::Kind::songUnplayable};
    controller->playPause();
    ASSERT_EQ(face().status, "Playback Error");
    controller->showSoundOutput(false);
    EXPECT_EQ(face().status, "Playback Error");
}

void sendMouse(QWidget& widget, QEvent::Type type, double x, Qt::MouseButtons buttons) {
    const QPointF local(x, widget.height() / 2.0);
    QMouseEvent event(type, local, widget.mapToGlobal(local),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

TEST_F(MainViewControllerTest, AClickAndADragOnTheTimelineSeek) {
    factory->nextDuration = 10;
    loadAndFinish(write("song.mid", songWithTempoAndKey()));
    RetroTimelineView& timeline = *controller->timeline();
    ASSERT_EQ(timeline.width(), 424);
    take();

    // The track runs from x 12 to 412: 40 pixels a second.
    sendMouse(timeline, QEvent::MouseButtonPress, 112, Qt::LeftButton);
    EXPECT_EQ(factory->current->position, 2.5);
    sendMouse(timeline, QEvent::MouseMove, 312, Qt::LeftButton);
    EXPECT_EQ(factory->current->position, 7.5);
    sendMouse(timeline, QEvent::MouseButtonRelease, 312, Qt::NoButton);
    const auto lines = logLines();
    EXPECT_THAT(
        lines,
        Contains("User Action: Timeline requested seek to 00:00:02.50 | MainViewController.timeline.onSeek"));
    EXPECT_THAT(
        lines,
        Contains("User Action: Timeline requested seek to 00:00:07.50 | MainViewController.timeline.onSeek"));
    EXPECT_EQ(controller->counterView()->text(), "00:00:07.50");
    EXPECT_EQ(face().progress, "PROGRESS 00:00:07.50");
}

// The keyboard alone: the window's first focus is the timeline, Tab then walks the transport row left to
// right and comes back, Return clicks the focused button and the arrows seek on the timeline.
TEST_F(MainViewControllerTest, TabWalksTheTimelineAndTheButtonsAndTheirKeysAct) {
    factory->nextDuration = 40;
    loadAndFinish(write("song.mid", songWithTempoAndKey()));
    QWidget* window = controller->view();
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_EQ(QApplication::focusWidget(), controller->timeline());
    take();

    const auto key = [](Qt::Key pressed, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, pressed, modifiers);
        QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
    };
    const auto focusName = [] {
        QWidget* focus = QApplication::focusWidget();
        const auto* button = qobject_cast<QAbstractButton*>(focus);
        return button ? button->text().toStdString() : focus ? focus->accessibleName().toStdString() : "none";
    };
    std::vector<std::string> walk;
    for (int i = 0; i < 6; ++i) {
        key(Qt::Key_Tab);
        walk.push_back(focusName());
    }
    EXPECT_THAT(walk, ElementsAre("Clear", "RTZ", "Play", "Stop", "Loudness", "Timeline"));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), "Loudness");

    key(Qt::Key_Tab);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(factory->current->position, 10);
    key(Qt::Key_End);
    EXPECT_EQ(factory->current->position, 40);
    key(Qt::Key_Home);
    EXPECT_EQ(factory->current->position, 0);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    key(Qt::Key_Return);
    EXPECT_EQ(playTitle(), "Pause");
    key(Qt::Key_Return);
    EXPECT_EQ(playTitle(), "Resume");
    EXPECT_THAT(
        logLines(),
        Contains(
            "User Action: Clicked Play/Pause button or menu item | ParvelTransportCoordinator.playPause"));
    window->hide();
}

bool drop(QWidget& target, const QString& file) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(200, 36), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    QDropEvent event(QPointF(200, 36), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &event);
    return event.isAccepted();
}

TEST_F(MainViewControllerTest, ADropOfASupportedFileLoadsItAndOfAnUnsupportedOneIsRefused) {
    const auto song = write("dropped.MID", songWithTempoAndKey());
    const auto text = write("notes.txt", songWithTempoAndKey());
    controller->view();
    take();

    EXPECT_FALSE(drop(*controller->dropPanel(), QString::fromStdString(text.string())));
    finishLoads();
    EXPECT_EQ(face().file, "DROP MIDI FILE");
    EXPECT_THAT(take(), Not(Contains(::testing::HasSubstr("MainViewController.load(url:)"))));

    EXPECT_TRUE(drop(*controller->dropPanel(), QString::fromStdString(song.string())));
    finishLoads();
    EXPECT_EQ(face().file, "dropped.MID");
    const auto lines = logLines();
    EXPECT_THAT(lines, Contains("User Action: Drop panel requested load for dropped.MID | "
                                "MainViewController.dropPanel.onFile"));
    EXPECT_THAT(lines, Contains("Loading MIDI file dropped.MID | MainViewController.load(url:)"));
}

TEST_F(MainViewControllerTest, OpenFileLoadsTheChosenFileOrLogsTheCancel) {
    controller->view();
    take();
    controller->openFile();
    EXPECT_THAT(logLines(),
                ElementsAre("User Action: Clicked Open MIDI File menu item | MainViewController.openFile",
                            "Open MIDI File panel cancelled | MainViewController.openFile"));
    chosenFile = write("chosen.mid", songWithTempoAndKey());
    controller->openFile();
    finishLoads();
    EXPECT_EQ(face().file, "chosen.mid");
    EXPECT_THAT(logLines(), Contains("Open panel selected chosen.mid | MainViewController.openFile"));

    // Chosen by name, a clip is a clip whatever it is called.
    chosenFile = write("downloaded clip", MIDI2ClipBuilder::build(songWithTempoAndKey()));
    controller->openFile();
    finishLoads();
    EXPECT_EQ(face().file, "downloaded clip");
    EXPECT_EQ(face().status, "Loaded MIDI 2.0");
}

TEST_F(MainViewControllerTest, ObserversHearOfModeSongAndSeek) {
    std::vector<std::string> heard;
    QObject listener;
    QObject::connect(controller.get(), &MainViewController::modeChanged, &listener,
                     [&] { heard.push_back("mode"); });
    QObject::connect(controller.get(), &MainViewController::songChanged, &listener,
                     [&] { heard.push_back("song " + controller->loadedFileName()); });
    QObject::connect(controller.get(), &MainViewController::seeked, &listener,
                     [&](double position) { heard.push_back("seeked " + testing::num(position)); });
    loadAndFinish(write("song.mid", songWithTempoAndKey()));
    controller->playPause();
    controller->seek(3);
    controller->rtz();
    controller->clearLoadedMIDI();
    EXPECT_THAT(heard, Contains("song song.mid"));
    EXPECT_THAT(heard, Contains("mode"));
    EXPECT_THAT(heard, Contains("seeked 3"));
    EXPECT_THAT(heard, Contains("seeked 0"));
    EXPECT_EQ(heard.back(), "song ");
}

// Another listener of the player takes nothing from the face or the media controls, and the media controls
// hear of a change after the face shows it, a return to zero after the mode.
TEST_F(MainViewControllerTest, EveryListenerOfThePlayerHearsEachModeAfterTheFaceShowsIt) {
    loadAndFinish(write("song.mid", songWithTempoAndKey()));
    std::vector<std::string> heard;
    QObject listener;
    QObject::connect(
        &controller->player(), &MIDIPlayerController::stateChange, &listener,
        [&](PlaybackMode mode) { heard.push_back("player " + std::string(playbackModeName(mode))); });
    QObject::connect(controller.get(), &MainViewController::modeChanged, &listener,
                     [&] { heard.push_back("mode, button " + playTitle()); });
    QObject::connect(controller.get(), &MainViewController::seeked, &listener,
                     [&](double position) { heard.push_back("seeked " + testing::num(position)); });

    controller->playPause();
    EXPECT_THAT(heard, ElementsAre("mode, button Pause", "player playing"));
    heard.clear();
    controller->stop();
    EXPECT_THAT(heard, ElementsAre("mode, button Play", "seeked 0", "player idle", "seeked 0"));
}

// The slow part of making a player runs on a worker: for the loaded song with its load, and for its loud
// variant as soon as the switch is turned on. What the worker made goes with the result to the factory.
TEST(MainViewControllerPreparationTest, TheLoadedSongAndItsLoudVariantArePreparedOffTheUIThread) {
    struct Made final : PreparedMIDIFile {
        explicit Made(ByteView of) : data(of.begin(), of.end()) {}
        Bytes data;
    };
    std::vector<std::string> journal;
    std::mutex mutex;
    std::vector<Bytes> prepared;
    std::vector<bool> onUIThread;
    QThreadPool pool;
    MainViewController::Options options;
    options.beep = [] {};
    options.loadPool = &pool;
    options.synchronousLoudnessLimit = 0;
    options.preparePlayback = [&](ByteView data) -> std::shared_ptr<const PreparedMIDIFile> {
        const std::lock_guard lock(mutex);
        prepared.emplace_back(data.begin(), data.end());
        onUIThread.push_back(QThread::currentThread() == qApp->thread());
        return std::make_shared<const Made>(data);
    };
    auto factory = std::make_shared<FakeMIDIFilePlayerFactory>(journal);
    MainViewController controller(factory, std::move(options));
    QTemporaryDir folder;
    const Bytes song = songWithTempoAndKey();
    const Bytes loud = MIDILoudnessProcessor::boostedDrumsAndBass(song);
    const QString path = folder.filePath("song.mid");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(song.data()), qint64(song.size()));
    file.close();
    // The data each player was made with, as the worker saw it; empty for a player made without.
    const auto preparedFor = [&] {
        std::vector<Bytes> seen;
        for (const auto& given : factory->preparedReceived) {
            const auto* made = dynamic_cast<const Made*>(given.get());
            seen.push_back(made ? made->data : Bytes{});
        }
        return seen;
    };

    controller.load(path.toStdString());
    pool.waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(controller.statusLabel()->text(), "Loaded");
    EXPECT_EQ(preparedFor(), (std::vector<Bytes>{song}));
    controller.toggleLoudness();
    pool.waitForDone();
    for (int turn = 0; turn < 100 && !controller.playbackState().hasPreparedLoudVariant(); ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    controller.playPause();
    ASSERT_EQ(controller.player().mode(), PlaybackMode::playing);
    EXPECT_EQ(factory->received.back(), loud);
    EXPECT_EQ(preparedFor(), (std::vector<Bytes>{song, loud}));
    controller.stop();
    controller.toggleLoudness(); // off again: nothing more to prepare
    pool.waitForDone();
    controller.playPause();
    EXPECT_EQ(factory->received.back(), song);
    EXPECT_EQ(preparedFor(), (std::vector<Bytes>{song, loud, song}));
    controller.stop();

    const std::lock_guard lock(mutex);
    EXPECT_EQ(prepared, (std::vector<Bytes>{song, loud}));
    EXPECT_EQ(onUIThread, (std::vector<bool>{false, false}));
}

// With every song too large to make its loud variant on the spot, a play that comes before the worker is
// done returns at once, runs the lights and says "Preparing", and plays, when the variant arrives, what the
// worker made; a clear while it waits leaves the window cleared, and a second press cancels the wait.
TEST(MainViewControllerLoudWorkerTest, APlayBeforeTheLoudVariantIsReadyWaitsForTheWorkerWithoutBlocking) {
    std::vector<std::string> journal;
    testing::LogCapture log{journal};
    QThreadPool pool;
    auto factory = std::make_shared<FakeMIDIFilePlayerFactory>(journal);
    MainViewController::Options options;
    options.beep = [] {};
    options.loadPool = &pool;
    options.synchronousLoudnessLimit = 0;
    MainViewController controller(factory, std::move(options));
    controller.view();
    QTemporaryDir folder;
    const Bytes song = songWithTempoAndKey();
    const QString path = folder.filePath("song.mid");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(song.data()), qint64(song.size()));
    file.close();
    const auto settle = [&](const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        do {
            pool.waitForDone();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        } while (!done() && timer.elapsed() < 5000);
    };
    const auto loadSong = [&] {
        controller.load(path.toStdString());
        settle([&] { return controller.statusLabel()->text() == "Loaded"; });
        ASSERT_EQ(controller.statusLabel()->text(), "Loaded");
    };
    const std::string userAction =
        "log User Action: Clicked Play/Pause button or menu item | ParvelTransportCoordinator.playPause";
    const std::string waitLine =
        "log Waiting for loudness-processed MIDI data before playback | ParvelTransportCoordinator.playPause";

    loadSong();
    controller.playPause();
    factory->current->position = 4;
    controller.playPause();
    controller.toggleLoudness();
    journal.clear();
    controller.playPause();
    EXPECT_THAT(journal, ElementsAre(userAction, waitLine));
    EXPECT_EQ(controller.player().mode(), PlaybackMode::paused);
    EXPECT_EQ(controller.statusLabel()->text(), "Preparing");
    EXPECT_TRUE(controller.activityView()->isAnimating());

    settle([&] { return controller.player().mode() == PlaybackMode::playing; });
    EXPECT_EQ(controller.player().mode(), PlaybackMode::playing);
    const Bytes loud = MIDILoudnessProcessor::boostedDrumsAndBass(song);
    ASSERT_TRUE(controller.playbackState().loudMIDIData());
    EXPECT_EQ(*controller.playbackState().loudMIDIData(), loud);
    EXPECT_EQ(factory->received.back(), loud);
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [](const std::string& entry) { return entry.starts_with("factory.makePlayer"); }),
              1);
    EXPECT_THAT(journal, Contains("player.setCurrentPosition(4)"));
    EXPECT_THAT(journal, Contains("log Reloaded playback data at 00:00:04.00 | "
                                  "ParvelTransportCoordinator.prepareSelectedPlaybackData"));
    EXPECT_EQ(controller.statusLabel()->text(), "Loudness On");

    controller.stop();
    loadSong();
    controller.toggleLoudness();
    controller.playPause();
    controller.clearLoadedMIDI();
    journal.clear();
    settle([] { return false; });
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_EQ(controller.player().mode(), PlaybackMode::idle);
    EXPECT_FALSE(controller.playbackState().loudMIDIData());
    EXPECT_FALSE(controller.playbackState().hasPreparedLoudVariant());
    EXPECT_EQ(controller.statusLabel()->text(), "READY");
    EXPECT_FALSE(controller.activityView()->isAnimating());

    loadSong();
    controller.toggleLoudness();
    controller.playPause();
    journal.clear();
    controller.playPause();
    EXPECT_THAT(journal, ElementsAre(userAction, "log Cancelled waiting for loudness-processed MIDI data | "
                                                 "ParvelTransportCoordinator.playPause"));
    EXPECT_EQ(controller.statusLabel()->text(), "Loudness On");
    EXPECT_FALSE(controller.activityView()->isAnimating());
    settle([&] { return controller.playbackState().hasPreparedLoudVariant(); });
    EXPECT_TRUE(controller.playbackState().hasPreparedLoudVariant());
    EXPECT_EQ(controller.player().mode(), PlaybackMode::idle);
    controller.playPause();
    EXPECT_EQ(controller.player().mode(), PlaybackMode::playing);
    EXPECT_EQ(controller.statusLabel()->text(), "Loudness On");
}

// One owner at a time: the controller deletes a face no window has taken; a window that shows the face
// owns it, whichever of the two goes first.
TEST(MainViewOwnershipTest, TheFaceBelongsToTheWindowThatShowsItElseToItsController) {
    std::vector<std::string> journal;
    const auto factory = std::make_shared<testing::FakeMIDIFilePlayerFactory>(journal);

    QPointer<QWidget> alone;
    {
        MainViewController controller(factory);
        alone = controller.view();
    }
    EXPECT_TRUE(alone.isNull());

    QPointer<QWidget> shown;
    {
        QMainWindow window;
        {
            MainViewController controller(factory);
            window.setCentralWidget(controller.view());
            shown = controller.view();
        }
        EXPECT_FALSE(shown.isNull());
        EXPECT_EQ(window.centralWidget(), shown.data());
    }
    EXPECT_TRUE(shown.isNull());

    MainViewController outlived(factory);
    {
        QMainWindow window;
        window.setCentralWidget(outlived.view());
        shown = outlived.view();
    }
    EXPECT_TRUE(shown.isNull());
    // The controller keeps no view the window's tree has deleted.
    const QObject* const views[] = {
        outlived.mainPanel(),       outlived.titleLabel(),    outlived.dropPanel(),
        outlived.fileLabel(),       outlived.statusLabel(),   outlived.tempoLabel(),
        outlived.keyLabel(),        outlived.tracksLabel(),   outlived.lengthLabel(),
        outlived.progressLabel(),   outlived.gmModuleLabel(), outlived.counterView(),
        outlived.logoView(),        outlived.moduleZone(),    outlived.ledZone(),
        outlived.activityView(),    outlived.timeline(),      outlived.trackBarsView(),
        outlived.transportRow(),    outlived.clearButton(),   outlived.rtzButton(),
        outlived.playPauseButton(), outlived.stopButton(),    outlived.loudnessButton()};
    for (const QObject* view : views) {
        EXPECT_EQ(view, nullptr);
    }
}

// The pool belongs to whoever gave it; once it is gone, loads run on the global pool.
TEST(MainViewOwnershipTest, ALoadAfterItsPoolIsGoneRunsOnTheGlobalPool) {
    std::vector<std::string> journal;
    const testing::LogCapture log{journal};
    const auto factory = std::make_shared<testing::FakeMIDIFilePlayerFactory>(journal);
    auto pool = std::make_unique<QThreadPool>();
    MainViewController::Options options;
    options.loadPool = pool.get();
    MainViewController controller(factory, std::move(options));
    controller.view();
    pool.reset();

    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("song.mid"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const Bytes song = songWithoutMeta();
    file.write(reinterpret_cast<const char*>(song.data()), static_cast<qint64>(song.size()));
    file.close();

    controller.load(path.toStdString());
    QElapsedTimer timer;
    timer.start();
    while (controller.statusLabel()->text() == "Loading" && timer.elapsed() < 5000) {
        QThreadPool::globalInstance()->waitForDone(10);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(controller.statusLabel()->text(), "Loaded");
}

// Where every view lands, in the main panel's coordinates.
TEST(MainViewGeometryTest, EveryViewLandsWhereTheLayoutSays) {
    std::vector<std::string> journal;
    MainViewController controller(std::make_shared<testing::FakeMIDIFilePlayerFactory>(journal));
    QWidget* root = controller.view();
    const QWidget* panel = controller.mainPanel();
    ASSERT_EQ(panel->geometry(), QRect(12, 12, 456, 456));

    const auto height = [](const QFont& font) { return double(QFontMetrics(font).height()); };
    const double title = height(RetroTheme::title());
    const double display = height(RetroTheme::display());
    const double dropTop = 8 + title + 8;
    const double rowTop = dropTop + 72 + 8;
    const double counterTop = rowTop + display + 10;
    const double progressTop = counterTop + 56 + 6;
    const double timelineTop = progressTop + display + 6;
    const double transportTop = timelineTop + 40 + 10;
    const double barsTop = transportTop + 40 + 12;

    struct Expected {
        const char* name;
        const QWidget* view;
        double x, y, width, height;
    };
    const std::vector<Expected> table = {
        {"title", controller.titleLabel(), 12, 8, 432, title},
        {"drop panel", controller.dropPanel(), 12, dropTop, 432, 72},
        {"tempo", controller.tempoLabel(), 12, rowTop, 91.2, display},
        {"key", controller.keyLabel(), 107.2, rowTop, 91.2, display},
        {"tracks", controller.tracksLabel(), 202.4, rowTop, 77.52, display},
        {"length", controller.lengthLabel(), 283.92, rowTop, 444 - 283.92, display},
        {"module zone", controller.moduleZone(), 12, counterTop - 6, 100, 68},
        {"counter", controller.counterView(), 120, counterTop, 230, 56},
        {"LED zone", controller.ledZone(), 358, counterTop + 10, 86, 36},
        {"activity", controller.activityView(), 358 + (86 - 80.84) / 2, counterTop + 11, 80.84, 18},
        {"progress", controller.progressLabel(), 12, progressTop, 432, display},
        {"timeline", controller.timeline(), 16, timelineTop, 424, 40},
        {"transport row", controller.transportRow(), 26, transportTop, 404, 40},
        {"Clear", controller.clearButton(), 26, transportTop, 68, 40},
        {"RTZ", controller.rtzButton(), 98, transportTop, 60, 40},
        {"Play/Pause", controller.playPauseButton(), 162, transportTop, 92, 40},
        {"Stop", controller.stopButton(), 258, transportTop, 68, 40},
        {"Loudness", controller.loudnessButton(), 330, transportTop, 100, 40},
        {"track bars", controller.trackBarsView(), 16, barsTop, 424, 444 - barsTop},
    };
    for (const Expected& row : table) {
        SCOPED_TRACE(row.name);
        const QRect frame(row.view->mapTo(panel, QPoint(0, 0)), row.view->size());
        EXPECT_LE(std::abs(frame.left() - row.x), 0.5);
        EXPECT_LE(std::abs(frame.top() - row.y), 0.5);
        EXPECT_LE(std::abs(frame.left() + frame.width() - (row.x + row.width)), 0.5);
        EXPECT_LE(std::abs(frame.top() + frame.height() - (row.y + row.height)), 0.5);
    }

    // The centred labels inside their zones.
    const QRect file(controller.fileLabel()->mapTo(controller.dropPanel(), QPoint(0, 0)),
                     controller.fileLabel()->size());
    EXPECT_LE(std::abs(file.center().y() + 0.5 - 34), 0.5);
    EXPECT_GE(file.left(), 12);
    EXPECT_LE(file.right() + 1, 420);
    EXPECT_EQ(controller.gmModuleLabel()->geometry().top(), 6);
    EXPECT_EQ(controller.logoView()->geometry().top(), controller.gmModuleLabel()->geometry().bottom() + 1);
    EXPECT_EQ(controller.logoView()->height(), 36);
    EXPECT_LE(controller.logoView()->width(), 94);
    EXPECT_EQ(controller.statusLabel()->geometry().top(), 21);
    EXPECT_EQ(controller.fileLabel()->elideMode(), Qt::ElideMiddle);

    // The Play/Pause button keeps its width whatever its title.
    controller.setPlayPauseTitle("Resume");
    EXPECT_EQ(controller.playPauseButton()->width(), 92);
    EXPECT_EQ(root->size(), QSize(480, 480));
}

} // namespace
} // namespace parvel
