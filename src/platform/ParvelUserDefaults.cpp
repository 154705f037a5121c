#include "platform/ParvelUserDefaults.h"

#include <QByteArray>
#include <QSettings>
#include <QVariant>

namespace parvel {

namespace {

QString keyText(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

} // namespace

ParvelUserDefaults& ParvelUserDefaults::standard() {
    static ParvelUserDefaults defaults(
        std::make_unique<QSettings>(QStringLiteral("Halvern Software"), QStringLiteral("Parvel")));
    return defaults;
}

ParvelUserDefaults::ParvelUserDefaults(const QString& filePath)
    : ParvelUserDefaults(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

ParvelUserDefaults::ParvelUserDefaults(std::unique_ptr<QSettings> settings)
    : settings_(std::move(settings)) {}

ParvelUserDefaults::~ParvelUserDefaults() = default;

bool ParvelUserDefaults::boolForKey(std::string_view key) const {
    return settings_->value(keyText(key), false).toBool();
}

void ParvelUserDefaults::setBool(std::string_view key, bool value) {
    settings_->setValue(keyText(key), value);
}

std::optional<std::string> ParvelUserDefaults::stringForKey(std::string_view key) const {
    const QVariant value = settings_->value(keyText(key));
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

void ParvelUserDefaults::setString(std::string_view key, std::string_view value) {
    settings_->setValue(keyText(key), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

std::optional<Bytes> ParvelUserDefaults::dataForKey(std::string_view key) const {
    const QVariant value = settings_->value(keyText(key));
    if (!value.isValid()) {
        return std::nullopt;
    }
    const QByteArray bytes = value.toByteArray();
    return Bytes(bytes.begin(), bytes.end());
}

void ParvelUserDefaults::setData(std::string_view key, ByteView value) {
    settings_->setValue(keyText(key), QByteArray(reinterpret_cast<const char*>(value.data()),
                                                 static_cast<qsizetype>(value.size())));
}

bool ParvelUserDefaults::hasKey(std::string_view key) const {
    return settings_->contains(keyText(key));
}

void ParvelUserDefaults::removeKey(std::string_view key) {
    settings_->remove(keyText(key));
}

void ParvelUserDefaults::synchronize() {
    settings_->sync();
}

QString ParvelUserDefaults::filePath() const {
    return settings_->fileName();
}

} // namespace parvel
