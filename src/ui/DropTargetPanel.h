#pragma once

#include "ui/RetroPanelView.h"

#include <QUrl>

class QMimeData;

namespace parvel {

// The panel that takes files dragged from a file manager. Any drag over it thickens its dashed inner
// outline; a drag, and its drop, is accepted when the first file URL has an extension the loader opens,
// and refused otherwise, so that its source sees it refused. Lives in its parent's tree; main thread only.
class DropTargetPanel : public RetroPanelView {
    Q_OBJECT
public:
    // The dashed outline's inset from the edges, and the loaded fill's inset inside that outline.
    static constexpr int outlineInset = 12;
    static constexpr int fillInset = 2;

    explicit DropTargetPanel(QWidget* parent = nullptr);

    [[nodiscard]] bool isLoaded() const { return loaded_; }
    void setLoaded(bool loaded);
    [[nodiscard]] bool isHovering() const { return hovering_; }

    // The file a drop of `data` would hand on, or an empty URL when the drop is refused.
    [[nodiscard]] static QUrl acceptedFile(const QMimeData& data);

    [[nodiscard]] QSize sizeHint() const override { return {432, 72}; }

signals:
    // Emitted from the drop's handling with the accepted file, before the drop is answered.
    void fileDropped(const QUrl& file);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setHovering(bool hovering);
    void answer(QDragMoveEvent& event);

    bool loaded_ = false;
    bool hovering_ = false;
    // The drag over the panel is one it refuses.
    bool refusing_ = false;
};

} // namespace parvel
