#include "LogCapture.h"
#include "PixelProbe.h"

#include "ui/DropTargetPanel.h"
#include "ui/RetroTheme.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace parvel {
namespace {

const QSize panelSize(432, 72);

QUrl file(const char* name) {
    return QUrl::fromLocalFile(QStringLiteral("/music/") + QString::fromUtf8(name));
}

std::unique_ptr<QMimeData> urls(const QList<QUrl>& list) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(list);
    return data;
}

// What the panel answers the drag source: whether a drop is taken and, apart from that, with which
// action (the platform passes both on).
struct DropAnswer {
    bool accepted;
    Qt::DropAction action;
};

// A drag coming over the panel: the platform sends an enter and at once a move, and answers the source
// with what the move was answered (X11 sources decide by that alone).
DropAnswer enter(QWidget& panel, const QMimeData& data) {
    QDragEnterEvent entered(QPoint(200, 36), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
    QApplication::sendEvent(&panel, &entered);
    QDragMoveEvent moved(QPoint(201, 36), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
    moved.setDropAction(entered.dropAction());
    moved.setAccepted(entered.isAccepted() && entered.dropAction() != Qt::IgnoreAction);
    QApplication::sendEvent(&panel, &moved);
    return {moved.isAccepted(), moved.isAccepted() ? moved.dropAction() : Qt::IgnoreAction};
}

DropAnswer drop(QWidget& panel, const QMimeData& data) {
    QDropEvent event(QPointF(200, 36), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&panel, &event);
    return {event.isAccepted(), event.dropAction()};
}

void leave(QWidget& panel) {
    QDragLeaveEvent event;
    QApplication::sendEvent(&panel, &event);
}

void expectTaken(const DropAnswer& answer) {
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.action, Qt::CopyAction);
}

TEST(DropTargetPanelTest, AcceptsTheFirstFileWhenTheLoaderOpensItsExtension) {
    struct Case {
        QList<QUrl> dropped;
        QUrl accepted; // empty: refused
    };
    const QUrl web(QStringLiteral("https://example.org/song.mid"));
    const Case cases[] = {
        {{file("song.mid")}, file("song.mid")},
        {{file("SONG.MID")}, file("SONG.MID")},
        {{file("song.midi")}, file("song.midi")},
        {{file("clip.midi2")}, file("clip.midi2")},
        {{file("clip.SMF2")}, file("clip.SMF2")},
        {{file("take.clip")}, file("take.clip")},
        {{file("first.mid"), file("second.txt")}, file("first.mid")},
        {{file("first.txt"), file("second.mid")}, {}},
        {{file("notes.txt")}, {}},
        {{file("README")}, {}},
        {{file("song.mid.zip")}, {}},
        {{file(".mid")}, {}},
        {{web}, {}},
        {{web, file("second.mid")}, file("second.mid")},
        {{}, {}},
    };
    for (const Case& c : cases) {
        const auto data = urls(c.dropped);
        EXPECT_EQ(DropTargetPanel::acceptedFile(*data), c.accepted)
            << (c.dropped.isEmpty() ? std::string("nothing") : c.dropped.front().toString().toStdString());
    }
    QMimeData text;
    text.setText(QStringLiteral("/music/song.mid"));
    EXPECT_TRUE(DropTargetPanel::acceptedFile(text).isEmpty());
}

TEST(DropTargetPanelTest, AcceptedDropHandsOnTheFileAndLogsAfterItsReceivers) {
    test::LogCapture log;
    DropTargetPanel panel;
    panel.resize(panelSize);
    std::vector<QUrl> handed;
    QObject::connect(&panel, &DropTargetPanel::fileDropped, &panel, [&handed](const QUrl& url) {
        handed.push_back(url);
        ParvelBetaLog::shared().userAction("Drop panel requested load for " + url.fileName().toStdString(),
                                           "MainViewController.dropPanel.onFile");
    });
    const auto data = urls({file("Song One.MID"), file("two.mid")});
    expectTaken(enter(panel, *data));
    EXPECT_TRUE(panel.isHovering());
    expectTaken(drop(panel, *data));
    EXPECT_FALSE(panel.isHovering());
    EXPECT_EQ(handed, (std::vector<QUrl>{file("Song One.MID")}));
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{
            "User Action: Drop panel requested load for Song One.MID | MainViewController.dropPanel.onFile",
            "User Action: Dragged file over MIDI drop panel | DropTargetPanel.draggingEntered",
            "User Action: Dropped MIDI-compatible file Song One.MID | DropTargetPanel.performDragOperation",
        }));
}

TEST(DropTargetPanelTest, AcceptedDropSucceedsWithoutAReceiver) {
    DropTargetPanel panel;
    const auto data = urls({file("song.mid")});
    expectTaken(enter(panel, *data));
    expectTaken(drop(panel, *data));
}

// Refused while it is dragged, so that the source's QDrag::exec returns no action; such a drag is never
// dropped, and released over the panel it ends in a leave with the pointer still there.
TEST(DropTargetPanelTest, UnsupportedDragIsRefusedLoggedWhenReleasedOverThePanelAndChangesNothing) {
    QWidget window;
    window.resize(500, 200);
    auto* panel = new DropTargetPanel(&window);
    panel->setGeometry(10, 20, panelSize.width(), panelSize.height());
    panel->setLoaded(true);
    window.show();
    QApplication::processEvents();
    int handed = 0;
    QObject::connect(panel, &DropTargetPanel::fileDropped, panel, [&handed](const QUrl&) { ++handed; });
    const auto data = urls({file("cover.png"), file("song.mid")});
    const QPoint over = panel->mapToGlobal(QPoint(200, 36));

    for (const bool releasedOverThePanel : {true, false}) {
        SCOPED_TRACE(releasedOverThePanel ? "released over the panel" : "moved away");
        test::LogCapture log;
        QCursor::setPos(over);
        const DropAnswer answer = enter(*panel, *data);
        EXPECT_FALSE(answer.accepted);
        EXPECT_EQ(answer.action, Qt::IgnoreAction);
        EXPECT_TRUE(panel->isHovering());
        if (!releasedOverThePanel) {
            QCursor::setPos(panel->mapToGlobal(QPoint(200, 100)));
        }
        leave(*panel);
        EXPECT_EQ(handed, 0);
        EXPECT_TRUE(panel->isLoaded());
        EXPECT_FALSE(panel->isHovering());
        std::vector<std::string> expected = {
            "User Action: Dragged file over MIDI drop panel | DropTargetPanel.draggingEntered"};
        if (releasedOverThePanel) {
            expected.emplace_back("User Action: Dropped unsupported file on MIDI drop panel | "
                                  "DropTargetPanel.performDragOperation");
        }
        EXPECT_EQ(log.lines(), expected);
    }

    // A source that drops all the same is refused with no action, and the drop is logged once.
    {
        test::LogCapture log;
        enter(*panel, *data);
        const DropAnswer answer = drop(*panel, *data);
        EXPECT_FALSE(answer.accepted);
        EXPECT_EQ(answer.action, Qt::IgnoreAction);
        leave(*panel);
        EXPECT_EQ(handed, 0);
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{
                      "User Action: Dragged file over MIDI drop panel | DropTargetPanel.draggingEntered",
                      "User Action: Dropped unsupported file on MIDI drop panel | "
                      "DropTargetPanel.performDragOperation"}));
    }

    // A supported file that leaves again, wherever the pointer is, was not dropped.
    test::LogCapture log;
    const auto song = urls({file("song.mid")});
    QCursor::setPos(over);
    expectTaken(enter(*panel, *song));
    leave(*panel);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"User Action: Dragged file over MIDI drop panel | "
                                                     "DropTargetPanel.draggingEntered"}));
}

TEST(DropTargetPanelTest, AnyDragHighlightsUntilItLeavesWithoutALogLine) {
    DropTargetPanel panel;
    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    EXPECT_FALSE(enter(panel, text).accepted);
    EXPECT_TRUE(panel.isHovering());
    test::LogCapture log;
    leave(panel);
    EXPECT_FALSE(panel.isHovering());
    EXPECT_TRUE(log.lines().empty());
}

// In a 432 x 72 panel the dashed outline runs along x 12..420, y 12..60. Its dashes, 8 on and 6 off,
// start at the bottom-left corner and run rightwards along the bottom edge first.
TEST(DropTargetPanelTest, DashedOutlineIsThinAtRestAndFourPixelsWhileHovering) {
    const QRgb panelColour = RetroTheme::panel().rgb();
    const QRgb ink = RetroTheme::ink().rgb();
    struct Probe {
        int x, y;
        QRgb expected;
    };
    const std::vector<Probe> thin = {{15, 60, ink},         {18, 60, ink},         {22, 60, panelColour},
                                     {24, 60, panelColour}, {29, 60, ink},         {15, 59, panelColour},
                                     {15, 61, panelColour}, {13, 12, panelColour}, {15, 12, ink},
                                     {12, 20, ink},         {12, 14, panelColour}, {0, 0, ink},
                                     {431, 71, ink},        {1, 1, panelColour},   {200, 36, panelColour}};
    const std::vector<Probe> thick = {{15, 58, ink},         {15, 61, ink},         {15, 57, panelColour},
                                      {15, 62, panelColour}, {23, 60, panelColour}, {29, 59, ink},
                                      {10, 20, ink},         {13, 20, ink},         {9, 20, panelColour},
                                      {14, 20, panelColour}, {200, 36, panelColour}};
    for (const bool hovering : {false, true}) {
        SCOPED_TRACE(hovering ? "hovering" : "at rest");
        DropTargetPanel panel;
        if (hovering) {
            QMimeData data;
            enter(panel, data);
        }
        const QImage image = test::renderView(panel, panelSize);
        for (const Probe& p : hovering ? thick : thin) {
            EXPECT_TRUE(rgbNear(image.pixel(p.x, p.y), p.expected)) << "at " << p.x << "," << p.y;
        }
    }
}

TEST(DropTargetPanelTest, LoadedFillLiesFourteenPixelsInsideTheEdges) {
    DropTargetPanel panel;
    panel.setLoaded(true);
    const QImage image = test::renderView(panel, panelSize);
    const QRgb fill = RetroTheme::loadedFill().rgb();
    const QRgb panelColour = RetroTheme::panel().rgb();
    struct Probe {
        int x, y;
        QRgb expected;
    };
    const Probe probes[] = {{14, 14, fill},         {417, 57, fill},        {200, 36, fill},
                            {13, 30, panelColour},  {418, 30, panelColour}, {200, 13, panelColour},
                            {200, 58, panelColour}, {2, 2, panelColour}};
    for (const Probe& p : probes) {
        EXPECT_TRUE(rgbNear(image.pixel(p.x, p.y), p.expected, 0)) << "at " << p.x << "," << p.y;
    }
}

} // namespace
} // namespace parvel
