#include "platform/ParvelBundleInformation.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace parvel {

namespace {

// Compiled into the library from the build's configuration.
const QString builtInInformationPath = QStringLiteral(":/parvel/ParvelInfo.json");

ParvelBundleInformation loadBuiltIn() {
    auto information = ParvelBundleInformation::fromFile(builtInInformationPath);
    return information ? std::move(information).value() : ParvelBundleInformation();
}

std::optional<ParvelBundleInformation>& testingOverride() {
    static std::optional<ParvelBundleInformation> information;
    return information;
}

} // namespace

ParvelBundleInformation::ParvelBundleInformation(std::map<std::string, ParvelBundleValue, std::less<>> values)
    : values_(std::move(values)) {}

const ParvelBundleInformation& ParvelBundleInformation::main() {
    if (testingOverride()) {
        return *testingOverride();
    }
    static const ParvelBundleInformation builtIn = loadBuiltIn();
    return builtIn;
}

void ParvelBundleInformation::setMainForTesting(std::optional<ParvelBundleInformation> information) {
    testingOverride() = std::move(information);
}

Expected<ParvelBundleInformation, std::string> ParvelBundleInformation::fromJSON(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return "The bundle information is not valid JSON: " + parseError.errorString().toStdString();
    }
    if (!document.isObject()) {
        return std::string("The bundle information is not a JSON object.");
    }
    ParvelBundleInformation information;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue member = it.value();
        std::string key = it.key().toStdString();
        if (member.isString()) {
            information.setValue(std::move(key), member.toString().toStdString());
        } else if (member.isBool()) {
            information.setValue(std::move(key), member.toBool());
        } else if (member.isDouble()) {
            information.setValue(std::move(key), member.toDouble());
        }
    }
    return information;
}

Expected<ParvelBundleInformation, std::string> ParvelBundleInformation::fromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "The bundle information " + path.toStdString() +
               " could not be read: " + file.errorString().toStdString();
    }
    return fromJSON(file.readAll());
}

const ParvelBundleValue* ParvelBundleInformation::value(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

std::optional<std::string> ParvelBundleInformation::string(std::string_view key) const {
    const ParvelBundleValue* found = value(key);
    if (const auto* text = found ? std::get_if<std::string>(found) : nullptr) {
        return *text;
    }
    return std::nullopt;
}

std::optional<bool> ParvelBundleInformation::boolean(std::string_view key) const {
    const ParvelBundleValue* found = value(key);
    if (const auto* flag = found ? std::get_if<bool>(found) : nullptr) {
        return *flag;
    }
    return std::nullopt;
}

std::optional<std::string> ParvelBundleInformation::bundleIdentifier() const {
    return string("CFBundleIdentifier");
}

std::string ParvelBundleInformation::displayName(EmptyName empty) const {
    for (const std::string_view key : {"CFBundleDisplayName", "CFBundleName"}) {
        if (auto name = string(key); name && (empty == EmptyName::kept || !name->empty())) {
            return std::move(*name);
        }
    }
    return "Parvel";
}

void ParvelBundleInformation::setValue(std::string key, ParvelBundleValue value) {
    values_.insert_or_assign(std::move(key), std::move(value));
}

void ParvelBundleInformation::removeValue(std::string_view key) {
    const auto it = values_.find(key);
    if (it != values_.end()) {
        values_.erase(it);
    }
}

} // namespace parvel
