#include "app/PlaceholderMainContent.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace parvel {

PlaceholderMainContent::PlaceholderMainContent()
    : view_(std::make_unique<QWidget>()), label_(new QLabel(QStringLiteral("DROP MIDI FILE"))) {
    view_->setFixedSize(480, 480);
    label_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(view_.get());
    layout->addWidget(label_);
}

PlaceholderMainContent::~PlaceholderMainContent() = default;

QWidget* PlaceholderMainContent::view() {
    return view_.get();
}

void PlaceholderMainContent::load(const std::filesystem::path& url) {
    label_->setText(QString::fromStdString(url.filename().string()));
}

} // namespace parvel
